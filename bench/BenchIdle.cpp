// Baseline of the resident figures: one hidden window and a message loop, nothing else.
#include "bench/BenchShared.h"

namespace
{
// Keeps a never-shown window alive so that the process sits idle in GetMessageW. WM_CLOSE falls
// through to DefWindowProcW, which destroys the window; WM_DESTROY then posts the quit message
// that ends the loop.
LRESULT CALLBACK IdleWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
    {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = IdleWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = bench::kIdleWindowName;
    ::RegisterClassExW(&wc);
    // One name serves as class and title because the driver searches by both.
    if (::CreateWindowExW(WS_EX_TOOLWINDOW, bench::kIdleWindowName, bench::kIdleWindowName, WS_POPUP, 0, 0, 0,
                          0, nullptr, nullptr, instance, nullptr) == nullptr)
    {
        return 1;
    }
    MSG message;
    // GetMessageW returns -1 on an error, which a plain non-zero test would take for a message.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
