// The selection cycle: creation of the list, hot-key presses, clicks, the apply step, painting
// and the clean-up when the window goes. The overlay's own keys (Keys.cpp) drive the same steps.
#include "switch/app/AppState.h"
#include "switch/app/Handlers.h"

#include "switch/coexist/ForbiddenWindow.h"
#include "switch/coexist/WirelessAppCloser.h"
#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "switch/common/StageClock.h"
#include "switch/display/GraphicsProvider.h"
#include "switch/res/resource.h"
#include "switch/view/Overlay.h"
#include "switch/view/SwitchView.h"

#include <new>

namespace
{
// Both timer handlers compare this sample with g_LastCursorPos to tell whether the user is still
// moving the mouse.
POINT SampleCursor()
{
    POINT now = g_LastCursorPos; // an unreadable position counts as no movement
    ::GetCursorPos(&now);
    return now;
}

// SetTimer with an id already running on this window replaces that timer, so the countdown to the
// apply step starts again from the full interval.
void RestartPushTimer(HWND window, UINT interval)
{
    StartWndTimer(window, WM_TIMER_PUSH, interval, &g_Timers.push);
}

// Clears before it sets: when prev and next are the same icon, as when a single icon wraps onto
// itself, the reverse order would leave nothing selected. A prev of -1 means that no icon was
// highlighted.
void MoveHighlight(int prev, int next)
{
    if (prev != -1)
    {
        g_DisplayCtrl->SetIconSelected(prev, 0);
    }
    g_DisplayCtrl->SetIconSelected(next, 1);
    g_DebugLog->Write(L"アイコン切り換え(%d)非選択", prev);
    g_DebugLog->Write(L"アイコン切り換え(%d)選択", next);
}

// Both icons are repainted, and screen readers hear the new one.
void ShowHighlight(int prev, int next)
{
    if (prev != -1)
    {
        g_SwitchView->InvalidateIcon(prev);
    }
    g_SwitchView->InvalidateIcon(next);
    g_SwitchView->AnnounceHighlight(next);
}

// Sets the follow-up flags for item k and asks the controller to switch.
void ApplyItem(int k)
{
    g_SwitchDone = 1;
    if (k >= g_PatternCount)
    {
        if (g_DisplayCtrl->IsExternalDigitalAttached() != 0)
        {
            g_CheckWireless = 1;
        }
        g_DisplayCtrl->SelectResolution(k - g_PatternCount);
        return;
    }

    SwitchPattern pattern = {};
    g_DisplayCtrl->GetPattern(k, &pattern);
    DisplayType first = DISP_NONE;
    DisplayType second = DISP_NONE;
    g_DisplayCtrl->GetPatternDisplayTypes(k, &first, &second);
    if (IsDsubClone(pattern.config, first, second))
    {
        g_NoDdc = IniCtrl::GetInstance()->GetFixedCloneMode() == 1 ? 1 : g_DisplayCtrl->IsDdcUnsupported();
    }
    g_FixupState = FixupFor(g_FixupState, pattern.config, first, second, g_NoDdc);
    if (g_DisplayCtrl->InvolvesHdmi(k) != 0)
    {
        g_NeedAudioHint = 1;
    }
    // The wireless display is reported as HDMI: leaving every HDMI display leaves it.
    if (g_DisplayCtrl->IsExternalDigitalAttached() != 0 && g_DisplayCtrl->ShowsHdmi(k) == 0)
    {
        g_CheckWireless = 1;
    }
    if (g_DisplayCtrl->ApplyPattern(k) != 0)
    {
        g_DebugLog->Write(L"ディスプレイ切り換えに失敗しました");
    }
}
} // namespace

int CancelForProjectionWindow(HWND window)
{
    if (::FindWindowW(g_ProjectionClass, g_ProjectionTitle) == nullptr)
    {
        return 0;
    }
    EndWithoutSwitch(window);
    return 1;
}

