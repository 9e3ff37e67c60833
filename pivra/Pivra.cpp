// Pivra: the resident hot-key relay. The notebook's hot-key handling posts one of two messages
// to its hidden window; each is forwarded as a push to the program that should react, or that
// program is started from the relay's own folder.
#include "pivra/resource.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <strsafe.h>

#include <cstdlib>

namespace
{
constexpr UINT MESSAGE_RELAY_SWITCH = WM_APP + 0x13E;
constexpr UINT MESSAGE_RELAY_WIRELESS = WM_APP + 0x141;
constexpr UINT MESSAGE_PUSH_BUTTON = WM_APP + 1;

constexpr wchar_t kSingleInstanceMutex[] = L"Tovari Panelhopper";
constexpr int kNameLength = 100;

struct RelayTarget
{
    const wchar_t* windowClass;
    const wchar_t* windowTitle;
    const wchar_t* programFormat; // drive, folder (ending in a backslash)
};

constexpr RelayTarget kSwitchTarget = {L"Tovari Panelhop Module", L"Tovari Panelhop Module",
                                       L"%s%s\\Switch.exe"};
constexpr RelayTarget kWirelessTarget = {L"Tovari Wireless Display Connect Disconnect Controller",
                                         L"Tovari Wireless Display Connect Disconnect Module",
                                         L"%s%s\\Qorrin.exe"};

void Relay(const RelayTarget& target)
{
    if (HWND window = ::FindWindowW(target.windowClass, target.windowTitle))
    {
        ::PostMessageW(window, MESSAGE_PUSH_BUTTON, 0, 0);
        return;
    }

    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t drive[3] = {};
    wchar_t folder[256] = {};
    if (_wsplitpath_s(self, drive, 3, folder, 256, nullptr, 0, nullptr, 0) != 0)
    {
        return;
    }
    wchar_t program[MAX_PATH] = {};
    if (FAILED(::StringCchPrintfW(program, MAX_PATH, target.programFormat, drive, folder)) ||
        !::PathFileExistsW(program))
    {
        return;
    }
    wchar_t directory[MAX_PATH] = {};
    ::StringCchPrintfW(directory, MAX_PATH, L"%s%s", drive, folder);

    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOCLOSEPROCESS;
    request.hwnd = ::GetForegroundWindow();
    request.lpFile = program;
    request.lpDirectory = directory;
    request.nShow = SW_SHOWNORMAL;
    ::ShellExecuteExW(&request);
    if (request.hProcess != nullptr)
    {
        ::CloseHandle(request.hProcess);
    }
}

LRESULT CALLBACK RelayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case MESSAGE_RELAY_SWITCH:
        Relay(kSwitchTarget);
        return 0;
    case MESSAGE_RELAY_WIRELESS:
        Relay(kWirelessTarget);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    wchar_t title[kNameLength] = {};
    wchar_t windowClass[kNameLength] = {};
    ::LoadStringW(instance, IDS_APP_TITLE, title, kNameLength);
    ::LoadStringW(instance, IDC_PIVRA, windowClass, kNameLength);

    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
    if (::GetLastError() == ERROR_ALREADY_EXISTS)
    {
        if (mutex != nullptr)
        {
            ::CloseHandle(mutex);
        }
        return 0;
    }

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RelayWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = windowClass;
    ::RegisterClassExW(&wc);

    HWND window =
        ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, windowClass,
                          title, WS_POPUP | WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
    {
        return 0; // the mutex goes with the process
    }

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (mutex != nullptr)
    {
        ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
    }
    return static_cast<int>(message.wParam);
}
