// Scenarios of the real Switch.exe under Wine: a user's whole cycle from the hot-key press to the
// end of the program, driven by pushes, a second start, real mouse input and the stand-ins.
#include "tests/app/Scenario.h"

#include "standins/notebook/Notebook.h"
#include "switch/common/UniqueHandle.h"
#include "switch/res/resource.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <cwchar>

namespace
{
using scenario::InOrder;
using scenario::Scenario;
using testing_support::ChildProcess;
using testing_support::WaitUntil;

using namespace scenario::codes;

// Test mode on LCD + D-SUB: five patterns (LCD, D-SUB, clone, two extended), LCD alone active.
std::wstring TestModeIni(const std::wstring& extra = L"", std::vector<int> kinds = {kLcd, kDsub},
                         int config = kSingle, int first = 0, int second = 0)
{
    return scenario::ShortOptions(L"TestMode=1\r\nLastSwitch=0\r\n" + extra) +
           scenario::TestDisplays(kinds, config, first, second);
}

class SwitchScenario : public ::testing::Test
{
protected:
    void SetUp() override { Scenario::SetProvider(L"NVIDIA"); }
    // Fix-ups really resize the virtual desktop; every scenario starts from the same mode.
    scenario::DesktopModeGuard m_Restore;
    Scenario s;
};

// --- the selection cycle -------------------------------------------------------------------

TEST_F(SwitchScenario, PressesCycleWithWrapAroundAndTheLastOneIsApplied)
{
    Scenario::WriteIni(TestModeIni());
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    scenario::Screenshot(L"overlay-initial");
    s.Push(6); // 0 -> 1 2 3 4 0 1
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);

    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {kStart, L"WM_CREATE", L"切り換えパターン数:5", L"解像度アイコンの数:0",
                              L"アクティブなパターンのインデックス:0", L"WM_PAINT"}));
    const std::vector<std::wstring> selected = scenario::Selected(log);
    EXPECT_EQ(selected, (std::vector<std::wstring>{L"アイコン切り換え(1)選択", L"アイコン切り換え(2)選択",
                                                   L"アイコン切り換え(3)選択", L"アイコン切り換え(4)選択",
                                                   L"アイコン切り換え(0)選択", L"アイコン切り換え(1)選択"}));
    EXPECT_TRUE(InOrder(log, {L"アイコン切り換え(4)非選択", L"アイコン切り換え(0)選択", L"WM_TIMER_PUSH",
                              L"ディスプレイ切り換え", L"切り換え処理完了", L"WM_TIMER_SWITCH",
                              L"WM_DISPLAYCHANGE", L"WM_TIMER_END", L"WM_DESTROY", L"WndProc 終了", kEnd}));
    EXPECT_EQ(Scenario::CountLine(log, L"ボタン押下(順送り)"), 6);
    EXPECT_NE(Scenario::ReadIniValue(L"LastSwitch"), L"0"); // a switch was asked for
}

TEST_F(SwitchScenario, WithoutAnActivePatternNothingIsAppliedButTheFollowUpRuns)
{
    Scenario::WriteIni(TestModeIni(L"", {kLcd, kDsub}, 0, 0, 0));
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(
        InOrder(log, {L"アクティブなパターンのインデックス:-1", L"WM_TIMER_PUSH", L"ディスプレイ切り換え",
                      L"切り換え処理完了", L"WM_DISPLAYCHANGE", L"WM_TIMER_END", kEnd}));
    EXPECT_EQ(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

TEST_F(SwitchScenario, FirstPressFromNoHighlightSelectsIconZero)
{
    // D-SUB + HDMI: icon 0 is the HDMI alone, which owes no resolution fix-up.
    Scenario::WriteIni(TestModeIni(L"ShowDlg=0\r\n", {kDsub, kHdmi}, 0, 0, 0));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    s.Push();
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"アイコン切り換え(-1)非選択", L"アイコン切り換え(0)選択", L"WM_TIMER_PUSH"}));
    EXPECT_NE(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

TEST_F(SwitchScenario, ClickOnAnIconAppliesItAndAClickBesideTheIconsChangesNothing)
{
    // A long push wait, so that only the click can end the selection.
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=20000\r\nTimerInterval_MouseMove=20000\r\n"));
    ASSERT_TRUE(s.Start());
    HWND overlay = s.WaitShown();
    ASSERT_NE(overlay, nullptr);
    RECT rect = {};
    ::GetWindowRect(overlay, &rect);
    ASSERT_TRUE(scenario::Click(rect.left + 10, rect.top + 68)); // on the panel, left of the first column
    ASSERT_TRUE(s.WaitLogLine(L"WM_LBUTTONDOWN"));
    EXPECT_TRUE(scenario::Selected(Scenario::Log()).empty());

    const POINT icon = scenario::IconCentre(overlay, 3, 5);
    ASSERT_TRUE(scenario::Click(icon.x, icon.y));
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"WM_LBUTTONDOWN", L"WM_LBUTTONDOWN", L"アイコン切り換え(0)非選択",
                              L"アイコン切り換え(3)選択", L"WM_TIMER_PUSH", L"ディスプレイ切り換え"}));
    EXPECT_EQ(scenario::Selected(log).size(), 1u);
}

TEST_F(SwitchScenario, ClickOnTheHighlightedIconAppliesItAndLaterPressesAreOnlyLogged)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=20000\r\nTimerInterval_MouseMove=20000\r\n"
                                   L"TimerInterval_Click=400\r\n"));
    ASSERT_TRUE(s.Start());
    HWND overlay = s.WaitShown();
    ASSERT_NE(overlay, nullptr);
    const POINT icon = scenario::IconCentre(overlay, 0, 5);
    ASSERT_TRUE(scenario::Click(icon.x, icon.y));
    ASSERT_TRUE(s.WaitLogLine(L"アイコン切り換え(0)選択"));
    s.Push();
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"アイコン切り換え(0)選択", L"MESSAGE_PUSH_BUTTON", L"WM_TIMER_PUSH"}));
    EXPECT_EQ(Scenario::CountLine(log, L"ボタン押下(順送り)"), 0);
}

TEST_F(SwitchScenario, AOnePixelJitterDoesNotDelayTheApply)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=600\r\nTimerInterval_MouseMove=60000\r\n"));
    ASSERT_TRUE(scenario::MoveMouse(700, 300));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    ASSERT_TRUE(scenario::MoveMouse(701, 301));
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_TRUE(InOrder(Scenario::Log(), {L"WM_TIMER_PUSH", L"切り換え処理完了"}));
}

