// Stand-in for the projection chooser of Windows (test tree only): shows a window with its class
// and title until it is closed or its process ends. Option --ready=NAME sets that named event
// once the window exists.
#include <windows.h>

#include <cwchar>

namespace
{
constexpr wchar_t kClass[] = L"DisplaySwitchUIWnd";
constexpr wchar_t kTitle[] = L"プロジェクション オプション";
constexpr UINT kLife = 60000; // a guard for failing tests

LRESULT CALLBACK ChooserWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY || message == WM_TIMER)
    {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ChooserWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClass, kTitle, WS_POPUP, 0, 0, 50, 50, nullptr,
                                    nullptr, instance, nullptr);
    ::SetTimer(window, 1, kLife, nullptr);

    if (const wchar_t* ready = std::wcsstr(commandLine, L"--ready="))
    {
        if (HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready + 8))
        {
            ::SetEvent(event);
            ::CloseHandle(event);
        }
    }

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::DispatchMessageW(&message);
    }
    return 0;
}
