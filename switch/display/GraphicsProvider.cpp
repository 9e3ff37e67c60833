#include "switch/display/GraphicsProvider.h"

#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/UniqueHandle.h"
#include "switch/display/DispCtrlAti.h"
#include "switch/display/DispCtrlIntel.h"
#include "switch/display/DispCtrlNvidia.h"
#include "switch/display/DispCtrlWindows.h"

#include <windows.h>

#include <cwchar>
#include <new>

CDisplayCtrl* g_DisplayCtrl = nullptr;

namespace
{
constexpr wchar_t kAdapterKey[] =
    L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";
constexpr wchar_t kProviderValue[] = L"ProviderName";
constexpr DWORD kProviderBytes = 240;

struct ProviderPrefix
{
    const wchar_t* prefix;
    GraphicsProvider code;
};
constexpr ProviderPrefix kProviderPrefixes[] = {
    {L"ati", PROVIDER_ATI},
    {L"intel", PROVIDER_INTEL},
    {L"nvidia", PROVIDER_NVIDIA},
};

constexpr const wchar_t* kProviderLines[] = {
    L"Graphics Provider ATI",     L"Graphics Provider Intel",   L"Graphics Provider nVidia",
    L"Graphics Provider Unknown", L"Graphics Provider Windows",
};

// __FILE__ may carry the build machine's folders; the log names the source file alone.
const wchar_t* SourceFileName(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p)
    {
        if (*p == L'\\' || *p == L'/')
        {
            name = p + 1;
        }
    }
    return name;
}
int ReadDisplayConfigUse()
{
    IniCtrl* ini = IniCtrl::GetInstance();
    ini->SetDefaultPath();
    return ini->GetDisplayConfigApi();
}
} // namespace

GraphicsProvider DetectGraphicsProvider()
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAdapterKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
    {
        return PROVIDER_UNKNOWN;
    }
    const UniqueRegKey key(opened);

    // Whatever the value's type, its bytes are read as text; the spare character past the
    // 240 bytes keeps even an unterminated value terminated.
    wchar_t name[kProviderBytes / sizeof(wchar_t) + 1] = {};
    DWORD size = kProviderBytes;
    if (::RegQueryValueExW(key.get(), kProviderValue, nullptr, nullptr, reinterpret_cast<BYTE*>(name),
                           &size) != ERROR_SUCCESS)
    {
        return PROVIDER_UNKNOWN;
    }

    for (wchar_t& c : name)
    {
        if (c >= L'A' && c <= L'Z')
        {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    for (const ProviderPrefix& entry : kProviderPrefixes)
    {
        if (std::wcsncmp(name, entry.prefix, std::wcslen(entry.prefix)) == 0)
        {
            return entry.code;
        }
    }
    return PROVIDER_UNKNOWN;
}

void CreateDisplayCtrl()
{
    if (g_DisplayCtrl != nullptr)
    {
        return;
    }
    const int use = ReadDisplayConfigUse();
    GraphicsProvider code = use == DISPLAYCONFIG_ALWAYS ? PROVIDER_WINDOWS : DetectGraphicsProvider();
    if (code == PROVIDER_UNKNOWN && use == DISPLAYCONFIG_FALLBACK)
    {
        code = PROVIDER_WINDOWS;
    }
    switch (code)
    {
    case PROVIDER_ATI:
        g_DisplayCtrl = new (std::nothrow) CDisplayCtrlAti();
        break;
    case PROVIDER_INTEL:
        g_DisplayCtrl = new (std::nothrow) CDisplayCtrlIntel();
        break;
    case PROVIDER_NVIDIA:
        g_DisplayCtrl = new (std::nothrow) CDisplayCtrlNvidia();
        break;
    case PROVIDER_WINDOWS:
        g_DisplayCtrl = new (std::nothrow) CDisplayCtrlWindows();
        break;
    default:
        break;
    }
    CDebugLog* log = CDebugLog::GetInstance();
    log->Write(L"%s", kProviderLines[code]);
    if (g_DisplayCtrl == nullptr)
    {
        log->Write(L"%s:%d malloc error", SourceFileName(L"" __FILE__), __LINE__);
        log->Close();
        ::ExitProcess(1);
    }
}

int InitDisplayCtrl()
{
    if (g_DisplayCtrl == nullptr)
    {
        return 0;
    }
    if (g_DisplayCtrl->Init() != 0)
    {
        return 1;
    }
    if (dynamic_cast<CDisplayCtrlWindows*>(g_DisplayCtrl) != nullptr ||
        ReadDisplayConfigUse() != DISPLAYCONFIG_FALLBACK)
    {
        return 0;
    }
    // The vendor's own lines are in the log already; the failed back-end goes only once its
    // successor exists, so that the window's clean-up always finds a controller.
    CDebugLog* log = CDebugLog::GetInstance();
    log->Write(L"グラフィックドライバの初期化に失敗した為、Windowsのディスプレイ構成で続行します。");
    CDisplayCtrl* windows = new (std::nothrow) CDisplayCtrlWindows();
    if (windows == nullptr)
    {
        log->Write(L"%s:%d malloc error", SourceFileName(L"" __FILE__), __LINE__);
        return 0;
    }
    delete g_DisplayCtrl;
    g_DisplayCtrl = windows;
    log->Write(L"%s", kProviderLines[PROVIDER_WINDOWS]);
    return g_DisplayCtrl->Init();
}