TEST_F(SwitchScenario, ATwoPixelMoveHoldsTheApplyBackUntilAClick)
{
    // The push wait leaves time to move the mouse after the overlay shows.
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=1500\r\nTimerInterval_MouseMove=60000\r\n"));
    ASSERT_TRUE(scenario::MoveMouse(700, 300));
    ASSERT_TRUE(s.Start());
    HWND overlay = s.WaitShown();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(scenario::MoveMouse(702, 300));
    testing_support::PumpFor(3000); // two push intervals: an undelayed apply would come now
    const POINT icon = scenario::IconCentre(overlay, 4, 5);
    ASSERT_TRUE(scenario::Click(icon.x, icon.y));
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_TRUE(InOrder(Scenario::Log(), {L"WM_LBUTTONDOWN", L"アイコン切り換え(4)選択", L"WM_TIMER_PUSH"}));
}

TEST_F(SwitchScenario, ASecondStartForwardsItsPress)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=2000\r\n"));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    EXPECT_EQ(s.StartSecond(), kExitCodeOk);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_EQ(Scenario::CountLine(log, kStart), 1); // the second one's log was never switched on
    EXPECT_TRUE(InOrder(log, {L"MESSAGE_PUSH_BUTTON", L"アイコン切り換え(1)選択", L"WM_TIMER_PUSH"}));
}

// A single-instance mutex that cannot be created (another Switch with other rights holds it on
// Windows; here an object of another kind takes the name) makes the start a second one: the press
// goes to the overlay that is there, and the log says why.
int g_ForwardedPresses = 0;

LRESULT CALLBACK FakeOverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_ForwardedPresses += message == WM_APP + 1 ? 1 : 0;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(SwitchScenario, ASingleInstanceMutexThatCannotBeCreatedMakesASecondStart)
{
    Scenario::WriteIni(TestModeIni());
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FakeOverlayProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Tovari Panelhop Module";
    ASSERT_NE(::RegisterClassW(&wc), 0);
    HWND overlay = ::CreateWindowExW(0, wc.lpszClassName, L"Tovari Panelhop Module", WS_POPUP, 0, 0, 1, 1,
                                     nullptr, nullptr, wc.hInstance, nullptr);
    HANDLE blocker = ::CreateEventW(nullptr, TRUE, FALSE, L"Tovari Panelhop Module");
    g_ForwardedPresses = 0;
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    testing_support::PumpFor(200);
    ::CloseHandle(blocker);
    ::DestroyWindow(overlay);
    ::UnregisterClassW(wc.lpszClassName, wc.hInstance);

    EXPECT_EQ(g_ForwardedPresses, 1);
    EXPECT_EQ(Scenario::Log(),
              (std::vector<std::wstring>{L"二重起動を管理するMutexの作成に失敗しました。ErrorCode:6",
                                         L"Switchは二重起動を検出した為、終了します。"}));
}

TEST_F(SwitchScenario, ProjectionChooserCancelsTheSelectionWithoutALogLine)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=20000\r\n"));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    testing_support::ReadyProgram chooser;
    ASSERT_TRUE(chooser.Start(L"ProjectionChooser.exe", L""));
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"WM_PAINT", L"WM_TIMER_END", L"WM_DESTROY", kEnd}));
    EXPECT_EQ(Scenario::CountLine(log, L"WM_TIMER_PUSH"), 0);
    EXPECT_EQ(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

TEST_F(SwitchScenario, ProjectionChooserDuringTheFollowUpDropsIt)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Switch=3000\r\nTimerInterval_CheckWinP=0\r\n"));
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.WaitLogLine(L"切り換え処理完了"));
    testing_support::ReadyProgram chooser;
    ASSERT_TRUE(chooser.Start(L"ProjectionChooser.exe", L""));
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_EQ(Scenario::CountLine(log, L"WM_TIMER_SWITCH"), 0);
    EXPECT_TRUE(InOrder(log, {L"切り換え処理完了", L"WM_TIMER_END", kEnd}));
}

// --- each vendor through its stand-in -----------------------------------------------------------

// LCD + D-SUB with the LCD alone active; patterns: LCD, D-SUB, clone, extended LCD and D-SUB first.
std::wstring SaveNotebook(const Scenario& run)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT"));
    nb.SetActive(Arrangement::Single, "LCD");
    nb.Save(run.NotebookFile());
    ClearJournal(run.NotebookFile());
    return run.NotebookFile();
}

TEST_F(SwitchScenario, EachVendorAppliesEachKindOfPattern)
{
    const struct
    {
        scenario::Vendor vendor;
        const wchar_t* line;
    } vendors[] = {{scenario::Vendor::Ati, L"Graphics Provider ATI"},
                   {scenario::Vendor::Intel, L"Graphics Provider Intel"},
                   {scenario::Vendor::Nvidia, L"Graphics Provider nVidia"}};
    const struct
    {
        int presses;
        Arrangement arrangement;
        const char* first;
        const char* second;
    } patterns[] = {{1, Arrangement::Single, "CRT", ""},
                    {2, Arrangement::Clone, "LCD", "CRT"},
                    {4, Arrangement::Extend, "CRT", "LCD"}};
    for (const auto& v : vendors)
    {
        for (const auto& p : patterns)
        {
            SCOPED_TRACE(testing::PrintToString(std::wstring(v.line)) + " presses " +
                         std::to_string(p.presses));
            scenario::DesktopModeGuard restore;
            Scenario run;
            run.UseVendor(v.vendor);
            const std::wstring notebook = SaveNotebook(run);
            Scenario::WriteIni(scenario::ShortOptions(L"LastSwitch=0\r\n"));
            ASSERT_TRUE(run.Start());
            ASSERT_NE(run.WaitShown(), nullptr);
            run.Push(p.presses);
            EXPECT_EQ(run.WaitExit(), kExitCodeOk);

            const auto log = Scenario::Log();
            EXPECT_TRUE(InOrder(log, {kStart, v.line, L"WM_CREATE", L"切り換えパターン数:5",
                                      L"アクティブなパターンのインデックス:0", L"WM_TIMER_PUSH",
                                      L"切り換え処理完了", L"WM_DISPLAYCHANGE", L"WM_TIMER_END", kEnd}));
            EXPECT_EQ(Scenario::CountLine(log, L"ディスプレイ切り換えに失敗しました"), 0);
            Notebook after;
            ASSERT_TRUE(after.Load(notebook));
            EXPECT_EQ(after.Active(), p.arrangement);
            EXPECT_EQ(after.ActiveFirst(), p.first);
            EXPECT_EQ(after.ActiveSecond(), p.second);
            EXPECT_FALSE(ReadJournal(notebook).empty());
            EXPECT_NE(Scenario::ReadIniValue(L"LastSwitch"), L"0");
        }
    }
}

TEST_F(SwitchScenario, TestModeLeavesTheVendorUntouched)
{
    s.UseVendor(scenario::Vendor::Nvidia);
    const std::wstring notebook = SaveNotebook(s);
    Scenario::WriteIni(TestModeIni());
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    s.Push();
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_TRUE(ReadJournal(notebook).empty());
    Notebook after;
    ASSERT_TRUE(after.Load(notebook));
    EXPECT_EQ(after.Active(), Arrangement::Single);
    EXPECT_EQ(after.ActiveFirst(), "LCD");
}

// --- start-up and failures -------------------------------------------------------------------

