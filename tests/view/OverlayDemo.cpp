// overlay_demo.exe <patterns> <resolutions> <selected> [out.png]
// Shows the real overlay for any icon counts. With out.png it saves a screenshot and ends;
// otherwise a click on an icon moves the highlight and a click beside the icons ends it.
#include <windows.h>

#include <shellapi.h>

#include "switch/view/GdiPlus.h"
#include "switch/view/Overlay.h"
#include "tests/view/OverlayHost.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 4)
    {
        return 2;
    }
    const int patterns = _wtoi(argv[1]);
    const int resolutions = _wtoi(argv[2]);
    const int selected = _wtoi(argv[3]);
    const wchar_t* out = argc > 4 ? argv[4] : nullptr;

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    int code = 0;
    if (!OpenOverlay(instance, MakeScene(patterns, resolutions, selected), SW_SHOWNOACTIVATE))
    {
        code = 1;
    }
    else if (out != nullptr)
    {
        testing_support::PumpFor(500);
        code = testing_support::Screenshot::Capture().SavePng(out) ? 0 : 1;
        CloseOverlay();
    }
    else
    {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            DispatchMessageW(&msg);
        }
        CloseOverlay();
    }
    Gdiplus::GdiplusShutdown(token);
    LocalFree(argv);
    return code;
}
