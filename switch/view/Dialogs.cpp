/*
 * Forces this program's dialogs to the foreground and handles their messages. Windows can refuse a
 * foreground change, so on WM_INITDIALOG both dialogs try to join the foreground thread's input,
 * lift the lock time-out for one call and detach again. The modeless dialog's procedure is static
 * and has no object to update, so Show and Close ask IsWindow whether the stored handle still
 * lives.
 */
#include "switch/view/Dialogs.h"

#include "switch/common/DebugLog.h"
#include "switch/res/resource.h"
#include "switch/view/Overlay.h"

namespace
{
constexpr int kInfoTextLength = 256;

struct InfoKind
{
    UINT textId;
};
// Indexed directly by the template's Kind, so the order must follow the INFO_ values; entry 0
// names no text.
constexpr InfoKind kInfoKinds[] = {{0}, {IDS_INFO_CONNECTING}, {IDS_INFO_DISCONNECTING}};

// Lifts the foreground lock time-out around SetForegroundWindow and restores the value read,
// also when the call fails. An unreadable time-out is left alone.
BOOL ForegroundWithoutLock(HWND w, bool activate)
{
    DWORD saved = 0;
    const bool haveSaved = ::SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved, 0) != FALSE;
    if (haveSaved)
    {
        ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    }
    const BOOL result = ::SetForegroundWindow(w);
    if (activate)
    {
        ::SetActiveWindow(w);
    }
    // This action takes the time-out itself in the pointer argument, not its address, hence the
    // cast. The last 0 keeps the change out of the user's profile.
    if (haveSaved)
    {
        ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                                reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(saved)), 0);
    }
    return result;
}

void CentreOnScreen(HWND dialog)
{
    RECT rect = {};
    ::GetWindowRect(dialog, &rect);
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - rect.right - rect.left) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - rect.bottom - rect.top) / 2;
    ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
} // namespace

BOOL SetForecedForegroundWindow(HWND w)
{
    HWND foreground = ::GetForegroundWindow();
    if (foreground == nullptr)
    {
        g_DebugLog->Write(L"GetForegroundWindow Failed. Error Code:%d\r\n", ::GetLastError());
        return FALSE;
    }
    const DWORD foregroundId = ::GetWindowThreadProcessId(foreground, nullptr);
    g_DebugLog->Write(L"dwForegroundID:%d\r\n", foregroundId);
    const DWORD targetId = ::GetWindowThreadProcessId(w, nullptr);
    g_DebugLog->Write(L"dwTargetID:%d\r\n", targetId);
    // Threads are compared, not windows, because a thread cannot be attached to itself. A window
    // of the foreground thread leaves here with FALSE and is not activated.
    if (foregroundId == targetId)
    {
        g_DebugLog->Write(L"SetForegroundWindow not needed because Window already foreground\r\n");
        return FALSE;
    }

    const BOOL attached = ::AttachThreadInput(targetId, foregroundId, TRUE);
    g_DebugLog->Write(L"AttachThreadInput:0x%08x\r\n", ::GetLastError());
    if (!attached)
    {
        g_DebugLog->Write(L"SetForecedForegroundWindow end with attaching thread failed\r\n");
        return FALSE;
    }
    const BOOL shown = ForegroundWithoutLock(w, false);
    g_DebugLog->Write(L"SetForegroundWindow with attaching thread:%d\r\n", shown);
    const BOOL detached = ::AttachThreadInput(targetId, foregroundId, FALSE);
    g_DebugLog->Write(L"AttachThreadInput:0x%08x\r\n", ::GetLastError());
    // Reports the detach; what SetForegroundWindow returned goes only to the log.
    return detached;
}

INT_PTR CALLBACK AudioHintDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_INITDIALOG:
    {
        CentreOnScreen(dialog);
        const DWORD targetId = ::GetWindowThreadProcessId(dialog, nullptr);
        const DWORD foregroundId = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
        const BOOL attached = ::AttachThreadInput(targetId, foregroundId, TRUE);
        // Tried even without the attachment, which fails when both threads are the same or no
        // window is in the foreground.
        ForegroundWithoutLock(dialog, true);
        if (attached)
        {
            ::AttachThreadInput(targetId, foregroundId, FALSE);
        }
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
        {
            const LRESULT state = ::SendDlgItemMessageW(dialog, IDC_NO_SHOW_AGAIN, BM_GETCHECK, 0, 0);
            ::EndDialog(dialog, state == BST_CHECKED ? 1 : 2);
        }
        return 0;
    default:
        return 0;
    }
}

template <int Kind> CInfoDialog<Kind>::~CInfoDialog()
{
    Close();
}

template <int Kind> int CInfoDialog<Kind>::Show(HINSTANCE instance)
{
    // Asked again while open: the open dialog stays; a second one would be closed by nothing.
    if (m_Window != nullptr && ::IsWindow(m_Window))
    {
        ::ShowWindow(m_Window, SW_SHOW);
        return 1;
    }
    // WM_INITDIALOG, and with it the forced activation, runs inside this call, before m_Window is
    // set.
    m_Window = ::CreateDialogParamW(instance, MAKEINTRESOURCEW(m_DialogId), g_OverlayWindow, InfoDlgProc, 0);
    if (m_Window == nullptr)
    {
        return 0;
    }
    ::ShowWindow(m_Window, SW_SHOW);
    return 1;
}

template <int Kind> int CInfoDialog<Kind>::Close()
{
    if (m_Window == nullptr)
    {
        return 0;
    }
    // After OK the window is already gone and the result is 0. DestroyWindow works only on the
    // thread that created the dialog, so the destructor must run there too.
    const BOOL destroyed = ::IsWindow(m_Window) ? ::DestroyWindow(m_Window) : FALSE;
    m_Window = nullptr;
    return destroyed ? 1 : 0;
}

template <int Kind>
INT_PTR CALLBACK CInfoDialog<Kind>::InfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_INITDIALOG:
        SetForecedForegroundWindow(dialog);
        return 0;
    case WM_PAINT:
    {
        wchar_t text[kInfoTextLength] = {};
        ::LoadStringW(::GetModuleHandleW(nullptr), kInfoKinds[Kind].textId, text, kInfoTextLength);
        ::SetDlgItemTextW(dialog, IDC_TEXT_INFORMATION, text);
        return 0;
    }
    case WM_COMMAND:
        // Sent, not posted: the overlay has handled the message before the dialog is destroyed. A
        // modeless dialog ends with DestroyWindow, not EndDialog.
        if (LOWORD(wParam) == IDOK)
        {
            ::SendMessageW(g_OverlayWindow, MESSAGE_DIALOG_CLOSED, Kind, 1);
            ::DestroyWindow(dialog);
        }
        return 0;
    default:
        return 0;
    }
}

// The member definitions are visible only here, so a further kind needs its own line, besides an
// entry in kInfoKinds.
template class CInfoDialog<INFO_CONNECTING>;
template class CInfoDialog<INFO_DISCONNECTING>;
