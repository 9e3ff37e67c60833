// Stand-in for the Intel Wireless Display application: windows of the kinds a test asks for,
// some of them disabled for a number of close passes.
#include "standins/widiapp/WiDiAppStandIn.h"

#include <windows.h>
#include <shellapi.h>
#include <strsafe.h>

#include <cwchar>
#include <cstdlib>
#include <memory>

namespace
{
struct Options
{
    int app = 0;
    int hidden = 0;
    int tool = 0;
    int disabled = 0;
    int passes = 1;
    bool ignoreClose = false;
    wchar_t readyEvent[MAX_PATH] = {};
};

int g_LiveWindows = 0;
bool g_IgnoreClose = false;

LRESULT CALLBACK StandInWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CLOSE:
        if (!g_IgnoreClose)
        {
            ::DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        if (--g_LiveWindows == 0)
        {
            ::PostQuitMessage(0);
        }
        return 0;
    default:
        if (message == widiapp::kMessagePassSeen)
        {
            // GWLP_USERDATA: passes left before a disabled window takes input again.
            const LONG_PTR left = ::GetWindowLongPtrW(window, GWLP_USERDATA);
            if (left > 0)
            {
                ::SetWindowLongPtrW(window, GWLP_USERDATA, left - 1);
                if (left == 1)
                {
                    ::EnableWindow(window, TRUE);
                }
            }
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

bool ParseOptions(Options& options)
{
    int count = 0;
    std::unique_ptr<LPWSTR, decltype(&::LocalFree)> args(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                         &::LocalFree);
    if (!args)
    {
        return false;
    }
    LPWSTR* argv = args.get();
    bool ok = true;
    for (int i = 1; i < count && ok; ++i)
    {
        const wchar_t* arg = argv[i];
        const bool hasValue = i + 1 < count;
        if (std::wcscmp(arg, L"--ignore-close") == 0)
        {
            options.ignoreClose = true;
            continue;
        }
        if (!hasValue)
        {
            ok = false;
            break;
        }
        const wchar_t* value = argv[++i];
        if (std::wcscmp(arg, L"--app") == 0)
        {
            options.app = _wtoi(value);
        }
        else if (std::wcscmp(arg, L"--hidden") == 0)
        {
            options.hidden = _wtoi(value);
        }
        else if (std::wcscmp(arg, L"--tool") == 0)
        {
            options.tool = _wtoi(value);
        }
        else if (std::wcscmp(arg, L"--disabled") == 0)
        {
            options.disabled = _wtoi(value);
        }
        else if (std::wcscmp(arg, L"--passes") == 0)
        {
            options.passes = _wtoi(value);
        }
        else if (std::wcscmp(arg, L"--ready") == 0)
        {
            ok = SUCCEEDED(::StringCchCopyW(options.readyEvent, MAX_PATH, value));
        }
        else
        {
            ok = false;
        }
    }
    return ok;
}

bool CreateStandInWindow(HINSTANCE instance, DWORD exStyle, DWORD style, int index, LONG_PTR passesLeft)
{
    const int offset = 20 * (index % 16);
    HWND window = ::CreateWindowExW(exStyle, widiapp::kWindowClass, L"WiDiApp stand-in", style, 40 + offset,
                                    40 + offset, 240, 120, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
    {
        return false;
    }
    ++g_LiveWindows;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, passesLeft);
    return true;
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    Options options;
    if (!ParseOptions(options))
    {
        return 2;
    }
    g_IgnoreClose = options.ignoreClose;

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = StandInWndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = widiapp::kWindowClass;
    if (::RegisterClassExW(&windowClass) == 0)
    {
        return 3;
    }

    int index = 0;
    bool created = true;
    for (int i = 0; i < options.app && created; ++i, ++index)
    {
        const bool disabled = i < options.disabled;
        created = CreateStandInWindow(instance, WS_EX_APPWINDOW,
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE | (disabled ? WS_DISABLED : 0), index,
                                      disabled ? options.passes : 0);
    }
    for (int i = 0; i < options.hidden && created; ++i, ++index)
    {
        created = CreateStandInWindow(instance, WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, index, 0);
    }
    for (int i = 0; i < options.tool && created; ++i, ++index)
    {
        created = CreateStandInWindow(instance, WS_EX_TOOLWINDOW, WS_OVERLAPPEDWINDOW | WS_VISIBLE, index, 0);
    }
    if (!created)
    {
        return 4;
    }

    if (options.readyEvent[0] != L'\0')
    {
        if (HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, options.readyEvent))
        {
            ::SetEvent(ready);
            ::CloseHandle(ready);
        }
    }

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
