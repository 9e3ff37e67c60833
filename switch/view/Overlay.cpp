#include "switch/view/Overlay.h"

#include "switch/res/resource.h"

wchar_t g_OverlayTitle[kNameLength] = {};
wchar_t g_OverlayClass[kNameLength] = {};
HINSTANCE g_Instance = nullptr;
HWND g_OverlayWindow = nullptr;

int LoadOverlayNames(HINSTANCE instance)
{
    const int title = LoadStringW(instance, IDS_APP_TITLE, g_OverlayTitle, kNameLength);
    const int cls = LoadStringW(instance, IDC_SWITCH, g_OverlayClass, kNameLength);
    return title > 0 && cls > 0 ? 1 : 0;
}

ATOM RegisterOverlayClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    // Owned by the class for the life of the process once registered.
    wc.hbrBackground = CreateSolidBrush(kKeyColor);
    wc.lpszClassName = g_OverlayClass;
    const ATOM atom = RegisterClassExW(&wc);
    if (atom == 0)
    {
        DeleteObject(wc.hbrBackground);
    }
    return atom;
}

void ShowOverlayWindow(HWND window, bool shown)
{
    constexpr UINT kKeepPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(window, nullptr, 0, 0, 0, 0, kKeepPlace | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

int CreateOverlayWindow(HINSTANCE instance, bool shown)
{
    g_Instance = instance;
    HWND window =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, g_OverlayClass,
                        g_OverlayTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
    {
        return 0;
    }
    g_OverlayWindow = window;
    if (shown)
    {
        ShowOverlayWindow(window, true);
    }
    UpdateWindow(window);
    return 1;
}

BOOL ApplyOverlayColorKey(HWND window)
{
    return SetLayeredWindowAttributes(window, kKeyColor, 255, LWA_COLORKEY | LWA_ALPHA);
}