TEST_F(SwitchScenario, UnknownProviderEndsWithExitCodeOne)
{
    Scenario::WriteIni(TestModeIni());
    Scenario::SetProvider(L"Advanced Micro Devices, Inc.");
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(), 1u);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {kStart, L"Graphics Provider Unknown"}));
    EXPECT_EQ(Scenario::CountLine(log, L"WM_CREATE"), 0);
}

// --- Windows' own display configuration ------------------------------------------------------

const wchar_t kAmd[] = L"Advanced Micro Devices, Inc.";
const wchar_t kWindowsLine[] = L"Graphics Provider Windows";
const wchar_t kFallBackLine[] =
    L"グラフィックドライバの初期化に失敗した為、Windowsのディスプレイ構成で続行します。";

// Wine's display configuration shows the bench's desktop as the LCD alone: one pattern, active,
// applied through SetDisplayConfig (a stub there that changes nothing).
const std::vector<std::wstring> kWindowsCycle = {L"WM_CREATE",
                                                 L"ActiveConfig:3",
                                                 L"切り換えパターン数:1",
                                                 L"アクティブなパターンのインデックス:0",
                                                 L"WM_TIMER_PUSH",
                                                 L"SetDisplayConfig complete",
                                                 L"切り換え処理完了",
                                                 kEnd};

TEST_F(SwitchScenario, AnUnknownProviderGetsTheWindowsBackEndOnlyWhenDisplayConfigApiAsks)
{
    const struct
    {
        const wchar_t* setting;
        DWORD exitCode;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"", 1, {kStart, L"Graphics Provider Unknown"}},
        {L"DisplayConfigApi=0\r\n", 1, {kStart, L"Graphics Provider Unknown"}},
        {L"DisplayConfigApi=1\r\n", kExitCodeOk, {kStart, kWindowsLine}},
        {L"DisplayConfigApi=2\r\n", kExitCodeOk, {kStart, kWindowsLine}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.setting)));
        scenario::DesktopModeGuard restore; // the LCD alone gets the highest resolution
        Scenario run;
        Scenario::WriteIni(scenario::ShortOptions(c.setting));
        Scenario::SetProvider(kAmd);
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(run.WaitExit(), c.exitCode);
        const auto log = Scenario::Log();
        EXPECT_TRUE(InOrder(log, c.lines));
        if (c.exitCode == kExitCodeOk)
        {
            EXPECT_TRUE(InOrder(log, kWindowsCycle));
            EXPECT_EQ(Scenario::CountLine(log, L"Graphics Provider Unknown"), 0);
        }
        else
        {
            EXPECT_EQ(Scenario::CountLine(log, L"WM_CREATE"), 0);
        }
    }
}

TEST_F(SwitchScenario, AVendorWhoseInitFailsGivesWayToTheWindowsBackEndWithSettingOne)
{
    const struct
    {
        const wchar_t* setting;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"DisplayConfigApi=1\r\n",
         {L"Graphics Provider nVidia", L"WM_CREATE", L"NvAPI_Initialize error:-1", kFallBackLine,
          kWindowsLine, L"切り換えパターン数:1", L"SetDisplayConfig complete", kEnd}},
        {L"DisplayConfigApi=0\r\n",
         {L"Graphics Provider nVidia", L"NvAPI_Initialize error:-1", L"Init error"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.setting)));
        scenario::DesktopModeGuard restore;
        Scenario run;
        run.UseVendor(scenario::Vendor::Nvidia);
        Notebook nb;
        nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT")).SetActive(Arrangement::Single, "LCD");
        nb.FailNext("NvAPI_Initialize", 5, -1); // a driver without NVAPI's view calls
        nb.Save(run.NotebookFile());
        Scenario::WriteIni(scenario::ShortOptions(c.setting));
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
        const auto log = Scenario::Log();
        EXPECT_TRUE(InOrder(log, c.lines));
        EXPECT_EQ(Scenario::CountLine(log, L"NvAPI_Initialize error:-1"), 5);
        const bool fallsBack = Scenario::CountLine(log, kFallBackLine) == 1;
        EXPECT_EQ(Scenario::CountLine(log, L"Init error"), fallsBack ? 0 : 1);
    }
}

// The driver names its vendor but its interface is not there: the library missing beside Switch
// and in the system folder (ATI), the extension object not registered (Intel).
TEST_F(SwitchScenario, AVendorWithoutItsInterfaceGivesWayToTheWindowsBackEnd)
{
    const struct
    {
        const wchar_t* provider;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"ATI Technologies Inc.", {L"Graphics Provider ATI", L"WM_CREATE", L"DLLが見つかりません"}},
        {L"Intel Corporation", {L"Graphics Provider Intel", L"WM_CREATE", L"CLSIDFromProgID error"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.provider)));
        scenario::DesktopModeGuard restore;
        Scenario run;
        Scenario::SetProvider(c.provider);
        Scenario::WriteIni(scenario::ShortOptions(L"DisplayConfigApi=1\r\n"));
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
        std::vector<std::wstring> lines = c.lines;
        lines.insert(lines.end(), {kFallBackLine, kWindowsLine, L"切り換えパターン数:1",
                                   L"SetDisplayConfig complete", kEnd});
        const auto log = Scenario::Log();
        EXPECT_TRUE(InOrder(log, lines));
        EXPECT_EQ(Scenario::CountLine(log, L"Init error"), 0);
    }
}

TEST_F(SwitchScenario, TestModeRunsAWholeCycleThroughTheWindowsBackEnd)
{
    Scenario::WriteIni(TestModeIni(L"DisplayConfigApi=2\r\n"));
    Scenario::SetProvider(kAmd);
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    s.Push(); // D-SUB alone
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(
        InOrder(log, {kStart, kWindowsLine, L"WM_CREATE", L"切り換えパターン数:5",
                      L"アクティブなパターンのインデックス:0", L"アイコン切り換え(1)選択", L"WM_TIMER_PUSH",
                      L"切り換え処理完了", L"WM_DISPLAYCHANGE", L"WM_TIMER_END", kEnd}));
    for (const wchar_t* call : {L"QueryDisplayConfig", L"SetDisplayConfig"})
    {
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [call](const std::wstring& line)
                                { return line.find(call) != std::wstring::npos; }),
                  0);
    }
    EXPECT_NE(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

// A vendor's back-end with the same three displays keeps its nine patterns.
TEST_F(SwitchScenario, TestModeThroughAVendorKeepsItsNinePatternsWithThreeDisplays)
{
    Scenario::WriteIni(TestModeIni(L"", {kLcd, kHdmi, kDsub}, kSingle, 0));
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {kStart, L"Graphics Provider nVidia", L"切り換えパターン数:9",
                              L"アクティブなパターンのインデックス:0"}));
}

