// Panelhop Key: presses the display-switch hot key on notebooks without the maker's key handling.
// It registers one global hot key and posts the relay's switch message to Pivra, starting Pivra
// from its own folder first when the relay is not running.
#include "hotkey/HotKeyText.h"
#include "hotkey/resource.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/UniqueHandle.h"

#include <windows.h>
#include <strsafe.h>

namespace
{
constexpr UINT MESSAGE_RELAY_SWITCH = WM_APP + 0x13E;
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper"; // class and title of Pivra's window
constexpr wchar_t kWindowName[] = L"Tovari Panelhop Hotkey";
constexpr wchar_t kMutexName[] = L"Tovari Panelhop Hotkey";
constexpr wchar_t kSection[] = L"Hotkey";
constexpr wchar_t kKey[] = L"Key";
constexpr int kHotKeyId = 1;
constexpr DWORD kRelayStartWait = 3000; // ms for a starting Pivra to open its window

HINSTANCE g_Instance;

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

LRESULT CALLBACK KeyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_HOTKEY:
        if (wParam == kHotKeyId)
        {
            PressSwitchKey();
        }
        return 0;
    case WM_DESTROY:
        ::UnregisterHotKey(window, kHotKeyId);
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

void Report(UINT formatId, const wchar_t* keyText)
{
    wchar_t format[512] = {};
    wchar_t caption[100] = {};
    wchar_t text[768] = {};
    ::LoadStringW(g_Instance, formatId, format, 512);
    ::LoadStringW(g_Instance, IDS_CAPTION, caption, 100);
    ::StringCchPrintfW(text, 768, format, keyText);
    ::MessageBoxW(nullptr, text, caption, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}
} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    g_Instance = instance;
    UniqueKernelHandle mutex(::CreateMutexW(nullptr, TRUE, kMutexName));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS)
    {
        return 0;
    }

    IniCtrl* settings = IniCtrl::GetInstance();
    settings->SetDefaultPath();
    wchar_t keyText[64] = {};
    settings->ReadString(kSection, kKey, kDefaultHotKey, keyText, 64);
    HotKey key = {};
    if (!ParseHotKey(keyText, &key))
    {
        Report(IDS_KEY_INVALID, keyText);
        return 3;
    }

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = KeyWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowName;
    ::RegisterClassExW(&wc);
    // A hidden top-level window, so the uninstaller can find it and ask it to close. It takes its
    // title only once the key is registered: whoever finds it by name can press the key at once.
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, nullptr);
    if (window == nullptr)
    {
        return 1;
    }
    if (!::RegisterHotKey(window, kHotKeyId, key.modifiers | MOD_NOREPEAT, key.virtualKey))
    {
        ::DestroyWindow(window);
        Report(IDS_KEY_TAKEN, keyText);
        return 2;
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
