// After the switch: let the display settle, fix the resolution, close the wireless-display
// application when the wireless display was left, then end.
#include "switch/app/AppState.h"
#include "switch/app/Handlers.h"

#include "switch/coexist/WirelessAppCloser.h"
#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/display/GraphicsProvider.h"

namespace
{
constexpr DWORD kFixupPause = 1000;
constexpr UINT kEndAfterDisplayChange = 1000;
constexpr ULONGLONG kMaxRetries = 3; // the fourth failing retry gives up

void FixResolution()
{
    switch (g_FixupState)
    {
    case FIXUP_MAX_DSUB_CLONE:
        ::Sleep(kFixupPause);
        g_DisplayCtrl->EnumerateResolutions(RESMODE_DSUB_CLONE);
        g_DebugLog->Write(L"最大解像度に切り換え[D-SUB+クローン]");
        g_FixupState = FIXUP_NONE;
        g_DisplayCtrl->SelectResolution(0);
        break;
    case FIXUP_MAX_LCD_SINGLE:
        ::Sleep(kFixupPause);
        g_DisplayCtrl->EnumerateResolutions(RESMODE_LCD_SINGLE);
        g_DebugLog->Write(L"最大解像度に切り換え[LCDシングル]");
        g_FixupState = FIXUP_NONE;
        g_DisplayCtrl->SelectResolution(0);
        break;
    case FIXUP_NODDC_DSUB_CLONE:
    {
        ::Sleep(kFixupPause);
        DWORD width = 1024;
        DWORD height = 768;
        IniCtrl::GetInstance()->GetNoDdcResolution(1, width, height);
        g_DebugLog->Write(L"解像度%d x %dに切り換え[DDC非対応D-SUB+クローン]", width, height);
        g_FixupState = FIXUP_NONE;
        if (g_DisplayCtrl->ChangeResolution(width, height) == 0)
        {
            g_DebugLog->Write(L"解像度%d x %dに切り換え失敗[DDC非対応D-SUB+クローン]", width, height);
            width = 800;
            height = 600;
            IniCtrl::GetInstance()->GetNoDdcResolution(2, width, height);
            g_DisplayCtrl->ChangeResolution(width, height);
        }
        break;
    }
    default:
        break;
    }
}

void StartRetryTimer(HWND window)
{
    StartWndTimerProc(window, WM_TIMER_RETRY_WC, g_Intervals.retryWC, &g_Timers.retryWC,
                      RetryDisconnectTimerProc);
}
} // namespace

LRESULT OnTimerSwitch(HWND window)
{
    if (CancelForProjectionWindow(window) != 0)
    {
        return 0;
    }
    g_DebugLog->Write(L"WM_TIMER_SWITCH");
    StopWndTimer(window, WM_TIMER_SWITCH, &g_Timers.switchWait);

    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    ::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    const LPARAM size = static_cast<LPARAM>((mode.dmPelsHeight & 0xFFFF) << 16 | (mode.dmPelsWidth & 0xFFFF));
    ::PostMessageW(window, WM_DISPLAYCHANGE, mode.dmBitsPerPel, size);
    return 0;
}

LRESULT OnDisplayChange(HWND window)
{
    g_DebugLog->Write(L"WM_DISPLAYCHANGE");
    if (g_ActiveDialog != nullptr)
    {
        g_DebugLog->Write(L"ダイアログ表示中の為、DISPLAYCHANGE時の処理を中止します");
        return 0;
    }
    if (g_DisplayCtrl != nullptr)
    {
        FixResolution();
    }

    if (g_WiDiSupport == 1 && g_CheckWireless == 1 && g_AppCloser)
    {
        g_DebugLog->Write(L"Intel Wireless Displayの起動確認を行います。");
        if (g_AppCloser->CollectAppWindows() != 0)
        {
            const int result = g_AppCloser->CloseAppWindows();
            g_DebugLog->Write(L"Wireless Displayの切断結果:%d。", result);
            if (result == 1 || result == 2)
            {
                g_DebugLog->Write(L"Wireless Displayの切断をリトライします");
                StartRetryTimer(window);
                return 0;
            }
        }
    }
    StartWndTimer(window, WM_TIMER_END, kEndAfterDisplayChange, &g_Timers.end);
    return 0;
}

void CALLBACK RetryDisconnectTimerProc(HWND window, UINT, UINT_PTR, DWORD)
{
    StopWndTimer(window, WM_TIMER_RETRY_WC, &g_Timers.retryWC);
    ++g_RetryCount;
    const int result = g_AppCloser ? g_AppCloser->CloseAppWindows() : 0;
    g_DebugLog->Write(L"%I64u回目のWireless Displayの切断結果:%d。", g_RetryCount, result);
    if (result == 0)
    {
        g_DebugLog->Write(L"Wireless Displayの切断に成功しました。");
        StartWndTimer(window, WM_TIMER_END, g_Intervals.nmEnd, &g_Timers.end);
    }
    else if (g_RetryCount > kMaxRetries)
    {
        g_DebugLog->Write(L"リトライ回数が閾値を超えたため、終了します");
        StartWndTimer(window, WM_TIMER_END, g_Intervals.nmEnd, &g_Timers.end);
    }
    else
    {
        g_DebugLog->Write(L"Wireless Displayの切断をリトライします");
        StartRetryTimer(window);
    }
}

LRESULT OnTimerEnd(HWND window)
{
    g_DebugLog->Write(L"WM_TIMER_END");
    ::SendMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}