TEST_F(SwitchScenario, NoPatternsEndsTheProgram)
{
    Scenario::WriteIni(TestModeIni(L"", {0, 0}, 0, 0, 0));
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    // The window goes inside its own creation, so the start-up reports it as not created.
    EXPECT_TRUE(InOrder(log, {L"切り換えパターン数:0", L"切り換えパターンが見つからないため終了します",
                              L"WM_DESTROY", L"アプリケーション初期化失敗"}));
}

TEST_F(SwitchScenario, InitFailingEndsTheProgram)
{
    // ATI named, but its library is not installed beside Switch.
    Scenario::WriteIni(scenario::ShortOptions());
    Scenario::SetProvider(L"ATI Technologies Inc.");
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"Graphics Provider ATI", L"WM_CREATE", L"Init error", L"WM_DESTROY",
                              L"アプリケーション初期化失敗"}));
    EXPECT_EQ(Scenario::CountLine(log, L"WM_PAINT"), 0);
}

TEST_F(SwitchScenario, ForbiddenWindowAtStartEndsAtOnce)
{
    HWND forbidden = ::CreateWindowExW(0, L"STATIC", L"Panelhop Forbidden Program", WS_POPUP, 0, 0, 1, 1,
                                       nullptr, nullptr, nullptr, nullptr);
    Scenario::WriteIni(TestModeIni() + L"[WindowName]\r\n00=Panelhop Forbidden Program\r\n");
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    ::DestroyWindow(forbidden);
    const auto log = Scenario::Log();
    EXPECT_EQ(log, (std::vector<std::wstring>{kStart, L"Class= Window=Panelhop Forbidden Program",
                                              L"切り換え禁止アプリケーションが存在しています", kEnd}));
}

TEST_F(SwitchScenario, ForbiddenWindowAtApplyTimeRefusesTheSwitch)
{
    Scenario::WriteIni(TestModeIni() + L"[WindowName]\r\n00=Panelhop Forbidden Program\r\n");
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    HWND forbidden = ::CreateWindowExW(0, L"STATIC", L"Panelhop Forbidden Program", WS_POPUP, 0, 0, 1, 1,
                                       nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    ::DestroyWindow(forbidden);
    const auto log = Scenario::Log();
    EXPECT_TRUE(
        InOrder(log, {L"WM_TIMER_PUSH", L"ディスプレイ切り換え", L"ディスプレイの切り換えを中止します",
                      L"切り換え処理完了", L"WM_TIMER_END", kEnd}));
    EXPECT_EQ(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

TEST_F(SwitchScenario, DefaultIntervalsRunTheWholeCycle)
{
    Scenario::WriteIni(L"[Option]\r\nDebugPrint=1\r\nTestMode=1\r\n" +
                       scenario::TestDisplays({kLcd, kDsub}, kSingle, 0));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    s.Push();
    EXPECT_EQ(s.WaitExit(60000), kExitCodeOk);
    EXPECT_TRUE(InOrder(Scenario::Log(), {L"アイコン切り換え(1)選択", L"WM_TIMER_PUSH", L"切り換え処理完了",
                                          L"WM_DISPLAYCHANGE", L"WM_TIMER_END", kEnd}));
}

// --- the exclusion protocol with Qorrin ---------------------------------------------------------

TEST_F(SwitchScenario, IdleQorrinIsClosedAndTheOverlayComes)
{
    for (const wchar_t* onClose : {L"--on-close=obey", L"--on-close=delay:1500", L"--on-close=abandon"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(onClose)));
        Scenario run;
        Scenario::WriteIni(TestModeIni());
        testing_support::ReadyProgram qorrin;
        ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", std::wstring(L"--conflict ") + onClose));
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
        EXPECT_FALSE(qorrin.Process().Running());
        const auto log = Scenario::Log();
        EXPECT_TRUE(InOrder(log, {kStart, L"排他関係にあるexeファイルの起動を確認しました。",
                                  L"排他関係にあるexeファイルを終了させます。",
                                  L"排他関係にあるexeファイルへWM_CLOSEを送信します。",
                                  L"排他制御のMutexの解放を待ちます。", L"排他制御のMutexを取得しました。",
                                  L"WM_CREATE", L"WM_PAINT", L"WM_TIMER_PUSH", kEnd}));
    }
}

TEST_F(SwitchScenario, QorrinWithoutItsWindowKeepsRunning)
{
    Scenario::WriteIni(TestModeIni());
    testing_support::ReadyProgram qorrin;
    ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", L"--conflict --no-window"));
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_TRUE(qorrin.Process().Running());
    const auto log = Scenario::Log();
    EXPECT_EQ(log.back(), L"排他関係にあるexeファイルのウィンドウを発見できなかった為終了します");
    EXPECT_EQ(Scenario::CountLine(log, L"WM_CREATE"), 0);
}

TEST_F(SwitchScenario, QorrinHoldingOnForTenSecondsMakesSwitchGiveUp)
{
    Scenario::WriteIni(TestModeIni());
    testing_support::ReadyProgram qorrin;
    ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", L"--conflict --on-close=ignore"));
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitExit(30000), kExitCodeOk);
    EXPECT_TRUE(qorrin.Process().Running());
    const auto log = Scenario::Log();
    EXPECT_TRUE(
        InOrder(log, {L"排他制御のMutexの解放を待ちます。", L"Mutex待ちをタイムアウトしたため終了します。"}));
    EXPECT_EQ(Scenario::CountLine(log, L"WM_CREATE"), 0);
}

// A name taken by an object of another kind makes the mutex creation fail.
TEST_F(SwitchScenario, MutexesThatCannotBeCreatedEndTheStartUp)
{
    const struct
    {
        const wchar_t* qorrinArgs;
        const wchar_t* blocked;
        const wchar_t* line;
    } cases[] = {
        {nullptr, L"Tovari Panelhop Confilict Manager",
         L"排他関係を管理するMutexの作成に失敗しました。ErrorCode:6"},
        {L"--conflict", L"Tovari Panelhop Processing Manager",
         L"中断不可能を管理するMutexの作成に失敗しました。ErrorCode:6"},
        {L"--conflict --processing", L"Tovari Panelhop Closing Manager",
         L"接続中通知Mutexの作成に失敗しました。ErrorCode:6"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.blocked)));
        Scenario run;
        Scenario::WriteIni(TestModeIni());
        HANDLE blocker = ::CreateEventW(nullptr, TRUE, FALSE, c.blocked);
        testing_support::ReadyProgram qorrin;
        if (c.qorrinArgs != nullptr)
        {
            ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", c.qorrinArgs));
        }
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
        ::CloseHandle(blocker);
        const auto log = Scenario::Log();
        EXPECT_EQ(Scenario::CountLine(log, c.line), 1);
        EXPECT_EQ(Scenario::CountLine(log, L"WM_CREATE"), 0);
        EXPECT_EQ(Scenario::CountLine(log, L"----アプリケーション終了----"), 0);
    }
}

// --- information mode ------------------------------------------------------------------------

HWND WaitInfoDialog()
{
    return testing_support::WaitForWindow(nullptr, L"ディスプレイの切り換え", 10000);
}

