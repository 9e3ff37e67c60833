// Closes the windows of the Intel Wireless Display application ("WiDiApp.exe") the way a user
// would, one pass at a time, so that the caller can retry while a window is still disabled.
#pragma once

#include <windows.h>

#include <memory>

class CDebugLog;

// State of one collected window.
enum AppWindowState : DWORD
{
    APPWND_EMPTY = 0,
    APPWND_FOUND = 1,           // visible application window, to be closed
    APPWND_DISABLED = 2,        // did not accept input at the last pass; tried again
    APPWND_CLOSE_REQUESTED = 3, // WM_CLOSE posted; final
    APPWND_GONE = 4,            // no longer existed at a pass; final
};

struct AppWindowEntry
{
    HWND hWnd;
    DWORD state;
};

// Results of CloseAppWindows.
constexpr int CLOSE_DONE = 0;       // every window was sent a close request or has gone
constexpr int CLOSE_DISABLED = 1;   // at least one window was disabled
constexpr int CLOSE_UNREADABLE = 2; // none disabled, but a window's information could not be read

// The window-enumeration callback; lParam is the address of the collection's int result flag.
BOOL CALLBACK EnumAppWindowsProc(HWND window, LPARAM lParam);

// Only one instance may exist at a time: the enumeration callback reaches it through a
// process-wide pointer.
class CWirelessAppCloser
{
public:
    static constexpr DWORD kInitialCapacity = 4;
    static constexpr DWORD kGrowth = 4;
    static constexpr DWORD kMaxProcesses = 32;
    static constexpr DWORD kMaxWindows = 8;

    CWirelessAppCloser();
    ~CWirelessAppCloser();
    CWirelessAppCloser(const CWirelessAppCloser&) = delete;
    CWirelessAppCloser& operator=(const CWirelessAppCloser&) = delete;

    // 1 when all three buffers exist, else 0 (the object is then unusable).
    int Init();
    // 1 if at least one visible application window of the application was collected.
    int CollectAppWindows();
    // One pass over the collected windows: CLOSE_DONE, CLOSE_DISABLED or CLOSE_UNREADABLE.
    int CloseAppWindows();
    // 1 if at least one process of the application runs; fills the process-id array.
    int FindAppProcesses();

    DWORD GetWindowCount() const { return m_WindowCount; }
    DWORD GetWindowCapacity() const { return m_WindowCapacity; }
    DWORD GetProcessCapacity() const { return m_ProcessCapacity; }
    // The entry at slot i, or an empty entry outside the array.
    AppWindowEntry GetWindowEntry(DWORD i) const;

private:
    friend BOOL CALLBACK EnumAppWindowsProc(HWND window, LPARAM lParam);

    bool HasBuffers() const { return m_WindowEntries && m_ProcessIds && m_WindowInfo; }
    // The per-window step of the collection; FALSE ends the enumeration.
    BOOL CollectWindow(HWND window, int* found);
    bool QueryWindowInfo(HWND window);

    std::unique_ptr<AppWindowEntry[]> m_WindowEntries;
    std::unique_ptr<DWORD[]> m_ProcessIds; // unfilled slots hold 0
    std::unique_ptr<WINDOWINFO> m_WindowInfo;
    CDebugLog* m_Log = nullptr;
    DWORD m_WindowCount = 0;
    DWORD m_ProcessCapacity = kInitialCapacity;
    DWORD m_WindowCapacity = kInitialCapacity;
};
