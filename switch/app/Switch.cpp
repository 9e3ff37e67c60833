// Switch: lives for one display switch. Start-up (single instance, settings and log, the
// forbidden-window veto, the exclusion protocol with Qorrin), the message loop, and the exit
// sequence (LastSwitch, the audio hint, the mutexes).
#include "switch/app/AppState.h"

#include "switch/coexist/ForbiddenWindow.h"
#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "switch/common/StageClock.h"
#include "switch/display/DisplayCtrl.h"
#include "switch/res/resource.h"
#include "switch/view/Accessible.h"
#include "switch/view/Dialogs.h"
#include "switch/view/GdiplusSession.h"
#include "switch/view/Overlay.h"

#include <windows.h>
#include <strsafe.h>

namespace
{
// Milliseconds, so Qorrin gets ten seconds to let go of the mutex.
constexpr DWORD kQorrinWait = 10000;

// wWinMain stops on Fail alone. Overlay and Information continue the same way there; what tells
// them apart later is g_SelectionOpen, g_InfoMode and the show command.
enum class Exclusion
{
    Overlay,
    Information,
    Fail,
};

// Keeps the error next to the handle because CreateMutexW also returns a valid handle when the
// mutex already existed; ERROR_ALREADY_EXISTS is then the one sign of it.
struct CreatedMutex
{
    HANDLE handle;
    DWORD error;
};

// The error is read straight after the call, before another call can change it. For a mutex that
// already exists the request for ownership is ignored: the caller has a handle but does not own
// it.
CreatedMutex CreateOwnedMutex(const wchar_t* name)
{
    HANDLE handle = ::CreateMutexW(nullptr, TRUE, name);
    return {handle, ::GetLastError()};
}

// Qorrin is busy connecting or disconnecting: only the information dialog of that kind is shown.
Exclusion EnterInformationMode()
{
    UniqueKernelHandle closing;
    const CreatedMutex c = CreateOwnedMutex(names::kClosingMutex);
    closing.reset(c.handle);
    if (c.handle == nullptr)
    {
        g_DebugLog->Write(L"接続中通知Mutexの作成に失敗しました。ErrorCode:%d", c.error);
    }
    else if (c.error == ERROR_ALREADY_EXISTS)
    {
        g_DebugLog->Write(L"Wireless Display切断中の為Infomationダイアログを表示します。");
        g_InfoMode = INFO_DISCONNECTING;
    }
    else
    {
        g_DebugLog->Write(L"Wireless Display接続中の為Infomationダイアログを表示します。");
        g_InfoMode = INFO_CONNECTING;
    }
    g_SelectionOpen = 0;
    g_ConflictMutex.reset();
    return c.handle == nullptr ? Exclusion::Fail : Exclusion::Information;
}

// Qorrin runs and may be interrupted: ask it to close and wait until it lets go of the mutex.
Exclusion CloseQorrin()
{
    g_DebugLog->Write(L"排他関係にあるexeファイルを終了させます。");
    HWND qorrin = ::FindWindowW(g_QorrinClass, g_QorrinTitle);
    if (qorrin == nullptr)
    {
        g_DebugLog->Write(L"排他関係にあるexeファイルのウィンドウを発見できなかった為終了します");
        return Exclusion::Fail;
    }
    g_DebugLog->Write(L"排他関係にあるexeファイルへWM_CLOSEを送信します。");
    ::PostMessageW(qorrin, WM_CLOSE, 0, 0);
    g_DebugLog->Write(L"排他制御のMutexの解放を待ちます。");
    // The mutex existed already, so this thread does not own it yet. When Qorrin ends without
    // releasing it the wait returns WAIT_ABANDONED, which also hands over ownership and therefore
    // counts as success.
    if (::WaitForSingleObject(g_ConflictMutex.get(), kQorrinWait) == WAIT_TIMEOUT)
    {
        g_DebugLog->Write(L"Mutex待ちをタイムアウトしたため終了します。");
        return Exclusion::Fail;
    }
    g_DebugLog->Write(L"排他制御のMutexを取得しました。");
    return Exclusion::Overlay;
}

Exclusion RunExclusionProtocol()
{
    const CreatedMutex conflict = CreateOwnedMutex(names::kConflictMutex);
    g_ConflictMutex.reset(conflict.handle);
    if (conflict.handle == nullptr)
    {
        g_DebugLog->Write(L"排他関係を管理するMutexの作成に失敗しました。ErrorCode:%d", conflict.error);
        return Exclusion::Fail;
    }
    if (conflict.error != ERROR_ALREADY_EXISTS)
    {
        return Exclusion::Overlay;
    }

    g_DebugLog->Write(L"排他関係にあるexeファイルの起動を確認しました。");
    const CreatedMutex processing = CreateOwnedMutex(names::kProcessingMutex);
    UniqueKernelHandle processingHandle(processing.handle); // held only while Qorrin is asked to close
    if (processing.handle == nullptr)
    {
        g_DebugLog->Write(L"中断不可能を管理するMutexの作成に失敗しました。ErrorCode:%d", processing.error);
        return Exclusion::Fail;
    }
    if (processing.error == ERROR_ALREADY_EXISTS)
    {
        return EnterInformationMode();
    }
    return CloseQorrin();
}

// Has to run before the first FindWindowW call, since the searches for the overlay, Qorrin and the
// projection chooser use these buffers.
void LoadNames(HINSTANCE instance)
{
    LoadOverlayNames(instance);
    ::LoadStringW(instance, IDS_PROJECTION_TITLE, g_ProjectionTitle, kNameLength);
    ::LoadStringW(instance, IDS_PROJECTION_CLASS, g_ProjectionClass, kNameLength);
    ::LoadStringW(instance, IDS_QORRIN_TITLE, g_QorrinTitle, kNameLength);
    ::LoadStringW(instance, IDS_QORRIN_CLASS, g_QorrinClass, kNameLength);
}

// Has to run before the window is created, as OnCreate starts its timers with these values. An
// interval of 0 means that StartWndTimer refuses to start that timer.
void ReadIntervals(const IniCtrl& ini)
{
    g_Intervals.push = ini.GetTimerPush();
    g_Intervals.switchWait = ini.GetTimerSwitch();
    g_Intervals.click = ini.GetTimerClick();
    g_Intervals.mouseMove = ini.GetTimerMouseMove();
    g_Intervals.getCurPos = ini.GetTimerGetCurPos();
    g_Intervals.checkWinP = ini.GetTimerCheckWinP();
    g_Intervals.info = ini.GetTimerInfo();
    g_Intervals.nmEnd = ini.GetTimerNMEnd();
    g_Intervals.retryWC = ini.GetTimerRetryWC();
}

void OpenSettings(IniCtrl& ini)
{
    wchar_t folder[MAX_PATH] = {};
    IniCtrl::GetCommonDocumentsFolder(folder, MAX_PATH);
    wchar_t path[MAX_PATH] = {};
    ::StringCchPrintfW(path, MAX_PATH, L"%s%s", folder, names::kSettingsFile);
    ini.SetPath(path);
    // Until the window is up (wWinMain).
    ini.ReadOptionKeys();
    ::StringCchPrintfW(path, MAX_PATH, L"%s%s", folder, names::kSettingsFolder);
    ::CreateDirectoryW(path, nullptr);

    if (ini.IsTestMode())
    {
        g_TestMode = 1;
    }
    if (ini.IsDebugPrint())
    {
        g_DebugLog->SetFileOutput(1);
        ::StringCchPrintfW(path, MAX_PATH, L"%s%s", folder, names::kLogFile);
        g_DebugLog->SetPath(path);
    }
}

int RunMessageLoop()
{
    MSG message = {};
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with 0 ends the loop for
    // both.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        if (g_ActiveDialog != nullptr)
        {
            // OnTimerInfo closes its dialog without clearing g_ActiveDialog, so a stale handle is
            // dropped here.
            if (!::IsWindow(g_ActiveDialog))
            {
                g_ActiveDialog = nullptr;
            }
            else if (::IsDialogMessageW(g_ActiveDialog, &message))
            {
                // IsDialogMessageW has already processed the message, keyboard navigation
                // included; dispatching it again would handle it twice.
                continue;
            }
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

// Runs after the message loop, when the overlay is gone, hence no owner window; the modal dialog
// has a message loop of its own. A result of 1 turns the hint off for later runs.
void OfferAudioHint(HINSTANCE instance, const IniCtrl& ini)
{
    if (g_NeedAudioHint == 0 || !ini.IsShowDlg())
    {
        return;
    }
    if (::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_AUDIO_HINT), nullptr, AudioHintDlgProc, 0) == 1)
    {
        ini.SetShowDlg(0);
    }
}
} // namespace

