/*
 * Keeps a popup window filled with kBackdropColour over the primary screen for as long as a
 * CBackdrop lives; neither its styles nor the way it is shown take the focus.
 */
#include "tests/support/Backdrop.h"

namespace testing_support
{
namespace
{
LRESULT CALLBACK BackdropProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

CBackdrop::CBackdrop()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = BackdropProc;
    wc.hInstance = instance;
    wc.hbrBackground = CreateSolidBrush(kBackdropColour);
    wc.lpszClassName = L"ViewTestBackdrop";
    RegisterClassExW(&wc);
    m_Window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, L"", WS_POPUP, 0, 0,
                               GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                               instance, nullptr);
    ShowWindow(m_Window, SW_SHOWNOACTIVATE);
    // Paints at once, without a message loop: DefWindowProcW erases the window with the class
    // brush.
    UpdateWindow(m_Window);
}

CBackdrop::~CBackdrop()
{
    DestroyWindow(m_Window);
}
} // namespace testing_support
