// What a test needs to know of the WiDiApp.exe stand-in.
//
// Command line (all optional, counts default to 0):
//   --app N        visible application windows (WS_EX_APPWINDOW)
//   --hidden N     hidden windows with WS_EX_APPWINDOW
//   --tool N       visible tool windows (WS_EX_TOOLWINDOW, no WS_EX_APPWINDOW)
//   --disabled N   the first N application windows start disabled ...
//   --passes P     ... and are enabled again after P kMessagePassSeen (default 1)
//   --ignore-close WM_CLOSE is ignored; otherwise it destroys the window
//   --ready NAME   the named manual-reset event is set once every window exists
// The process ends when its last window is destroyed (with no windows at all it runs until it
// is terminated).
#pragma once

#include <windows.h>

namespace widiapp
{
constexpr wchar_t kWindowClass[] = L"Panelhop WiDiApp Stand-in";
// Posted by a test to a disabled window after each close pass it made.
constexpr UINT kMessagePassSeen = WM_APP + 0x20;
} // namespace widiapp