// The show command is not taken: the overlay never activates, however Switch was started.
int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    StageMark(Stage::ProcessStarted);
    // The current folder is no place for libraries, also for those a driver's library needs
    // (loaded by full path, its own imports are searched for).
    ::SetDllDirectoryW(L"");
    LoadNames(instance);

    const CreatedMutex single = CreateOwnedMutex(names::kSingleInstanceMutex);
    UniqueKernelHandle singleInstance(single.handle);
    if (single.handle == nullptr || single.error == ERROR_ALREADY_EXISTS)
    {
        if (single.handle == nullptr)
        {
            // The name is taken in a way this process cannot open (a Switch with other rights, or an
            // object of another kind): carrying on would make a second overlay. The log says why.
            OpenSettings(*IniCtrl::GetInstance());
            g_DebugLog->Write(L"二重起動を管理するMutexの作成に失敗しました。ErrorCode:%d", single.error);
        }
        if (HWND running = ::FindWindowW(g_OverlayClass, g_OverlayTitle))
        {
            ::PostMessageW(running, MESSAGE_PUSH_BUTTON, 0, 0);
        }
        singleInstance.reset();
        g_DebugLog->Write(L"Switchは二重起動を検出した為、終了します。");
        return 0;
    }
    StageMark(Stage::SingleInstance);

    IniCtrl& ini = *IniCtrl::GetInstance();
    OpenSettings(ini);
    g_DebugLog->Write(L"----アプリケーション開始----");
    g_WiDiSupport = ini.GetWiDiSupport();
    StageMark(Stage::SettingsRead);

    if (CheckForbiddenWindow() == 0)
    {
        g_DebugLog->Write(L"切り換え禁止アプリケーションが存在しています");
        g_DebugLog->Write(L"----アプリケーション終了----");
        return 0;
    }
    StageMark(Stage::ForbiddenWindowChecked);

    const Exclusion exclusion = RunExclusionProtocol();
    if (exclusion == Exclusion::Fail)
    {
        g_ConflictMutex.reset();
        return 0;
    }
    StageMark(Stage::ExclusionDone);

    ReadIntervals(ini);
    StageMark(Stage::IntervalsRead);

    // GDI+ starts when the overlay first needs it (GdiplusSession.h).
    RegisterOverlayClass(instance);
    StageMark(Stage::ClassRegistered);
    // Information mode keeps the window hidden: only its dialog is shown.
    const int created = CreateOverlayWindow(instance, exclusion == Exclusion::Overlay);
    // From here on the settings may change under a running overlay.
    ini.ForgetOptionKeys();
    if (created == 0)
    {
        g_DebugLog->Write(L"アプリケーション初期化失敗");
        g_ConflictMutex.reset();
        return 0;
    }

    const int exitCode = RunMessageLoop();

    g_DebugLog->Write(L"WndProc 終了");
    ShutdownGdiplus();
    LeaveAccessibilityApartment();
    if (g_SwitchDone == 1)
    {
        ini.SetLastSwitch(GetNowSeconds());
    }
    OfferAudioHint(instance, ini);
    g_ConflictMutex.reset();
    singleInstance.reset();
    g_DebugLog->Write(L"----アプリケーション終了----");
    return exitCode;
}
