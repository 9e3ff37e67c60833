// The overlay's keys on the real Switch.exe under Wine, pressed through SendInput: Esc closes it
// without a switch, Enter applies at once, Right and Left move the highlight with wrap-around
// (over the resolution row too). The keys are system-wide hot keys held only while the overlay is
// up: a key another program holds is left to it, and every way out lets them go again.
#include "tests/app/Scenario.h"

#include "standins/notebook/Notebook.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using scenario::InOrder;
using scenario::Scenario;
using testing_support::WaitUntil;

using namespace scenario::codes;

const wchar_t kAllKeysTaken[] = L"キー受付開始:4個";
const wchar_t kKeysReleased[] = L"キー受付終了";

constexpr UINT kKeys[] = {VK_ESCAPE, VK_RETURN, VK_RIGHT, VK_LEFT};

// Neither the time-out nor mouse movement applies anything: only a key or a click ends the choice.
// Lines of extra come first and so take the place of these.
std::wstring KeysOnlyIni(std::vector<int> kinds = {kLcd, kDsub}, int config = kSingle, int first = 0,
                         int second = 0, const std::wstring& extra = L"")
{
    return scenario::ShortOptions(extra + L"TestMode=1\r\nLastSwitch=0\r\nTimerInterval_Push=0\r\n"
                                          L"TimerInterval_MouseMove=0\r\n") +
           scenario::TestDisplays(kinds, config, first, second);
}

// A window of this test that holds hot keys, as another program of the session would, and counts
// the presses it gets.
class KeyHolder
{
public:
    KeyHolder()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PanelhopTestKeyHolder";
        ::RegisterClassW(&windowClass); // fails harmlessly when an earlier holder registered it
        m_Window = ::CreateWindowExW(0, windowClass.lpszClassName, L"key holder", WS_POPUP, 0, 0, 0, 0,
                                     nullptr, nullptr, windowClass.hInstance, nullptr);
        s_Presses = 0;
    }
    ~KeyHolder()
    {
        for (int id = 1; id <= m_Taken; ++id)
        {
            ::UnregisterHotKey(m_Window, id);
        }
        ::DestroyWindow(m_Window);
    }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;

    bool Take(UINT key)
    {
        if (::RegisterHotKey(m_Window, m_Taken + 1, 0, key) == FALSE)
        {
            return false;
        }
        ++m_Taken;
        return true;
    }
    static int Presses() { return s_Presses; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_HOTKEY)
        {
            ++s_Presses;
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_Window = nullptr;
    int m_Taken = 0;
    static int s_Presses;
};
int KeyHolder::s_Presses = 0;

// Each of the four keys can be registered by this test now (and is given back at once).
bool AllKeysFree()
{
    KeyHolder probe;
    for (UINT key : kKeys)
    {
        if (!probe.Take(key))
        {
            return false;
        }
    }
    return true;
}

// LCD + D-SUB on the NVIDIA stand-in, the LCD alone active: the journal shows every driver call.
std::wstring SaveNotebook(const Scenario& run)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT"));
    nb.SetActive(Arrangement::Single, "LCD");
    nb.Save(run.NotebookFile());
    ClearJournal(run.NotebookFile());
    return run.NotebookFile();
}

int CountCalls(const std::vector<std::string>& journal, const std::string& function)
{
    return static_cast<int>(std::count_if(journal.begin(), journal.end(),
                                          [&](const std::string& line)
                                          { return line.rfind(function + " ", 0) == 0; }));
}

class SwitchKeys : public ::testing::Test
{
protected:
    void SetUp() override { Scenario::SetProvider(L"NVIDIA"); }
    // Up, painted and holding its keys.
    HWND StartAndWaitForKeys(const wchar_t* keysLine = kAllKeysTaken)
    {
        if (!s.Start())
        {
            return nullptr;
        }
        HWND overlay = s.WaitShown();
        return overlay != nullptr && s.WaitLogLine(keysLine) ? overlay : nullptr;
    }
    // Presses a key and waits for the line it makes in the log.
    ::testing::AssertionResult Press(WORD key, const std::wstring& line)
    {
        const int before = Scenario::CountLine(Scenario::Log(), line);
        scenario::PressKey(key);
        if (WaitUntil([&] { return Scenario::CountLine(Scenario::Log(), line) > before; }, 10000))
        {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no " << testing_support::Utf8(line) << " after key " << key;
    }

    scenario::DesktopModeGuard m_Restore;
    Scenario s;
};

TEST_F(SwitchKeys, EscClosesTheOverlayWithoutAnythingApplied)
{
    // A vendor behind its stand-in: its journal shows that the driver is not asked to switch. The
    // highlight is moved to D-SUB alone first, so that the time-out would have had work to do.
    s.UseVendor(scenario::Vendor::Nvidia);
    const std::wstring notebook = SaveNotebook(s);
    Scenario::WriteIni(scenario::ShortOptions(L"LastSwitch=0\r\nShowDlg=1\r\nTimerInterval_Push=20000\r\n"
                                              L"TimerInterval_MouseMove=20000\r\n"));
    ASSERT_NE(StartAndWaitForKeys(), nullptr);
    ASSERT_TRUE(Press(VK_RIGHT, L"アイコン切り換え(1)選択"));
    scenario::PressKey(VK_ESCAPE);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);

