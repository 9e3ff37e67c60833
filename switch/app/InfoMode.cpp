// Information mode: while Qorrin connects or disconnects, the overlay stays hidden and only the
// information dialog of that kind is shown until OK or its display time runs out.
#include "switch/app/AppState.h"
#include "switch/app/Handlers.h"

#include "switch/common/DebugLog.h"
#include "switch/view/Dialogs.h"
#include "switch/view/Overlay.h"

#include <memory>
#include <new>

namespace
{
std::unique_ptr<CInfoDialog<INFO_CONNECTING>> s_ConnectingDialog;
std::unique_ptr<CInfoDialog<INFO_DISCONNECTING>> s_DisconnectingDialog;

template <int Kind> void ShowInSlot(HWND window, std::unique_ptr<CInfoDialog<Kind>>& slot, UINT_PTR timerId)
{
    if (!slot)
    {
        slot.reset(new (std::nothrow) CInfoDialog<Kind>());
    }
    if (!slot)
    {
        g_DebugLog->Write(L"Informationダイアログの表示に失敗した為、終了します。");
        StartWndTimer(window, WM_TIMER_END, 1, &g_Timers.end);
        return;
    }
    const int shown = slot->Show(g_Instance);
    g_ActiveDialog = slot->GetWindow();
    if (StartWndTimer(window, timerId, g_Intervals.info, &g_Timers.info) == 0 && shown == 0)
    {
        // Without a dialog to press OK on and without a display time nothing would end the program,
        // which would keep holding the single-instance mutex: end as if the dialog had been closed.
        g_DebugLog->Write(L"Informationダイアログの表示に失敗した為、終了します。");
        slot.reset();
        g_ActiveDialog = nullptr;
        StartWndTimer(window, WM_TIMER_END, g_Intervals.nmEnd, &g_Timers.end);
    }
}
} // namespace

LRESULT OnShowInformation(HWND window, WPARAM kind)
{
    if (kind == INFO_CONNECTING)
    {
        ShowInSlot(window, s_ConnectingDialog, WM_TIMER_INFO_CONNECTING);
    }
    else if (kind == INFO_DISCONNECTING)
    {
        ShowInSlot(window, s_DisconnectingDialog, WM_TIMER_INFO_DISCONNECTING);
    }
    return 0;
}

LRESULT OnDialogClosed(HWND window, WPARAM kind)
{
    if (kind != INFO_CONNECTING && kind != INFO_DISCONNECTING)
    {
        return 0;
    }
    g_DebugLog->Write(L"Dialog Message of IDD_ONCONNECT");
    if (kind == INFO_CONNECTING)
    {
        StopWndTimer(window, WM_TIMER_INFO_CONNECTING, &g_Timers.info);
        s_ConnectingDialog.reset();
    }
    else
    {
        StopWndTimer(window, WM_TIMER_INFO_DISCONNECTING, &g_Timers.info);
        s_DisconnectingDialog.reset();
    }
    g_ActiveDialog = nullptr;
    StartWndTimer(window, WM_TIMER_END, g_Intervals.nmEnd, &g_Timers.end);
    return 0;
}

LRESULT OnTimerInfo(HWND window, UINT_PTR id)
{
    StopWndTimer(window, id, &g_Timers.info);
    if (id == WM_TIMER_INFO_CONNECTING && s_ConnectingDialog)
    {
        s_ConnectingDialog->Close();
        s_ConnectingDialog.reset();
    }
    else if (id == WM_TIMER_INFO_DISCONNECTING && s_DisconnectingDialog)
    {
        s_DisconnectingDialog->Close();
        s_DisconnectingDialog.reset();
    }
    StartWndTimer(window, WM_TIMER_END, g_Intervals.nmEnd, &g_Timers.end);
    return 0;
}
