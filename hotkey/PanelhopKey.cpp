// Panelhop Key: presses the display-switch hot key on notebooks without the maker's key handling.
// It registers one global hot key and posts the relay's switch message to Pivra, starting Pivra
// from its own folder first when the relay is not running. Started again while it runs, it has
// the running one take the key from the settings anew and ends.
#include "hotkey/HotKeyText.h"
#include "hotkey/resource.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/UniqueHandle.h"

#include <windows.h>
#include <strsafe.h>

namespace
{
constexpr UINT MESSAGE_RELAY_SWITCH = WM_APP + 0x13E;
constexpr UINT MESSAGE_RELOAD_KEY = WM_APP + 1;         // from a second start: read the key again
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper"; // class and title of Pivra's window
constexpr wchar_t kWindowName[] = L"Tovari Panelhop Hotkey";
constexpr wchar_t kMutexName[] = L"Tovari Panelhop Hotkey";
constexpr wchar_t kSection[] = L"Hotkey";
constexpr wchar_t kKey[] = L"Key";
constexpr int kKeyTextLength = 64;
constexpr DWORD kRelayStartWait = 3000; // ms for a starting Pivra to open its window

constexpr int EXIT_WINDOW_FAILED = 1;
constexpr int EXIT_KEY_TAKEN = 2;
constexpr int EXIT_KEY_INVALID = 3;

HINSTANCE g_Instance;
int g_HotKeyId = 1; // the id of the registered key; a new key is registered under the other one
HotKey g_HotKey;

HWND StartRelay()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t drive[_MAX_DRIVE] = {};
    wchar_t folder[_MAX_DIR] = {};
    _wsplitpath_s(self, drive, _MAX_DRIVE, folder, _MAX_DIR, nullptr, 0, nullptr, 0);
    wchar_t directory[MAX_PATH] = {};
    wchar_t program[MAX_PATH] = {};
    ::StringCchPrintfW(directory, MAX_PATH, L"%s%s", drive, folder);
    if (FAILED(::StringCchPrintfW(program, MAX_PATH, L"%sPivra.exe", directory)))
    {
        return nullptr;
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr, directory, &startup,
                          &process))
    {
        return nullptr;
    }
    UniqueKernelHandle processHandle(process.hProcess);
    UniqueKernelHandle threadHandle(process.hThread);
    ::WaitForInputIdle(process.hProcess, kRelayStartWait);
    // The relay creates its window before its message loop; a short grace covers slow starts.
    const ULONGLONG deadline = ::GetTickCount64() + kRelayStartWait;
    HWND relay = nullptr;
    while ((relay = ::FindWindowW(kRelayName, kRelayName)) == nullptr && ::GetTickCount64() < deadline &&
           ::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT)
    {
    }
    return relay;
}

void PressSwitchKey()
{
    HWND relay = ::FindWindowW(kRelayName, kRelayName);
    if (relay == nullptr)
    {
        relay = StartRelay();
    }
    if (relay != nullptr)
    {
        ::PostMessageW(relay, MESSAGE_RELAY_SWITCH, 0, 0);
    }
}

// Tells the user why the key does not work, in the user's language (the string table has one
// block per language and the resource loader picks it).
void Report(UINT formatId, const wchar_t* keyText)
{
    wchar_t format[512] = {};
    wchar_t caption[100] = {};
    wchar_t text[1024] = {};
    ::LoadStringW(g_Instance, formatId, format, 512);
    ::LoadStringW(g_Instance, IDS_CAPTION, caption, 100);
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(keyText),
                                   reinterpret_cast<DWORD_PTR>(IniCtrl::GetInstance()->GetPath()),
                                   reinterpret_cast<DWORD_PTR>(kDefaultHotKey)};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format, 0, 0, text, 1024,
                     reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
    ::MessageBoxW(nullptr, text, caption, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// The key text of the settings, parsed; reports a text that names no key, or a key Windows keeps.
int ReadHotKey(wchar_t (&keyText)[kKeyTextLength], HotKey* key)
{
    IniCtrl* settings = IniCtrl::GetInstance();
    settings->SetDefaultPath();
    settings->ReadString(kSection, kKey, kDefaultHotKey, keyText, kKeyTextLength);
    HotKey read = {};
    if (!ParseHotKey(keyText, &read))
    {
        Report(IDS_KEY_INVALID, keyText);
        return 0;
    }
    if (IsReservedKey(read))
    {
        Report(IDS_KEY_RESERVED, keyText);
        return 0;
    }
    *key = read;
    return 1;
}

int RegisterKey(HWND window, int id, const HotKey& key)
{
    return ::RegisterHotKey(window, id, key.modifiers | MOD_NOREPEAT, key.virtualKey) ? 1 : 0;
}

// Takes the key from the settings anew. The key in use stays until the new one is registered,
// so a key that cannot be had leaves the sender working as before.
void OnReloadKey(HWND window)
{
    wchar_t keyText[kKeyTextLength] = {};
    HotKey key = {};
    if (!ReadHotKey(keyText, &key) ||
        (key.modifiers == g_HotKey.modifiers && key.virtualKey == g_HotKey.virtualKey))
    {
        return;
    }
    const int newId = g_HotKeyId == 1 ? 2 : 1;
    if (!RegisterKey(window, newId, key))
    {
        Report(IDS_KEY_TAKEN, keyText);
        return;
    }
    ::UnregisterHotKey(window, g_HotKeyId);
    g_HotKeyId = newId;
    g_HotKey = key;
}

LRESULT CALLBACK KeyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_HOTKEY:
        if (static_cast<int>(wParam) == g_HotKeyId)
        {
            PressSwitchKey();
        }
        return 0;
    case MESSAGE_RELOAD_KEY:
        OnReloadKey(window);
        return 0;
    case WM_DESTROY:
        ::UnregisterHotKey(window, g_HotKeyId);
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    g_Instance = instance;
    UniqueKernelHandle mutex(::CreateMutexW(nullptr, TRUE, kMutexName));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS)
    {
        if (HWND running = ::FindWindowW(kWindowName, kWindowName))
        {
            ::PostMessageW(running, MESSAGE_RELOAD_KEY, 0, 0);
        }
        return 0;
    }

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = KeyWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowName;
    ::RegisterClassExW(&wc);
    // A hidden top-level window, there before any box, so that a setup or uninstaller can find the
    // sender by it and ask it to close. It takes its title only once the key is registered:
    // whoever finds it by name can press the key at once.
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, nullptr);
    if (window == nullptr)
    {
        return EXIT_WINDOW_FAILED;
    }
    // A box comes while the window exists: destroying the window posts the quit message, and a
    // modal box ends at once when one is waiting (so a close request ends a box that is up, too).
    wchar_t keyText[kKeyTextLength] = {};
    if (!ReadHotKey(keyText, &g_HotKey))
    {
        ::DestroyWindow(window);
        return EXIT_KEY_INVALID;
    }
    if (!RegisterKey(window, g_HotKeyId, g_HotKey))
    {
        Report(IDS_KEY_TAKEN, keyText);
        ::DestroyWindow(window);
        return EXIT_KEY_TAKEN;
    }
    ::SetWindowTextW(window, kWindowName);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