    const auto log = Scenario::Log();
    // The keys are taken once the first frame is painted, not on its way.
    EXPECT_TRUE(InOrder(log, {kStart, L"WM_CREATE", L"WM_PAINT", kAllKeysTaken, L"右矢印キー押下(順送り)",
                              L"WM_HOTKEY", L"Escキー押下(取り消し)", kKeysReleased, L"WM_TIMER_END",
                              L"WM_DESTROY", L"WndProc 終了", kEnd}));
    for (const wchar_t* line :
         {L"WM_TIMER_PUSH", L"ディスプレイ切り換え", L"切り換え処理完了", L"WM_TIMER_SWITCH"})
    {
        EXPECT_EQ(Scenario::CountLine(log, line), 0) << testing_support::Utf8(line);
    }
    EXPECT_EQ(CountCalls(ReadJournal(notebook), "NvAPI_SetView"), 0);
    Notebook after;
    ASSERT_TRUE(after.Load(notebook));
    EXPECT_EQ(after.Active(), Arrangement::Single);
    EXPECT_EQ(after.ActiveFirst(), "LCD");
    EXPECT_EQ(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

TEST_F(SwitchKeys, EscAfterMovingToHdmiGivesNoSoundHint)
{
    // LCD + HDMI, the HDMI alone highlighted: applying it would offer the sound hint, which would
    // keep the program from ending.
    Scenario::WriteIni(KeysOnlyIni({kLcd, kHdmi}, kSingle, 0, 0, L"ShowDlg=1\r\n"));
    ASSERT_NE(StartAndWaitForKeys(), nullptr);
    ASSERT_TRUE(Press(VK_RIGHT, L"アイコン切り換え(1)選択"));
    scenario::PressKey(VK_ESCAPE);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    EXPECT_TRUE(InOrder(Scenario::Log(), {L"Escキー押下(取り消し)", L"WM_DESTROY", L"WndProc 終了", kEnd}));
    EXPECT_EQ(Scenario::ReadIniValue(L"LastSwitch"), L"0");
    EXPECT_EQ(Scenario::ReadIniValue(L"ShowDlg"), L"1");
}

TEST_F(SwitchKeys, EnterAppliesTheHighlightedPatternAtOnce)
{
    // Neither the time-out nor the mouse can apply anything here: only the key does.
    s.UseVendor(scenario::Vendor::Nvidia);
    const std::wstring notebook = SaveNotebook(s);
    Scenario::WriteIni(scenario::ShortOptions(L"LastSwitch=0\r\nTimerInterval_Push=0\r\n"
                                              L"TimerInterval_MouseMove=0\r\n"));
    ASSERT_NE(StartAndWaitForKeys(), nullptr);
    ASSERT_TRUE(Press(VK_RIGHT, L"アイコン切り換え(1)選択")); // D-SUB alone
    scenario::PressKey(VK_RETURN);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);

    const auto log = Scenario::Log();
    EXPECT_TRUE(
        InOrder(log, {L"Enterキー押下(決定)", kKeysReleased, L"ディスプレイ切り換え", L"切り換え処理完了",
                      L"WM_TIMER_SWITCH", L"WM_DISPLAYCHANGE", L"WM_TIMER_END", L"WM_DESTROY", kEnd}));
    EXPECT_EQ(Scenario::CountLine(log, L"WM_TIMER_PUSH"), 0);
    EXPECT_EQ(CountCalls(ReadJournal(notebook), "NvAPI_SetView"), 1);
    Notebook after;
    ASSERT_TRUE(after.Load(notebook));
    EXPECT_EQ(after.Active(), Arrangement::Single);
    EXPECT_EQ(after.ActiveFirst(), "CRT");
    EXPECT_NE(Scenario::ReadIniValue(L"LastSwitch"), L"0");
}

TEST_F(SwitchKeys, RightAndLeftMoveTheHighlightWithWrapAround)
{
    // Five patterns, the LCD alone (0) highlighted.
    Scenario::WriteIni(KeysOnlyIni());
    ASSERT_NE(StartAndWaitForKeys(), nullptr);
    const struct
    {
        WORD key;
        int highlighted;
    } steps[] = {{VK_LEFT, 4}, {VK_RIGHT, 0}, {VK_RIGHT, 1}, {VK_LEFT, 0}, {VK_LEFT, 4}, {VK_LEFT, 3}};
    for (const auto& step : steps)
    {
        ASSERT_TRUE(Press(step.key, L"アイコン切り換え(" + std::to_wstring(step.highlighted) + L")選択"));
    }
    scenario::PressKey(VK_RETURN);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);

