// Window messages of the overlay window and the kinds of the information dialog. Shared by the
// window procedure and the dialogs, which send MESSAGE_DIALOG_CLOSED back to it.
#pragma once

#include <windows.h>

constexpr UINT MESSAGE_PUSH_BUTTON = WM_APP + 1;      // a hot-key press, from Pivra or a second Switch
constexpr UINT MESSAGE_DIALOG_CLOSED = WM_APP + 3;    // wParam: kind, lParam: 1
constexpr UINT MESSAGE_SHOW_INFORMATION = WM_APP + 4; // wParam: kind
// Posted by the overlay to itself when it is shown, so that what follows comes after the first frame.
constexpr UINT MESSAGE_OVERLAY_SHOWN = WM_APP + 5;

// What the information dialog tells the user; 0 means the overlay runs as usual.
constexpr int INFO_NONE = 0;
constexpr int INFO_CONNECTING = 1;
constexpr int INFO_DISCONNECTING = 2;
