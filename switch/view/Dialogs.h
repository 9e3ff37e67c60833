// The two dialogs of Switch: the audio hint after an HDMI switch and the information dialog
// shown while Qorrin connects or disconnects, plus the forced activation both use.
#pragma once

#include "switch/common/Messages.h"

#include <windows.h>

// Pushes w to the foreground by attaching to the foreground thread's input for a moment; the
// system-wide foreground lock time-out is lifted only for the call and always put back.
BOOL SetForecedForegroundWindow(HWND w);

// Dialog 184, run modally without an owner: ends with 1 when "do not show again" was ticked,
// else 2. Only OK ends it.
INT_PTR CALLBACK AudioHintDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The modeless information dialog 185 of one kind (INFO_CONNECTING or INFO_DISCONNECTING),
// owned by the overlay window. OK sends MESSAGE_DIALOG_CLOSED(kind, 1) to the overlay.
template <int Kind> class CInfoDialog
{
    static_assert(Kind == INFO_CONNECTING || Kind == INFO_DISCONNECTING, "unknown information kind");

public:
    CInfoDialog() = default;
    ~CInfoDialog();
    CInfoDialog(const CInfoDialog&) = delete;
    CInfoDialog& operator=(const CInfoDialog&) = delete;

    // 1 when the dialog is open afterwards; an open one is shown again, never a second one made.
    int Show(HINSTANCE instance);
    int Close();
    HWND GetWindow() const { return m_Window; }

    static INT_PTR CALLBACK InfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

private:
    int m_DialogId = 185;
    HWND m_Window = nullptr;
};

extern template class CInfoDialog<INFO_CONNECTING>;
extern template class CInfoDialog<INFO_DISCONNECTING>;
