#include "switch/view/Dpi.h"

#include "switch/common/UniqueHandle.h"

#include <strsafe.h>

namespace
{
constexpr int kEffectiveDpi = 0; // MDT_EFFECTIVE_DPI: what the user chose in the display settings
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

UINT SystemDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr)
    {
        ::ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}
} // namespace

UINT MonitorDpi(HMONITOR monitor, const wchar_t* shcorePath)
{
    // Windows 7 has no shcore.dll: it is looked up at run time, and only by its full path.
    const UniqueModule shcore(::LoadLibraryW(shcorePath));
    if (shcore)
    {
        const auto getDpi =
            reinterpret_cast<GetDpiForMonitorFn>(::GetProcAddress(shcore.get(), "GetDpiForMonitor"));
        UINT x = 0;
        UINT y = 0;
        if (getDpi != nullptr && SUCCEEDED(getDpi(monitor, kEffectiveDpi, &x, &y)) && x > 0)
        {
            return x;
        }
    }
    return SystemDpi();
}

UINT OverlayDpi()
{
    wchar_t path[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || FAILED(::StringCchCatW(path, MAX_PATH, L"\\shcore.dll")))
    {
        return SystemDpi();
    }
    return MonitorDpi(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), path);
}
