// Qorrin stand-in (test tree only): holds the mutexes of the exclusion protocol in the
// combination a test asks for, shows the wireless controller's window, and reacts to WM_CLOSE
// as told. Options:
//   --conflict --processing --closing   mutexes to hold ("Confilict", "Processing", "Closing" Manager)
//   --no-window                         no window (Switch then cannot ask it to close)
//   --on-close=obey|ignore|delay:MS|abandon
//                                       end at once (releasing), never, after MS ms, or end
//                                       abruptly while still holding the mutexes
//   --ready=NAME                        named event set once the mutexes and the window exist
//   --life=MS                           end on its own after MS ms (a guard for failing tests)
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

namespace
{
constexpr wchar_t kClass[] = L"Tovari Wireless Display Connect Disconnect Controller";
constexpr wchar_t kTitle[] = L"Tovari Wireless Display Connect Disconnect Module";
constexpr UINT_PTR kDelayTimer = 1;
constexpr UINT_PTR kLifeTimer = 2;

enum class OnClose
{
    Obey,
    Ignore,
    Delay,
    Abandon,
};

struct Options
{
    bool conflict = false;
    bool processing = false;
    bool closing = false;
    bool window = true;
    OnClose onClose = OnClose::Obey;
    UINT delay = 0;
    UINT life = 60000;
    const wchar_t* ready = nullptr;
};

Options g_Options;
std::vector<HANDLE> g_Mutexes;

const wchar_t* ValueOf(const wchar_t* arg, const wchar_t* prefix)
{
    const size_t length = std::wcslen(prefix);
    return std::wcsncmp(arg, prefix, length) == 0 ? arg + length : nullptr;
}

Options ParseOptions()
{
    Options options;
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; args != nullptr && i < count; ++i)
    {
        const wchar_t* arg = args[i];
        const wchar_t* value = nullptr;
        if (std::wcscmp(arg, L"--conflict") == 0)
            options.conflict = true;
        else if (std::wcscmp(arg, L"--processing") == 0)
            options.processing = true;
        else if (std::wcscmp(arg, L"--closing") == 0)
            options.closing = true;
        else if (std::wcscmp(arg, L"--no-window") == 0)
            options.window = false;
        else if (std::wcscmp(arg, L"--on-close=ignore") == 0)
            options.onClose = OnClose::Ignore;
        else if (std::wcscmp(arg, L"--on-close=abandon") == 0)
            options.onClose = OnClose::Abandon;
        else if ((value = ValueOf(arg, L"--on-close=delay:")) != nullptr)
        {
            options.onClose = OnClose::Delay;
            options.delay = static_cast<UINT>(std::wcstoul(value, nullptr, 10));
        }
        else if ((value = ValueOf(arg, L"--life=")) != nullptr)
            options.life = static_cast<UINT>(std::wcstoul(value, nullptr, 10));
        else if ((value = ValueOf(arg, L"--ready=")) != nullptr)
        {
            static wchar_t ready[MAX_PATH] = {};
            ::lstrcpynW(ready, value, MAX_PATH);
            options.ready = ready;
        }
    }
    ::LocalFree(args);
    return options;
}

void ReleaseAll()
{
    for (HANDLE mutex : g_Mutexes)
    {
        ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
    }
    g_Mutexes.clear();
}

LRESULT CALLBACK QorrinWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CLOSE:
        switch (g_Options.onClose)
        {
        case OnClose::Obey:
            ::DestroyWindow(window);
            break;
        case OnClose::Delay:
            ::SetTimer(window, kDelayTimer, g_Options.delay, nullptr);
            break;
        case OnClose::Abandon:
            ::ExitProcess(3); // the mutexes are left abandoned
        case OnClose::Ignore:
            break;
        }
        return 0;
    case WM_TIMER:
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    g_Options = ParseOptions();
    const struct
    {
        bool wanted;
        const wchar_t* name;
    } mutexes[] = {{g_Options.conflict, L"Tovari Panelhop Confilict Manager"},
                   {g_Options.processing, L"Tovari Panelhop Processing Manager"},
                   {g_Options.closing, L"Tovari Panelhop Closing Manager"}};
    for (const auto& m : mutexes)
    {
        if (m.wanted)
        {
            g_Mutexes.push_back(::CreateMutexW(nullptr, TRUE, m.name));
        }
    }

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = QorrinWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);
    // Without its window Qorrin still needs a queue for the life timer: a message-only window.
    HWND window = ::CreateWindowExW(0, kClass, g_Options.window ? kTitle : L"", WS_POPUP, 0, 0, 10, 10,
                                    g_Options.window ? nullptr : HWND_MESSAGE, nullptr, instance, nullptr);
    ::SetTimer(window, kLifeTimer, g_Options.life, nullptr);

    if (g_Options.ready != nullptr)
    {
        if (HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, g_Options.ready))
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
    ReleaseAll();
    return 0;
}