void EndWithoutSwitch(HWND window)
{
    g_FixupState = FIXUP_NONE;
    CloseSelection(window);
    StopWndTimer(window, WM_TIMER_GETCURPOS, &g_Timers.getCurPos);
    StopWndTimer(window, WM_TIMER_PUSH, &g_Timers.push);
    StopWndTimer(window, WM_TIMER_SWITCH, &g_Timers.switchWait);
    StopWndTimer(window, WM_TIMER_CHECKWINP, &g_Timers.checkWinP);
    StartWndTimer(window, WM_TIMER_END, 1, &g_Timers.end);
}

void CloseSelection(HWND window)
{
    g_SelectionOpen = 0;
    ReleaseSelectionKeys(window);
}

void MoveSelection(HWND window, int next)
{
    const int prev = g_SelectedIndex;
    g_SelectedIndex = next;
    MoveHighlight(prev, next);
    ShowHighlight(prev, next);
    RestartPushTimer(window, g_Intervals.push);
}

LRESULT OnCreate(HWND window)
{
    StageMark(Stage::CreateMessage);
    g_DebugLog->Write(L"WM_CREATE");
    ApplyOverlayColorKey(window);
    StageMark(Stage::ColourKeySet);

    // In information mode g_SelectionOpen was cleared before the window was created. The request
    // is posted, so the dialog opens from the message loop once creation is over, and no selection
    // timer is started.
    if (g_SelectionOpen == 0)
    {
        ::PostMessageW(window, MESSAGE_SHOW_INFORMATION, g_InfoMode == INFO_CONNECTING ? 1 : 2, 0);
        return 0;
    }

    g_AppCloser.reset(new (std::nothrow) CWirelessAppCloser());
    // The view was allocated with nothrow on the first message and can be null. Returning -1 from
    // WM_CREATE makes Windows destroy the window and the creation call return null.
    if (!g_SwitchView || !g_AppCloser || g_AppCloser->Init() == 0)
    {
        g_DebugLog->Write(L"クラス初期化に失敗した為終了します。");
        return -1;
    }
    StageMark(Stage::CloserReady);

    if (InitDisplayCtrl() == 0)
    {
        g_DebugLog->Write(L"Init error");
        ::SendMessageW(window, WM_CLOSE, 0, 0);
        // WM_CLOSE goes to DefWindowProcW, which destroys the window, so OnDestroy has already
        // deleted the controller and the view: nothing below may run after it. The same holds for
        // the empty pattern list.
        return 0;
    }

    g_PatternCount = g_DisplayCtrl->GetPatternCount();
    g_DebugLog->Write(L"切り換えパターン数:%d", g_PatternCount);
    if (g_PatternCount == 0)
    {
        g_DebugLog->Write(L"切り換えパターンが見つからないため終了します");
        ::SendMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }

    IniCtrl* ini = IniCtrl::GetInstance();
    const LONGLONG last = ini->GetLastSwitch();
    const LONGLONG now = GetNowSeconds();
    const UINT limit = ini->GetTimerResolution();
    g_DebugLog->Write(L"前回の切り換えからの経過時間:%I64d秒", now - last);

    const int active = g_DisplayCtrl->FindActivePattern();
    DisplayType first = DISP_NONE;
    DisplayType second = DISP_NONE;
    g_DisplayCtrl->GetPatternDisplayTypes(active, &first, &second);
    SwitchPattern activePattern = {};
    if (active != -1)
    {
        g_DisplayCtrl->GetPattern(active, &activePattern);
    }
    if (OffersResolutionIcons(active, activePattern.config, first, second, now - last, limit))
    {
        g_ResolutionCount = g_DisplayCtrl->GetResolutionCount();
    }
    g_DebugLog->Write(L"解像度アイコンの数:%d", g_ResolutionCount);

    const int current = g_ResolutionCount != 0 ? g_DisplayCtrl->FindCurrentResolution() : -1;
    // A current resolution wins over its pattern: with 4 patterns and current resolution 2 the
    // highlight starts on 6. Without one it starts on the active pattern, or on nothing when that
    // is -1.
    g_SelectedIndex = current != -1 ? g_PatternCount + current : active;
    g_DebugLog->Write(L"アクティブなパターンのインデックス:%d", g_SelectedIndex);
    if (g_SelectedIndex != -1)
    {
        g_DisplayCtrl->SetIconSelected(g_SelectedIndex, 1);
    }

    StageMark(Stage::SelectionMade);
    g_SwitchView->SetWindowLayout(g_PatternCount, g_ResolutionCount);
    StageMark(Stage::LaidOut);

    RestartPushTimer(window, g_Intervals.push);
    // Stored before the polling starts, so that the first tick compares with the real position and
    // a resting mouse does not count as movement.
    g_LastCursorPos = SampleCursor();
    StartWndTimer(window, WM_TIMER_GETCURPOS, g_Intervals.getCurPos, &g_Timers.getCurPos);
    StartWndTimer(window, WM_TIMER_CHECKWINP, g_Intervals.checkWinP, &g_Timers.checkWinP);
    StageMark(Stage::CreateDone);
    return 0;
}