    const auto log = Scenario::Log();
    EXPECT_EQ(scenario::Selected(log),
              (std::vector<std::wstring>{L"アイコン切り換え(4)選択", L"アイコン切り換え(0)選択",
                                         L"アイコン切り換え(1)選択", L"アイコン切り換え(0)選択",
                                         L"アイコン切り換え(4)選択", L"アイコン切り換え(3)選択"}));
    EXPECT_EQ(Scenario::CountLine(log, L"左矢印キー押下(逆送り)"), 4);
    EXPECT_EQ(Scenario::CountLine(log, L"右矢印キー押下(順送り)"), 2);
    // The key moves as a press does: the press's own line is not written for it.
    EXPECT_EQ(Scenario::CountLine(log, L"ボタン押下(順送り)"), 0);
}

TEST_F(SwitchKeys, TheResolutionRowIsPartOfTheOrder)
{
    // Clone LCD + D-SUB active: five patterns and six resolution icons (5 to 10). Right runs over
    // the resolution row to the first pattern, Left from there reaches the last resolution icon,
    // and a hot-key press still goes on from where a key left it.
    Scenario::WriteIni(KeysOnlyIni({kLcd, kDsub}, kClone, 0, 1, L"TimerInterval_Resolution=0\r\n"));
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    ASSERT_TRUE(s.WaitLogLine(kAllKeysTaken));
    const auto start = Scenario::Log();
    ASSERT_EQ(Scenario::CountLine(start, L"解像度アイコンの数:6"), 1);
    int first = -1;
    for (const std::wstring& line : start)
    {
        swscanf(line.c_str(), L"アクティブなパターンのインデックス:%d", &first);
    }
    ASSERT_GE(first, 0);

    for (int index = first + 1; index <= 10; ++index)
    {
        ASSERT_TRUE(Press(VK_RIGHT, L"アイコン切り換え(" + std::to_wstring(index) + L")選択"));
    }
    ASSERT_TRUE(Press(VK_RIGHT, L"アイコン切り換え(0)選択"));
    ASSERT_TRUE(Press(VK_LEFT, L"アイコン切り換え(10)選択"));
    ASSERT_TRUE(Press(VK_LEFT, L"アイコン切り換え(9)選択"));
    s.Push();
    ASSERT_TRUE(s.WaitLogLine(L"ボタン押下(順送り)"));
    ASSERT_TRUE(Press(VK_ESCAPE, L"Escキー押下(取り消し)"));
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto selected = scenario::Selected(Scenario::Log());
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.back(), L"アイコン切り換え(10)選択");
}

TEST_F(SwitchKeys, AKeyAnotherProgramHoldsIsLeftToItAndTheOthersWork)
{
    KeyHolder holder;
    ASSERT_TRUE(holder.Take(VK_LEFT));
    Scenario::WriteIni(KeysOnlyIni());
    ASSERT_NE(StartAndWaitForKeys(L"キー受付開始:3個"), nullptr);
    EXPECT_EQ(Scenario::CountLine(Scenario::Log(), L"キー登録失敗(0x25) ErrorCode:1409"), 1); // in use

    scenario::PressKey(VK_LEFT);
    EXPECT_TRUE(WaitUntil([] { return KeyHolder::Presses() == 1; }, 10000)) << "the holder did not get Left";
    ASSERT_TRUE(Press(VK_RIGHT, L"アイコン切り換え(1)選択"));
    ASSERT_TRUE(Press(VK_RIGHT, L"アイコン切り換え(2)選択"));
    scenario::PressKey(VK_ESCAPE);
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_EQ(Scenario::CountLine(log, L"左矢印キー押下(逆送り)"), 0);
    EXPECT_EQ(scenario::Selected(log),
              (std::vector<std::wstring>{L"アイコン切り換え(1)選択", L"アイコン切り換え(2)選択"}));
}

