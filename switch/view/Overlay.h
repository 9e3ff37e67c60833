// The overlay window: its class, its creation, and the process-wide handles and names it uses.
#pragma once

#include <windows.h>

// Defined with the application's handlers; tests register their own procedure instead.
LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr int kNameLength = 100;
constexpr COLORREF kKeyColor = RGB(255, 0, 255); // see-through wherever it is painted

// String-table entries 103 and 109: the overlay's title and class, also Pivra's way to find it.
extern wchar_t g_OverlayTitle[kNameLength];
extern wchar_t g_OverlayClass[kNameLength];
// Kept by CreateOverlayWindow; the information dialog uses the window as owner and receiver.
extern HINSTANCE g_Instance;
extern HWND g_OverlayWindow;

// Loads the title and class names; returns 1 when both entries were found.
int LoadOverlayNames(HINSTANCE instance);

// Registers the overlay class under g_OverlayClass; the class atom, or 0.
ATOM RegisterOverlayClass(HINSTANCE instance, WNDPROC procedure = WndProc);

// Shows or hides the overlay where it is, never activating it: the window the user types in keeps
// the foreground and the keyboard. SetWindowPos rather than ShowWindow, whose first call in a
// process may take the launcher's show command (STARTUPINFO) in place of the one it is given.
void ShowOverlayWindow(HWND window, bool shown);

// Creates and updates the overlay, shown without activation or left hidden (information mode); 1
// on success, 0 (and nothing kept) on failure, including a WM_CREATE handler that returns -1.
int CreateOverlayWindow(HINSTANCE instance, bool shown);

// Key colour see-through, everything else opaque: the WM_CREATE handler calls this first.
BOOL ApplyOverlayColorKey(HWND window);
