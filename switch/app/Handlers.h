// The handlers behind WndProc, one per message, and the decisions they make as plain functions.
#pragma once

#include "switch/display/DisplayCtrl.h"

#include <windows.h>

// Selection cycle (Selection.cpp).
LRESULT OnCreate(HWND window);
LRESULT OnPushButton(HWND window);
LRESULT OnLButtonDown(HWND window, LPARAM point);
LRESULT OnTimerPush(HWND window);
LRESULT OnTimerGetCurPos(HWND window);
LRESULT OnTimerCheckWinP(HWND window);
LRESULT OnPaint(HWND window);
// The overlay's monitor changed its scaling: the view lays the window out again at the new DPI.
// The suggested rectangle is not used: the overlay keeps its own place, centred near the bottom.
LRESULT OnDpiChanged(HWND window, WPARAM dpi);
LRESULT OnDestroy(HWND window);
// 1 when the projection chooser of Windows is open: the cycle is then cancelled and ends at once.
int CancelForProjectionWindow(HWND window);
// The selection ends without a switch: nothing applied, the program ends at once.
void EndWithoutSwitch(HWND window);
// The highlighted item is applied (or the switch refused), the overlay hides and the follow-up starts.
void ApplySelection(HWND window);
// The highlight moves to next; the push timer starts again as after a press.
void MoveSelection(HWND window, int next);
// No more presses, keys or clicks: the selection is closed and its keys are let go.
void CloseSelection(HWND window);

// The overlay's keys (Keys.cpp): Esc, Enter, Right and Left, taken only while the selection is
// open and the overlay visible, and let go on every way out.
LRESULT OnOverlayShown(HWND window);
LRESULT OnWindowPosChanged(HWND window, const WINDOWPOS& position);
LRESULT OnHotKey(HWND window, WPARAM id);
void TakeSelectionKeys(HWND window);
void ReleaseSelectionKeys(HWND window);

// Screen readers (ItemNames.cpp): the overlay's accessible object, and what it says of each item.
LRESULT OnGetObject(HWND window, WPARAM flags, LPARAM objectId);
// The string-table entry that names a pattern, 0 when there is none. wirelessPictures: the
// wireless display's pictures stand in for those of HDMI (WiDiSupport 1).
UINT PatternNameId(PatternConfig config, DisplayType first, DisplayType second, bool wirelessPictures);

// Follow-up after the switch (FollowUp.cpp).
LRESULT OnTimerSwitch(HWND window);
LRESULT OnDisplayChange(HWND window);
LRESULT OnTimerEnd(HWND window);
void CALLBACK RetryDisconnectTimerProc(HWND window, UINT message, UINT_PTR id, DWORD tick);

// Information mode (InfoMode.cpp).
LRESULT OnShowInformation(HWND window, WPARAM kind);
LRESULT OnDialogClosed(HWND window, WPARAM kind);
LRESULT OnTimerInfo(HWND window, UINT_PTR id);

// Movement is two pixels or more on either axis since the last sample.
bool HasCursorMoved(POINT last, POINT now);
// The icon after prev, wrapping to 0; from -1 the first icon.
int NextSelection(int prev, int patternCount, int resolutionCount);
// The icon before prev, wrapping to the last; from -1 the last icon.
int PreviousSelection(int prev, int patternCount, int resolutionCount);
// Resolution icons are offered while a D-SUB clone is active and, with a limit, the last switch is recent.
bool OffersResolutionIcons(int active, PatternConfig config, DisplayType first, DisplayType second,
                           LONGLONG elapsedSeconds, UINT limitSeconds);
bool IsDsubClone(PatternConfig config, DisplayType first, DisplayType second);
// The fix-up owed after applying a pattern; current when the pattern owes none.
int FixupFor(int current, PatternConfig config, DisplayType first, DisplayType second, int noDdc);