TEST_F(SwitchScenario, BusyQorrinGetsTheInformationDialogClosedByAClick)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Info=30000\r\n"));
    testing_support::ReadyProgram qorrin;
    ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", L"--conflict --processing"));
    ASSERT_TRUE(s.Start());
    HWND dialog = WaitInfoDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(dialog) != FALSE; }, 5000));
    testing_support::PumpFor(300);
    wchar_t text[256] = {};
    ::GetDlgItemTextW(dialog, 1100, text, 256);
    EXPECT_STREQ(
        text,
        L"インテル® ワイヤレス・ディスプレイに接続中です。\n接続完了後に再度、FnとF3キーを押してください。");
    scenario::Screenshot(L"dialog-information");
    EXPECT_FALSE(::IsWindowVisible(s.WaitOverlay()));
    s.Push(); // only logged

    RECT ok = {};
    ::GetWindowRect(::GetDlgItem(dialog, IDOK), &ok);
    ASSERT_TRUE(scenario::Click((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2));
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_TRUE(qorrin.Process().Running()); // a busy Qorrin is never asked to close
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"排他関係にあるexeファイルの起動を確認しました。",
                              L"Wireless Display接続中の為Infomationダイアログを表示します。", L"WM_CREATE",
                              L"MESSAGE_PUSH_BUTTON", L"Dialog Message of IDD_ONCONNECT", L"WM_TIMER_END",
                              L"WM_DESTROY", kEnd}));
    EXPECT_EQ(Scenario::CountLine(log, L"ボタン押下(順送り)"), 0);
    EXPECT_EQ(Scenario::CountLine(log, L"WM_PAINT"), 0);
    EXPECT_EQ(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

TEST_F(SwitchScenario, DisconnectingDialogTakesEnterThroughTheDialogManager)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Info=0\r\n")); // no time-out: only OK ends it
    testing_support::ReadyProgram qorrin;
    ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", L"--conflict --processing --closing"));
    ASSERT_TRUE(s.Start());
    HWND dialog = WaitInfoDialog();
    ASSERT_NE(dialog, nullptr);
    testing_support::PumpFor(300);
    wchar_t text[256] = {};
    ::GetDlgItemTextW(dialog, 1100, text, 256);
    EXPECT_STREQ(
        text,
        L"インテル® ワイヤレス・ディスプレイを切断中です。\n切断完了後に再度、FnとF3キーを押してください。");
    ::PostMessageW(s.WaitOverlay(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1366, 768));
    ASSERT_TRUE(s.WaitLogLine(L"ダイアログ表示中の為、DISPLAYCHANGE時の処理を中止します"));
    ::SetForegroundWindow(dialog);
    scenario::PressKey(VK_RETURN);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(
        InOrder(log, {L"Wireless Display切断中の為Infomationダイアログを表示します。", L"WM_DISPLAYCHANGE",
                      L"Dialog Message of IDD_ONCONNECT", L"WM_TIMER_END", kEnd}));
}

TEST_F(SwitchScenario, InformationDialogGoesAfterItsTime)
{
    const struct
    {
        const wchar_t* qorrin;
        const wchar_t* mode;
        const wchar_t* text;
    } kinds[] = {
        {L"--conflict --processing", L"Wireless Display接続中の為Infomationダイアログを表示します。",
         L"インテル® ワイヤレス・ディスプレイに接続中です。\n接続完了後に再度、FnとF3キーを押してください。"},
        {L"--conflict --processing --closing",
         L"Wireless Display切断中の為Infomationダイアログを表示します。",
         L"インテル® ワイヤレス・ディスプレイを切断中です。\n切断完了後に再度、FnとF3キーを押してください。"},
    };
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(k.qorrin)));
        Scenario run;
        Scenario::WriteIni(TestModeIni(L"TimerInterval_Info=800\r\n"));
        testing_support::ReadyProgram qorrin;
        ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", k.qorrin));
        ASSERT_TRUE(run.Start());
        HWND dialog = WaitInfoDialog();
        ASSERT_NE(dialog, nullptr);
        std::wstring text(256, L'\0');
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                text.resize(::GetDlgItemTextW(dialog, 1100, &text[0], 256));
                return text == k.text;
            },
            5000));
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
        EXPECT_FALSE(::IsWindow(dialog));
        const auto log = Scenario::Log();
        EXPECT_TRUE(InOrder(log, {k.mode, L"WM_CREATE", L"WM_TIMER_END", L"WM_DESTROY", kEnd}));
        EXPECT_EQ(Scenario::CountLine(log, L"Dialog Message of IDD_ONCONNECT"), 0);
    }
}

int CountInfoDialogs()
{
    int count = 0;
    ::EnumWindows(
        [](HWND window, LPARAM param)
        {
            wchar_t title[64] = {};
            ::GetWindowTextW(window, title, 64);
            *reinterpret_cast<int*>(param) += std::wstring(title) == L"ディスプレイの切り換え" ? 1 : 0;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_F(SwitchScenario, ASecondInformationRequestKeepsTheOneDialog)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Info=0\r\n")); // only OK ends it
    testing_support::ReadyProgram qorrin;
    ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", L"--conflict --processing --closing"));
    ASSERT_TRUE(s.Start());
    HWND dialog = WaitInfoDialog();
    ASSERT_NE(dialog, nullptr);
    ::PostMessageW(s.WaitOverlay(), WM_APP + 4, 2, 0); // MESSAGE_SHOW_INFORMATION, disconnecting
    testing_support::PumpFor(500);
    EXPECT_EQ(CountInfoDialogs(), 1);
    EXPECT_TRUE(::IsWindow(dialog));
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_EQ(CountInfoDialogs(), 0);
}

// --- the follow-up against the real virtual desktop -------------------------------------------

// The libraries a running process has loaded, by file name in lower case.
std::vector<std::wstring> LoadedModules(DWORD processId)
{
    std::vector<std::wstring> names;
    const UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = snapshot ? ::Module32FirstW(snapshot.get(), &entry) : FALSE; more;
         more = ::Module32NextW(snapshot.get(), &entry))
    {
        std::wstring name = entry.szModule;
        std::transform(name.begin(), name.end(), name.begin(), ::towlower);
        names.push_back(name);
    }
    return names;
}

bool HasModule(DWORD processId, const wchar_t* name)
{
    const std::vector<std::wstring> modules = LoadedModules(processId);
    return std::find(modules.begin(), modules.end(), name) != modules.end();
}

TEST_F(SwitchScenario, GdiplusLoadsOnlyForTheResolutionText)
{
    // Pattern icons at 100 % come from the resources' own pixels; the text needs GDI+.
    const struct
    {
        const char* what;
        int config;
        bool text;
    } cases[] = {
        {"LCD alone: pattern icons only", kSingle, false},
        {"LCD + D-SUB clone: resolution icons and their text", kClone, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=3000\r\n", {kLcd, kDsub}, c.config, 0, 1));
        ASSERT_TRUE(s.Start()); // ends the run before
        ASSERT_NE(s.WaitShown(), nullptr);
        const DWORD id = s.ProcessId();
        ASSERT_TRUE(HasModule(id, L"user32.dll"));
        // The rows paint one after the other.
        EXPECT_EQ(c.text, WaitUntil([&] { return HasModule(id, L"gdiplus.dll"); }, c.text ? 10000 : 500));
    }
}

TEST_F(SwitchScenario, LcdAloneGetsTheHighestResolution)
{
    scenario::DesktopModeGuard restore;
    // From the extended LCD + D-SUB (icon 3), two presses reach the LCD alone (icon 0).
    Scenario::WriteIni(TestModeIni(L"", {kLcd, kDsub}, 1, 0, 1));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    s.Push(2);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"アイコン切り換え(0)選択", L"WM_TIMER_PUSH", L"WM_DISPLAYCHANGE",
                              L"最大解像度に切り換え[LCDシングル]", L"WM_TIMER_END"}));
    // The highest mode the desktop offers.
    DWORD widest = 0;
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    for (DWORD i = 0; ::EnumDisplaySettingsW(nullptr, i, &mode); ++i)
    {
        widest = std::max<DWORD>(widest, mode.dmPelsWidth);
    }
    EXPECT_EQ(scenario::CurrentMode().dmPelsWidth, widest);
}