LRESULT OnPushButton(HWND window)
{
    g_DebugLog->Write(L"MESSAGE_PUSH_BUTTON");
    if (g_SelectionOpen == 0)
    {
        return 0;
    }
    g_DebugLog->Write(L"ボタン押下(順送り)");
    MoveSelection(window, NextSelection(g_SelectedIndex, g_PatternCount, g_ResolutionCount));
    return 0;
}

LRESULT OnLButtonDown(HWND window, LPARAM point)
{
    g_DebugLog->Write(L"WM_LBUTTONDOWN");
    if (g_SelectionOpen == 0)
    {
        return 0;
    }
    const int prev = g_SelectedIndex;
    const int hit = g_SwitchView->HitTest(g_PatternCount, g_ResolutionCount, point);
    if (hit < 0 || hit > g_PatternCount + g_ResolutionCount - 1)
    {
        return 0;
    }
    g_SelectedIndex = hit;
    MoveHighlight(prev, hit);
    StopWndTimer(window, WM_TIMER_GETCURPOS, &g_Timers.getCurPos);
    ShowHighlight(prev, hit);
    CloseSelection(window);
    RestartPushTimer(window, g_Intervals.click);
    return 0;
}

LRESULT OnTimerPush(HWND window)
{
    if (CancelForProjectionWindow(window) != 0)
    {
        return 0;
    }
    if (g_SelectionOpen == 1)
    {
        const POINT now = SampleCursor();
        if (HasCursorMoved(g_LastCursorPos, now))
        {
            RestartPushTimer(window, g_Intervals.mouseMove);
            g_LastCursorPos = now;
            return 0;
        }
    }

    g_DebugLog->Write(L"WM_TIMER_PUSH");
    ApplySelection(window);
    return 0;
}

void ApplySelection(HWND window)
{
    StopWndTimer(window, WM_TIMER_PUSH, &g_Timers.push);
    CloseSelection(window);

    // Owning "Processing Manager" tells Qorrin that a switch is under way. A second pass replaces
    // the handle of the first instead of leaking it; this thread keeps owning the mutex.
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, names::kProcessingMutex);
    const DWORD error = ::GetLastError();
    g_ProcessingMutex.reset(mutex);
    bool refused = false;
    if (mutex == nullptr || error == ERROR_ALREADY_EXISTS)
    {
        g_DebugLog->Write(L"排他関係にあるexeの取り消し不可処理を検出しました。");
        refused = true;
    }
    g_DebugLog->Write(L"ディスプレイ切り換え");
    if (!refused && CheckForbiddenWindow() == 0)
    {
        refused = true;
    }
    if (refused)
    {
        g_DebugLog->Write(L"ディスプレイの切り換えを中止します");
    }
    else if (g_SelectedIndex >= 0)
    {
        ApplyItem(g_SelectedIndex);
    }

    ShowOverlayWindow(window, false);
    StartWndTimer(window, WM_TIMER_SWITCH, g_Intervals.switchWait, &g_Timers.switchWait);
    g_DebugLog->Write(L"切り換え処理完了");
}

