// Process-wide state of the overlay window's procedure: there is one overlay per process, and
// every handler, the start-up and the exit sequence share these values.
#pragma once

#include "switch/common/Messages.h"
#include "switch/common/UniqueHandle.h"
#include "switch/view/Overlay.h"

#include <windows.h>

#include <memory>

class CSwitchView;
class CWirelessAppCloser;

// Timers of the overlay window.
constexpr UINT_PTR WM_TIMER_PUSH = 1;
constexpr UINT_PTR WM_TIMER_SWITCH = 2;
constexpr UINT_PTR WM_TIMER_END = 3;
constexpr UINT_PTR WM_TIMER_GETCURPOS = 4;
constexpr UINT_PTR WM_TIMER_CHECKWINP = 5;
constexpr UINT_PTR WM_TIMER_INFO_CONNECTING = 6;
constexpr UINT_PTR WM_TIMER_INFO_DISCONNECTING = 7;
constexpr UINT_PTR WM_TIMER_RETRY_WC = 8;

// Resolution fix-up owed after the switch.
constexpr int FIXUP_NONE = 0;
constexpr int FIXUP_MAX_DSUB_CLONE = 1;
constexpr int FIXUP_MAX_LCD_SINGLE = 2;
constexpr int FIXUP_NODDC_DSUB_CLONE = 3;

// Intervals in milliseconds, read once by the start-up.
struct TimerIntervals
{
    UINT push = 0;
    UINT switchWait = 0;
    UINT click = 0;
    UINT mouseMove = 0;
    UINT getCurPos = 0;
    UINT checkWinP = 0;
    UINT info = 0;
    UINT nmEnd = 0;
    UINT retryWC = 0;
};

// Timer-id variables: non-zero while the timer runs. Timers 6 and 7 share one.
struct TimerIds
{
    UINT_PTR push = 0;
    UINT_PTR switchWait = 0;
    UINT_PTR end = 0;
    UINT_PTR getCurPos = 0;
    UINT_PTR checkWinP = 0;
    UINT_PTR info = 0;
    UINT_PTR retryWC = 0;
};

extern int g_SelectionOpen;
extern int g_SelectedIndex;
extern int g_PatternCount;
extern int g_ResolutionCount;
extern int g_FixupState;
extern int g_NoDdc;
extern int g_SwitchDone;
extern int g_NeedAudioHint;
extern int g_CheckWireless;
extern int g_InfoMode;
extern int g_WiDiSupport;
extern HWND g_ActiveDialog;
extern POINT g_LastCursorPos;
extern UniqueKernelHandle g_ProcessingMutex;
extern UniqueKernelHandle g_ConflictMutex;
extern ULONGLONG g_RetryCount;
extern TimerIntervals g_Intervals;
extern TimerIds g_Timers;

extern std::unique_ptr<CSwitchView> g_SwitchView;
extern std::unique_ptr<CWirelessAppCloser> g_AppCloser;

// Window names the handlers look for (string-table entries 200-203, loaded by the start-up).
extern wchar_t g_ProjectionTitle[kNameLength];
extern wchar_t g_ProjectionClass[kNameLength];
extern wchar_t g_QorrinTitle[kNameLength];
extern wchar_t g_QorrinClass[kNameLength];

// 1 if the timer runs afterwards. A null window, id 0, interval 0 or missing variable start nothing.
int StartWndTimer(HWND window, UINT_PTR id, UINT interval, UINT_PTR* idVariable);
int StartWndTimerProc(HWND window, UINT_PTR id, UINT interval, UINT_PTR* idVariable, TIMERPROC proc);
// 1 if a running timer was stopped.
int StopWndTimer(HWND window, UINT_PTR id, UINT_PTR* idVariable);
// Seconds since 1970-01-01 00:00:00 UTC.
LONGLONG GetNowSeconds();