TEST_F(SwitchScenario, ResolutionIconsJoinTheCycleWhileADsubCloneIsActive)
{
    // Clone LCD + D-SUB active: five patterns and up to six resolution icons of the desktop's modes.
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=3000\r\n", {kLcd, kDsub}, kClone, 0, 1));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    testing_support::PumpFor(300); // the rows paint one after the other
    scenario::Screenshot(L"overlay-resolutions");
    auto log = Scenario::Log();
    ASSERT_EQ(Scenario::CountLine(log, L"解像度アイコンの数:6"), 1);
    // The highest mode is resolution icon 0 (icon 5); the cycle is 11 icons long.
    std::wstring highest;
    for (const std::wstring& line : log)
    {
        if (line.rfind(L"解像度アイコン描画(00):", 0) == 0)
        {
            highest = line.substr(line.find(L':') + 1);
        }
    }
    ASSERT_FALSE(highest.empty());
    s.Push(14); // 2 -> 3 ... 10, 0, 1 ... 5
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    log = Scenario::Log();
    const auto selected = scenario::Selected(log);
    ASSERT_EQ(selected.size(), 14u);
    EXPECT_EQ(selected[7], L"アイコン切り換え(10)選択");
    EXPECT_EQ(selected[8], L"アイコン切り換え(0)選択");
    EXPECT_EQ(selected[13], L"アイコン切り換え(5)選択");
    const DEVMODEW now = scenario::CurrentMode();
    EXPECT_EQ(std::to_wstring(now.dmPelsWidth) + L" x " + std::to_wstring(now.dmPelsHeight), highest);
}

// --- what the real program puts on the screen ---------------------------------------------------

constexpr COLORREF kMidBlue = RGB(125, 172, 205);
constexpr COLORREF kPaleBlue = RGB(227, 241, 250);

// The screen rectangle of an overlay icon.
RECT IconOnScreen(HWND overlay, int index, int patternCount)
{
    const POINT centre = scenario::IconCentre(overlay, index, patternCount);
    return {centre.x - 40, centre.y - 40, centre.x + 40, centre.y + 40};
}