LRESULT OnTimerGetCurPos(HWND window)
{
    const POINT now = SampleCursor();
    if (HasCursorMoved(g_LastCursorPos, now))
    {
        RestartPushTimer(window, g_Intervals.mouseMove);
    }
    // Stored even without movement, so each tick compares with the one before: a drift of one
    // pixel per tick stays below the limit of two and does not extend the countdown.
    g_LastCursorPos = now;
    return 0;
}

LRESULT OnTimerCheckWinP(HWND window)
{
    CancelForProjectionWindow(window);
    return 0;
}

LRESULT OnPaint(HWND window)
{
    g_DebugLog->Write(L"WM_PAINT");
    PAINTSTRUCT paint = {};
    HDC dc = ::BeginPaint(window, &paint);
    StageMark(Stage::PaintBegun);
    // EndPaint is needed even when there is nothing to draw: it closes the BeginPaint call made
    // above.
    if (!g_SwitchView || g_DisplayCtrl == nullptr)
    {
        ::EndPaint(window, &paint);
        return 0;
    }
    g_SwitchView->BeginDraw(dc);
    g_SwitchView->DrawBackground(IDB_BACKGROUND);
    StageMark(Stage::Background);
    for (int i = 0; i < g_PatternCount; ++i)
    {
        SwitchPattern pattern = {};
        g_DisplayCtrl->GetPattern(i, &pattern);
        g_SwitchView->DrawIcon(i, pattern.iconId);
        StageMark(Stage::PatternIcon);
        g_DebugLog->Write(L"切り換えパターンアイコン描画(%02d):%d", i, pattern.iconId);
    }
    for (int j = 0; j < g_ResolutionCount; ++j)
    {
        ResolutionChoice choice = {};
        g_DisplayCtrl->GetResolution(j, &choice);
        // The same numbering as in HitTest and ApplyItem, so a click reaches the icon drawn at
        // that place.
        const int index = g_PatternCount + j;
        g_SwitchView->DrawIcon(index, choice.selected != 0 ? IDB_RESOLUTION_ON : IDB_RESOLUTION_OFF);
        StageMark(Stage::ResolutionIcon);
        g_SwitchView->DrawResolutionText(index, choice.width, choice.height, choice.selected);
        StageMark(Stage::ResolutionText);
        g_DebugLog->Write(L"解像度アイコン描画(%02d):%d x %d", j, choice.width, choice.height);
    }
    g_SwitchView->EndDraw();
    ::EndPaint(window, &paint);
    StageMark(Stage::FirstFrame);
    return 0;
}

LRESULT OnDpiChanged(HWND, WPARAM dpi)
{
    // The low word is the horizontal DPI, for example 144 at 150 % scaling; Windows sends the same
    // value for both axes.
    const UINT newDpi = LOWORD(dpi);
    g_DebugLog->Write(L"WM_DPICHANGED:%u", newDpi);
    if (g_SwitchView)
    {
        g_SwitchView->ChangeDpi(newDpi);
    }
    return 0;
}

LRESULT OnDestroy(HWND window)
{
    g_DebugLog->Write(L"WM_DESTROY");
    ReleaseSelectionKeys(window); // also when the window is closed from outside
    delete g_DisplayCtrl;
    g_DisplayCtrl = nullptr;
    g_SwitchView.reset();
    g_AppCloser.reset();

    StopWndTimer(window, WM_TIMER_PUSH, &g_Timers.push);
    StopWndTimer(window, WM_TIMER_GETCURPOS, &g_Timers.getCurPos);
    StopWndTimer(window, WM_TIMER_CHECKWINP, &g_Timers.checkWinP);
    StopWndTimer(window, WM_TIMER_SWITCH, &g_Timers.switchWait);
    StopWndTimer(window, WM_TIMER_END, &g_Timers.end);

    g_ProcessingMutex.reset();
    g_ConflictMutex.reset();
    ::PostQuitMessage(0);
    return 0;
}
