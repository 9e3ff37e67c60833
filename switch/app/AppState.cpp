#include "switch/app/AppState.h"

#include "switch/coexist/WirelessAppCloser.h"
#include "switch/view/SwitchView.h"

int g_SelectionOpen = 1;
int g_SelectedIndex = -1;
int g_PatternCount = 0;
int g_ResolutionCount = 0;
int g_FixupState = FIXUP_NONE;
int g_NoDdc = 0;
int g_SwitchDone = 0;
int g_NeedAudioHint = 0;
int g_CheckWireless = 0;
int g_InfoMode = INFO_NONE;
int g_WiDiSupport = 0;
HWND g_ActiveDialog = nullptr;
POINT g_LastCursorPos = {0, 0};
UniqueKernelHandle g_ProcessingMutex;
UniqueKernelHandle g_ConflictMutex;
ULONGLONG g_RetryCount = 0;
TimerIntervals g_Intervals;
TimerIds g_Timers;

std::unique_ptr<CSwitchView> g_SwitchView;
std::unique_ptr<CWirelessAppCloser> g_AppCloser;

wchar_t g_ProjectionTitle[kNameLength] = {};
wchar_t g_ProjectionClass[kNameLength] = {};
wchar_t g_QorrinTitle[kNameLength] = {};
wchar_t g_QorrinClass[kNameLength] = {};