// The pixels of an 80 x 80 bitmap of Switch.exe, top-down; empty when it cannot be read.
std::vector<COLORREF> IconPicture(HMODULE program, int id)
{
    std::vector<COLORREF> pixels;
    HBITMAP bitmap = static_cast<HBITMAP>(
        ::LoadImageW(program, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap == nullptr)
    {
        return pixels;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 80;
    info.bmiHeader.biHeight = -80;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> bgra(80 * 80);
    HDC dc = ::GetDC(nullptr);
    const int rows = ::GetDIBits(dc, bitmap, 0, 80, bgra.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(bitmap);
    if (rows == 80)
    {
        for (DWORD p : bgra)
        {
            pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    }
    return pixels;
}

// Pixels of the icon on the screen that differ from the picture; its key-coloured pixels show the
// white panel.
int PictureMismatches(const testing_support::Screenshot& shot, const RECT& icon,
                      const std::vector<COLORREF>& picture)
{
    if (picture.size() != 80 * 80)
    {
        return -1;
    }
    int mismatches = 0;
    for (int y = 0; y < 80; ++y)
    {
        for (int x = 0; x < 80; ++x)
        {
            COLORREF want = picture[y * 80 + x];
            if (GetRValue(want) == 255 && GetGValue(want) <= 2 && GetBValue(want) == 255)
            {
                want = RGB(255, 255, 255);
            }
            mismatches += shot.Pixel(icon.left + x, icon.top + y) == want ? 0 : 1;
        }
    }
    return mismatches;
}

// Waits until icon `index` of the overlay shows bitmap `id` of the program: the pixels that still
// differ at the end, 0 once it does.
int WaitForIconPicture(HWND overlay, HMODULE program, int index, int patternCount, int id)
{
    int mismatches = -1;
    WaitUntil(
        [&]
        {
            mismatches =
                PictureMismatches(testing_support::Screenshot::Capture(),
                                  IconOnScreen(overlay, index, patternCount), IconPicture(program, id));
            return mismatches == 0;
        },
        5000);
    return mismatches;
}

// The picture each pattern icon got in the latest paint, by its "切り換えパターンアイコン描画" line.
std::vector<int> PaintedPictures(const std::vector<std::wstring>& log, int patternCount)
{
    std::vector<int> ids(patternCount, 0);
    for (const std::wstring& line : log)
    {
        int index = -1;
        int id = 0;
        if (swscanf(line.c_str(), L"切り換えパターンアイコン描画(%d):%d", &index, &id) == 2 && index >= 0 &&
            index < patternCount)
        {
            ids[index] = id;
        }
    }
    return ids;
}

// Three displays through the Windows back-end in test mode: after the nine patterns the three over
// every display, on the screen with their own pictures, extended over all highlighted as the active
// one; a whole round of presses and one more lands on the same picture on all, which is applied
// (test mode: nothing changes).
TEST_F(SwitchScenario, TestModeCyclesThroughTheArrangementsOverThreeDisplays)
{
    constexpr int kExtendAll = 4;
    constexpr int kPatterns = 12;
    Scenario::WriteIni(TestModeIni(L"DisplayConfigApi=2\r\nShowDlg=0\r\nTimerInterval_Push=20000\r\n"
                                   L"TimerInterval_MouseMove=20000\r\n",
                                   {kLcd, kHdmi, kDsub}, kExtendAll, 0));
    Scenario::SetProvider(kAmd);
    ASSERT_TRUE(s.Start());
    HWND overlay = s.WaitShown();
    ASSERT_NE(overlay, nullptr);
    const HMODULE program =
        ::LoadLibraryExW((s.Folder() + L"Switch.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    const auto shows = [&](int index, int id)
    { return WaitForIconPicture(overlay, program, index, kPatterns, id); };
    EXPECT_EQ(shows(9, IDB_EXTEND_ALL_ON), 0);
    EXPECT_EQ(shows(10, IDB_CLONE_ALL_OFF), 0);
    EXPECT_EQ(shows(11, IDB_EXTERNAL_ONLY_OFF), 0);
    scenario::Screenshot(L"overlay-three-displays");
    s.Push();
    EXPECT_EQ(shows(9, IDB_EXTEND_ALL_OFF), 0);
    EXPECT_EQ(shows(10, IDB_CLONE_ALL_ON), 0);
    s.Push();
    EXPECT_EQ(shows(11, IDB_EXTERNAL_ONLY_ON), 0);
    ::FreeLibrary(program);
    s.Push(11); // 11 -> 0 1 ... 9 10
    ASSERT_TRUE(
        WaitUntil([] { return Scenario::CountLine(Scenario::Log(), L"ボタン押下(順送り)") == 13; }, 10000));
    const POINT centre = scenario::IconCentre(overlay, 10, kPatterns);
    ASSERT_TRUE(scenario::Click(centre.x, centre.y)); // the highlighted one: applied
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);

    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(
        log, {kStart, kWindowsLine, L"WM_CREATE", L"PatternIndex=9 Config=4 Disp0=0 Disp1=3 Resource=171",
              L"PatternIndex=10 Config=5 Disp0=0 Disp1=3 Resource=165",
              L"PatternIndex=11 Config=6 Disp0=1 Disp1=3 Resource=186", L"切り換えパターン数:12",
              L"アクティブなパターンのインデックス:9", L"WM_PAINT", L"切り換えパターンアイコン描画(09):172",
              L"切り換えパターンアイコン描画(10):165", L"切り換えパターンアイコン描画(11):186"}));
    std::vector<std::wstring> expected;
    for (int i = 1; i <= 13; ++i)
    {
        expected.push_back(L"アイコン切り換え(" + std::to_wstring((9 + i) % kPatterns) + L")選択");
    }
    expected.push_back(L"アイコン切り換え(10)選択"); // the click
    EXPECT_EQ(expected, scenario::Selected(log));
    EXPECT_TRUE(InOrder(log, {L"アイコン切り換え(10)非選択", L"アイコン切り換え(10)選択", L"WM_TIMER_PUSH",
                              L"ディスプレイ切り換え", L"切り換え処理完了", L"WM_DISPLAYCHANGE",
                              L"WM_TIMER_END", kEnd}));
    EXPECT_NE(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

TEST_F(SwitchScenario, APressRepaintsBothIconsWithTheirNewPictures)
{
    Scenario::WriteIni(TestModeIni(L"TimerInterval_Push=20000\r\nTimerInterval_MouseMove=20000\r\n"));
    ASSERT_TRUE(s.Start());
    HWND overlay = s.WaitShown();
    ASSERT_NE(overlay, nullptr);
    const HMODULE program =
        ::LoadLibraryExW((s.Folder() + L"Switch.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    const auto shows = [&](int index, int id) { return WaitForIconPicture(overlay, program, index, 5, id); };

    // A paint logs its icons one after the other, after its "WM_PAINT" line: read them once all are in.
    std::vector<int> before;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            before = PaintedPictures(Scenario::Log(), 5);
            return std::count(before.begin(), before.end(), 0) == 0;
        },
        10000));
    EXPECT_EQ(shows(0, before[0]), 0);
    EXPECT_EQ(shows(1, before[1]), 0);
    s.Push(); // the highlight moves from icon 0 to icon 1
    ASSERT_TRUE(WaitUntil([] { return Scenario::CountLine(Scenario::Log(), L"WM_PAINT") >= 2; }, 10000));
    std::vector<int> after;
    WaitUntil(
        [&]
        {
            after = PaintedPictures(Scenario::Log(), 5);
            return after[0] != before[0] && after[1] != before[1];
        },
        10000);
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(shows(0, after[0]), 0);
    EXPECT_EQ(shows(1, after[1]), 0);
    scenario::Screenshot(L"overlay-after-press");
    ::FreeLibrary(program);
}

TEST_F(SwitchScenario, HighlightStartsOnTheCurrentResolutionIcon)
{
    // Clone LCD + D-SUB: five patterns (the clone, icon 2, is active) and six resolution icons.
    const std::wstring ini = TestModeIni(L"TimerInterval_Push=20000\r\nTimerInterval_MouseMove=20000\r\n",
                                         {kLcd, kDsub}, kClone, 0, 1);
    DWORD width = 0;
    DWORD height = 0;
    {
        Scenario first; // only to learn the second resolution icon; ended unapplied
        Scenario::WriteIni(ini);
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                for (const std::wstring& line : Scenario::Log())
                {
                    if (swscanf(line.c_str(), L"解像度アイコン描画(01):%lu x %lu", &width, &height) == 2)
                    {
                        return true;
                    }
                }
                return false;
            },
            10000));
    }
    DEVMODEW mode = scenario::CurrentMode();
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    ASSERT_EQ(::ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_UPDATEREGISTRY, nullptr),
              DISP_CHANGE_SUCCESSFUL);
    testing_support::PumpFor(1000); // Wine's desktop settles after a resize

    Scenario run;
    ASSERT_TRUE(run.Start());
    HWND overlay = run.WaitShown();
    ASSERT_NE(overlay, nullptr);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"解像度アイコンの数:6", L"アクティブなパターンのインデックス:6"}));
    // The selected resolution icon is solid blue, the others pale inside their frame.
    const RECT selected = IconOnScreen(overlay, 6, 5);
    const RECT other = IconOnScreen(overlay, 5, 5);
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const auto shot = testing_support::Screenshot::Capture();
            return shot.Pixel(selected.left + 5, selected.top + 76) == kMidBlue &&
                   shot.Pixel(other.left + 5, other.top + 76) == kPaleBlue;
        },
        5000));
    // The active clone keeps its picture without highlight.
    EXPECT_EQ(PaintedPictures(Scenario::Log(), 5)[2], IDB_CLONE_LCD_DSUB_OFF);
}