TEST_F(SwitchKeys, EveryWayOutGivesTheKeysBack)
{
    // While the overlay is up the keys are Switch's; after each way out another program can take
    // them again, already while Switch is still busy with its follow-up or its end.
    enum class WayOut
    {
        TimeOut,
        Click,
        Esc,
        Enter,
        CloseFromOutside,
        ProjectionChooser,
    };
    const struct
    {
        WayOut way;
        const char* name;
        const wchar_t* options;
    } cases[] = {
        {WayOut::TimeOut, "time-out", L"TimerInterval_Push=4000\r\nTimerInterval_Switch=3000\r\n"},
        {WayOut::Click, "click", L"TimerInterval_Switch=3000\r\n"},
        {WayOut::Esc, "Esc", L""},
        {WayOut::Enter, "Enter", L"TimerInterval_Switch=3000\r\n"},
        {WayOut::CloseFromOutside, "WM_CLOSE from outside", L""},
        {WayOut::ProjectionChooser, "projection chooser", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scenario::DesktopModeGuard restore;
        Scenario run;
        Scenario::WriteIni(KeysOnlyIni({kLcd, kDsub}, kSingle, 0, 0, c.options));
        ASSERT_TRUE(run.Start());
        HWND overlay = run.WaitShown();
        ASSERT_NE(overlay, nullptr);
        ASSERT_TRUE(run.WaitLogLine(kAllKeysTaken));
        {
            KeyHolder held;
            EXPECT_FALSE(held.Take(VK_ESCAPE)) << "Switch does not hold Esc while the overlay is up";
        }
        testing_support::ReadyProgram chooser;
        switch (c.way)
        {
        case WayOut::TimeOut:
            break;
        case WayOut::Click:
        {
            const POINT icon = scenario::IconCentre(overlay, 0, 5);
            ASSERT_TRUE(scenario::Click(icon.x, icon.y));
            break;
        }
        case WayOut::Esc:
            scenario::PressKey(VK_ESCAPE);
            break;
        case WayOut::Enter:
            scenario::PressKey(VK_RETURN);
            break;
        case WayOut::CloseFromOutside:
            ::PostMessageW(overlay, WM_CLOSE, 0, 0);
            break;
        case WayOut::ProjectionChooser:
            ASSERT_TRUE(chooser.Start(L"ProjectionChooser.exe", L""));
            break;
        }
        EXPECT_TRUE(run.WaitLogLine(kKeysReleased));
        EXPECT_TRUE(WaitUntil(AllKeysFree, 10000)) << "the keys did not come free";
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
        EXPECT_TRUE(AllKeysFree()) << "after the end";
    }
}

TEST_F(SwitchKeys, InformationModeTakesNoKeys)
{
    // Qorrin busy connecting: only the information dialog shows, and it has its own keyboard
    // handling. The overlay never shows, so its keys stay free.
    Scenario::WriteIni(KeysOnlyIni({kLcd, kDsub}, kSingle, 0, 0, L"TimerInterval_Info=1500\r\n"));
    testing_support::ReadyProgram qorrin;
    ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", L"--conflict --processing"));
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            HWND dialog = testing_support::FindWindowOfProcess(s.ProcessId(), L"#32770");
            return dialog != nullptr && ::IsWindowVisible(dialog);
        },
        10000))
        << "no information dialog";
    testing_support::PumpFor(300);
    EXPECT_TRUE(AllKeysFree());
    EXPECT_EQ(s.WaitExit(), kExitCodeOk);
    const auto log = Scenario::Log();
    EXPECT_TRUE(InOrder(log, {L"Wireless Display接続中の為Infomationダイアログを表示します。", L"WM_CREATE",
                              L"WM_TIMER_END", kEnd}));
    EXPECT_EQ(Scenario::CountLine(log, kAllKeysTaken), 0);
    EXPECT_EQ(Scenario::CountLine(log, kKeysReleased), 0);
}
} // namespace
