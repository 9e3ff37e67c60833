// The overlay window's procedure: a thin dispatcher to one handler per message.
#include "switch/app/AppState.h"
#include "switch/app/Handlers.h"

#include "switch/common/IniCtrl.h"
#include "switch/common/StageClock.h"
#include "switch/display/GraphicsProvider.h"
#include "switch/view/Overlay.h"
#include "switch/view/SwitchView.h"

#include <new>

namespace
{
// The view and the controller are made once, on the very first message (before WM_CREATE);
// neither comes back after WM_DESTROY has deleted them.
void PrepareOnFirstMessage(HWND window)
{
    static bool s_Prepared = false;
    if (s_Prepared)
    {
        return;
    }
    s_Prepared = true;
    StageMark(Stage::FirstMessage);
    g_SwitchView.reset(new (std::nothrow) CSwitchView(window, g_Instance));
    IniCtrl::GetInstance();
    StageMark(Stage::ViewCreated);
    if (g_DisplayCtrl == nullptr)
    {
        CreateDisplayCtrl(); // ends the process with exit code 1 when there is no controller
    }
    StageMark(Stage::ControllerCreated);
}

LRESULT OnTimer(HWND window, UINT_PTR id)
{
    switch (id)
    {
    case WM_TIMER_PUSH:
        return OnTimerPush(window);
    case WM_TIMER_SWITCH:
        return OnTimerSwitch(window);
    case WM_TIMER_END:
        return OnTimerEnd(window);
    case WM_TIMER_GETCURPOS:
        return OnTimerGetCurPos(window);
    case WM_TIMER_CHECKWINP:
        return OnTimerCheckWinP(window);
    case WM_TIMER_INFO_CONNECTING:
    case WM_TIMER_INFO_DISCONNECTING:
        return OnTimerInfo(window, id);
    default:
        return 0;
    }
}
} // namespace

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PrepareOnFirstMessage(window);
    switch (message)
    {
    case WM_CREATE:
        return OnCreate(window);
    case WM_DESTROY:
        return OnDestroy(window);
    case WM_PAINT:
        return OnPaint(window);
    case WM_DISPLAYCHANGE:
        return OnDisplayChange(window);
    case WM_DPICHANGED:
        return OnDpiChanged(window, wParam);
    case WM_TIMER:
        return OnTimer(window, wParam);
    case WM_MOUSEACTIVATE:
        // A click chooses an icon and leaves the foreground where it was (WS_EX_NOACTIVATE says
        // so too, but not every system heeds it for clicks).
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
        return OnLButtonDown(window, lParam);
    case MESSAGE_PUSH_BUTTON:
        return OnPushButton(window);
    case MESSAGE_DIALOG_CLOSED:
        return OnDialogClosed(window, wParam);
    case MESSAGE_SHOW_INFORMATION:
        return OnShowInformation(window, wParam);
    case MESSAGE_OVERLAY_SHOWN:
        return OnOverlayShown(window);
    case WM_HOTKEY:
        return OnHotKey(window, wParam);
    case WM_GETOBJECT:
        return OnGetObject(window, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
        // Only watched: the default handling (WM_SIZE and WM_MOVE) follows.
        OnWindowPosChanged(window, *reinterpret_cast<const WINDOWPOS*>(lParam));
        return ::DefWindowProcW(window, message, wParam, lParam);
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