TEST_F(SwitchScenario, DsubCloneWithoutDdcUsesTheFallBacks)
{
    const struct
    {
        std::wstring settings;
        std::vector<std::wstring> lines;
        DWORD width, height;
    } cases[] = {
        {L"", {L"解像度1024 x 768に切り換え[DDC非対応D-SUB+クローン]"}, 1024, 768},
        {L"ResolutionWhileNoneDDC1=1280.0720\r\n",
         {L"解像度1280 x 720に切り換え[DDC非対応D-SUB+クローン]"},
         1280,
         720},
        // The second fall-back comes from the settings: restoring the desktop from Wine's 800 x 600
        // brings its wineserver down, so the built-in 800 x 600 is not exercised here.
        {L"ResolutionWhileNoneDDC1=1001.0701\r\nResolutionWhileNoneDDC2=1280.0720\r\n",
         {L"解像度1001 x 701に切り換え[DDC非対応D-SUB+クローン]",
          L"解像度1001 x 701に切り換え失敗[DDC非対応D-SUB+クローン]"},
         1280,
         720},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.settings));
        Scenario run;
        // LCD alone active; presses to the clone LCD + D-SUB (icon 2).
        Scenario::WriteIni(TestModeIni(L"FixedCloneMode=1\r\n" + c.settings));
        ASSERT_TRUE(run.Start());
        ASSERT_NE(run.WaitShown(), nullptr);
        run.Push(2);
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
        std::vector<std::wstring> expected = {L"アイコン切り換え(2)選択", L"WM_DISPLAYCHANGE"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back(L"WM_TIMER_END");
        EXPECT_TRUE(InOrder(Scenario::Log(), expected));
        EXPECT_EQ(scenario::CurrentMode().dmPelsWidth, c.width);
        EXPECT_EQ(scenario::CurrentMode().dmPelsHeight, c.height);
    }
}

TEST_F(SwitchScenario, LeavingTheWirelessDisplayClosesTheWirelessApplication)
{
    const std::vector<std::wstring> giveUp = {L"Wireless Displayの切断結果:1。",
                                              L"Wireless Displayの切断をリトライします",
                                              L"1回目のWireless Displayの切断結果:1。",
                                              L"Wireless Displayの切断をリトライします",
                                              L"2回目のWireless Displayの切断結果:1。",
                                              L"3回目のWireless Displayの切断結果:1。",
                                              L"4回目のWireless Displayの切断結果:1。",
                                              L"リトライ回数が閾値を超えたため、終了します",
                                              L"WM_TIMER_END"};
    const struct
    {
        const wchar_t* widiApp;
        std::vector<std::wstring> lines;
        bool appEnds;
    } cases[] = {
        {L"--app 1", {L"Wireless Displayの切断結果:0。", L"WM_TIMER_END"}, true},
        {L"--app 1 --disabled 1 --passes 100", giveUp, false}, // stays busy: four retries, then give up
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.widiApp)));
        Scenario run;
        run.UseVendor(scenario::Vendor::Intel);
        Notebook nb;
        nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("WIDI"));
        nb.SetActive(Arrangement::Clone, "LCD", "WIDI");
        nb.Save(run.NotebookFile());
        // Leaving HDMI involves it too; the audio hint would wait for the user.
        Scenario::WriteIni(scenario::ShortOptions(L"WiDiSupport=1\r\nShowDlg=0\r\n"));
        testing_support::ReadyProgram widiApp;
        ASSERT_TRUE(widiApp.Start(L"WiDiApp.exe", c.widiApp, L" --ready "));
        ASSERT_TRUE(run.Start());
        ASSERT_NE(run.WaitShown(), nullptr);
        run.Push(3); // clone (2) -> 3 4 0: the LCD alone leaves the wireless display
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
        std::vector<std::wstring> expected = {L"アイコン切り換え(0)選択", L"WM_DISPLAYCHANGE",
                                              L"Intel Wireless Displayの起動確認を行います。"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        const auto log = Scenario::Log();
        EXPECT_TRUE(InOrder(log, expected));
        EXPECT_EQ(Scenario::CountLine(log, L"5回目のWireless Displayの切断結果:1。"), 0);
        EXPECT_EQ(widiApp.Process().Wait(5000) != STILL_ACTIVE, c.appEnds);
    }
}

// --- the audio hint and LastSwitch -------------------------------------------------------------

HWND WaitAudioHint()
{
    HWND found = nullptr;
    WaitUntil(
        [&]
        {
            found = ::FindWindowW(nullptr, L"ディスプレイの切り換え");
            return found != nullptr && ::GetDlgItem(found, 1000) != nullptr;
        },
        15000);
    return found;
}

TEST_F(SwitchScenario, AudioHintAfterAnHdmiSwitchCanBeTurnedOff)
{
    // LCD + HDMI, LCD alone active: one press picks HDMI alone.
    Scenario::WriteIni(TestModeIni(L"ShowDlg=1\r\n", {kLcd, kHdmi}));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    s.Push();
    HWND dialog = WaitAudioHint();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(s.WaitOverlay(100), nullptr); // the overlay has gone by now
    testing_support::PumpFor(300);
    scenario::Screenshot(L"dialog-audio-hint");

    ::SetForegroundWindow(dialog);
    scenario::PressKey(VK_ESCAPE);
    testing_support::PumpFor(500);
    EXPECT_TRUE(::IsWindow(dialog)); // Esc does nothing

    RECT box = {};
    ::GetWindowRect(::GetDlgItem(dialog, 1000), &box);
    ASSERT_TRUE(scenario::Click(box.left + 6, (box.top + box.bottom) / 2));
    ASSERT_TRUE(WaitUntil(
        [&] { return ::SendMessageW(::GetDlgItem(dialog, 1000), BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000));
    RECT ok = {};
    ::GetWindowRect(::GetDlgItem(dialog, IDOK), &ok);
    ASSERT_TRUE(scenario::Click((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2));
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_EQ(Scenario::ReadIniValue(L"ShowDlg"), L"0");
    EXPECT_NE(Scenario::ReadIniValue(L"LastSwitch"), L"0");
    EXPECT_EQ(Scenario::Log().back(), kEnd);
}

TEST_F(SwitchScenario, AudioHintClosedWithTheBoxClearKeepsShowing)
{
    Scenario::WriteIni(TestModeIni(L"ShowDlg=1\r\n", {kLcd, kHdmi}));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    s.Push();
    HWND dialog = WaitAudioHint();
    ASSERT_NE(dialog, nullptr);
    // The overlay has gone: a second start finds no window to forward its press to.
    EXPECT_EQ(s.StartSecond(), kExitCodeOk);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_EQ(Scenario::CountLine(Scenario::Log(), L"MESSAGE_PUSH_BUTTON"), 1);
    EXPECT_EQ(Scenario::ReadIniValue(L"ShowDlg"), L"1");
}

TEST_F(SwitchScenario, NoAudioHintWhenItWasTurnedOffOrNoHdmiWasInvolved)
{
    for (const std::wstring& ini :
         {TestModeIni(L"ShowDlg=0\r\n", {kLcd, kHdmi}), TestModeIni(L"", {kLcd, kDsub})})
    {
        Scenario run;
        Scenario::WriteIni(ini);
        ASSERT_TRUE(run.Start());
        ASSERT_NE(run.WaitShown(), nullptr);
        run.Push();
        EXPECT_EQ(run.WaitExit(), kExitCodeOk); // would hang on the modal dialog otherwise
        EXPECT_NE(Scenario::ReadIniValue(L"LastSwitch"), L"0");
    }
}
} // namespace
