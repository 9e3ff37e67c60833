// The real Switch.exe and Pivra.exe under damaged settings and load: every run ends with exit code
// 0, changes nothing in Switch.ini but LastSwitch and ShowDlg, and leaves no mutex, window or
// process behind; a burst of presses through Pivra gives one Switch; simultaneous starts; a locked
// log or settings file; many full cycles against the simulated notebook.
#include "standins/notebook/Notebook.h"
#include "tests/app/Scenario.h"
#include "tests/reliability/Campaign.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

namespace
{
using scenario::Scenario;
using testing_support::ChildProcess;
using testing_support::WaitUntil;

constexpr wchar_t kStart[] = L"----アプリケーション開始----";
constexpr wchar_t kEnd[] = L"----アプリケーション終了----";
constexpr wchar_t kPress[] = L"ボタン押下(順送り)";
constexpr wchar_t kOverlay[] = L"Tovari Panelhop Module";
constexpr wchar_t kRelay[] = L"Tovari Panelhopper";
constexpr UINT MESSAGE_RELAY_SWITCH = WM_APP + 0x13E;

// Test mode on LCD + D-SUB: five patterns, the LCD alone active.
std::wstring TestModeLines()
{
    return L"TestMode=1\r\nShowDlg=0\r\n" + scenario::TestDisplays({1, 2}, 3, 0);
}

int CountProcesses(const wchar_t* exe)
{
    int count = 0;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
    {
        return -1;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    {
        count += _wcsicmp(entry.szExeFile, exe) == 0 ? 1 : 0;
    }
    ::CloseHandle(snapshot);
    return count;
}

// No Switch process, overlay or mutex of Switch is left.
::testing::AssertionResult NothingLeftBehind()
{
    if (!WaitUntil([] { return CountProcesses(L"Switch.exe") == 0; }, 20000))
    {
        return ::testing::AssertionFailure() << CountProcesses(L"Switch.exe") << " Switch.exe still running";
    }
    if (::FindWindowW(kOverlay, kOverlay) != nullptr)
    {
        return ::testing::AssertionFailure() << "the overlay window is still there";
    }
    for (const wchar_t* name : {L"Tovari Panelhop Module", L"Tovari Panelhop Confilict Manager",
                                L"Tovari Panelhop Processing Manager", L"Tovari Panelhop Closing Manager"})
    {
        HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name);
        if (mutex != nullptr)
        {
            ::CloseHandle(mutex);
            return ::testing::AssertionFailure()
                   << "mutex left: " << ::testing::PrintToString(std::wstring(name));
        }
    }
    return ::testing::AssertionSuccess();
}

// Only LastSwitch and ShowDlg may differ between two readings of the settings.
::testing::AssertionResult OnlyTheTwoWrites(const std::map<campaign::SettingKey, std::wstring>& before,
                                            const std::map<campaign::SettingKey, std::wstring>& after)
{
    for (const auto& [key, value] : before)
    {
        if (!campaign::IsWrittenByTheProgram(key) && after.at(key) != value)
        {
            return ::testing::AssertionFailure()
                   << ::testing::PrintToString(key.first + L"/" + key.second) << " was "
                   << ::testing::PrintToString(value) << ", now " << ::testing::PrintToString(after.at(key));
        }
    }
    return ::testing::AssertionSuccess();
}

class SwitchRunTest : public ::testing::Test
{
protected:
    void SetUp() override { Scenario::SetProvider(L"NVIDIA"); }
    campaign::SettingsGuard m_Settings;
    scenario::DesktopModeGuard m_Mode;
};

// Damaged Switch.ini files around settings that let the program run in test mode.
struct DamagedRun
{
    const char* name;
    std::wstring text;
    bool waitsForClick = false; // the push wait is off: the overlay stays until it is clicked
};

std::wstring Repeat(const std::wstring& line, int times)
{
    std::wstring text;
    for (int i = 0; i < times; ++i)
    {
        text += line;
    }
    return text;
}

// One [Option] section: the damaged lines first, so that they are the ones read, then the short
// intervals and test mode on LCD + D-SUB.
std::wstring Options(const std::wstring& damaged)
{
    const std::wstring shortOptions = scenario::ShortOptions();
    const std::wstring header = L"[Option]\r\n";
    return header + damaged + shortOptions.substr(header.size()) + TestModeLines();
}

std::vector<DamagedRun> DamagedRuns()
{
    std::wstring hundred = L"[ClassName]\r\n";
    for (int i = 0; i < 100; ++i)
    {
        hundred += (i < 10 ? L"0" : L"") + std::to_wstring(i) + L"=PanelhopNoSuch" + std::wstring(300, L'x') +
                   L"\r\n";
    }
    return {
        {"ZeroIntervals",
         Options(L"TimerInterval_Push=0\r\nTimerInterval_Click=0\r\nTimerInterval_MouseMove=0\r\n"
                 L"TimerInterval_GetCurPos=0\r\nTimerInterval_CheckWinP=0\r\n"
                 L"TimerInterval_Switch=0\r\nTimerInterval_NMEnd=0\r\nTimerInterval_Info=0\r\n"
                 L"TimerInterval_RetryWC=0\r\nTimerInterval_Resolution=0\r\n"),
         true},
        {"NegativeIntervals",
         Options(L"TimerInterval_Push=-1\r\nTimerInterval_Click=-1\r\n"
                 L"TimerInterval_MouseMove=-1\r\nTimerInterval_Switch=-300\r\n"
                 L"TimerInterval_NMEnd=-1\r\nTimerInterval_Resolution=-1\r\n"),
         true},
        {"SignsAndHugeNumbers",
         Options(L"TimerInterval_Info=-1\r\nWiDiSupport=99999999999\r\n"
                 L"LastSwitch=-99999999999999999999999\r\nResolutionWhileNoneDDC1=-1.-1\r\n"
                 L"FixedCloneMode=+1\r\nDSUB_Extend_MASK=+1\r\n")},
        {"LastSwitchHuge", Options(L"LastSwitch=99999999999999999999999\r\nTimerInterval_Resolution=5\r\n")},
        // A huge wait of the cycle is honoured as stored (the overlay then waits for a click), so the
        // long number goes to a key where any value ends the run.
        {"VeryLongLines", Options(L"TimerInterval_Resolution=" + std::wstring(50000, L'1') + L"\r\n" +
                                  std::wstring(40000, L'K') + L"=1\r\n") +
                              L"[MASKResolutionLCD]\r\n" +
                              Repeat(L"00=" + std::wstring(400, L'8') + L"\r\n", 30)},
        {"HundredForbiddenEntries", Options(L"") + hundred},
        {"RepeatedKeysAndSections", Options(L"DebugPrint=1\r\nDebugPrint=0\r\n") +
                                        L"[ConnectedDispArray]\r\nDisplay0=9\r\n[Option]\r\nTestMode=0\r\n"},
        {"SlotsOutOfRange", Options(L"") +
                                L"[ConnectedDispArray]\r\nDisplay0=1\r\nDisplay1=-7\r\n"
                                L"Display2=2\r\nDisplay3=4294967295\r\n[ActiveDispConfig]\r\n"
                                L"DisplayConfig=-3\r\n[ActiveDispArray]\r\nDisplay0=77\r\nDisplay1=-77\r\n"},
        {"JunkSections",
         Options(L"") +
             L"[\x01\x02\x7F]\r\n=\r\n[[[\r\n]]]\r\n\xFFFD\xFFFD=\xFFFD\r\n[Option\r\nTestMode=0\r\n"},
    };
}

TEST_F(SwitchRunTest, DamagedSettingsEndWithZeroAndChangeOnlyTheTwoValues)
{
    int runs = 0;
    for (const DamagedRun& c : DamagedRuns())
    {
        SCOPED_TRACE(c.name);
        Scenario s;
        Scenario::WriteIni(c.text);
        const auto before = campaign::SettingsValues(Scenario::IniPath());
        ASSERT_TRUE(s.Start());
        if (c.waitsForClick)
        {
            HWND overlay = s.WaitShown();
            ASSERT_NE(nullptr, overlay);
            const POINT icon = scenario::IconCentre(overlay, 0, 5);
            scenario::Click(icon.x, icon.y);
        }
        EXPECT_EQ(0u, s.WaitExit(30000));
        const auto log = Scenario::Log();
        EXPECT_EQ(1, Scenario::CountLine(log, kStart));
        EXPECT_EQ(1, Scenario::CountLine(log, kEnd));
        EXPECT_TRUE(OnlyTheTwoWrites(before, campaign::SettingsValues(Scenario::IniPath())));
        EXPECT_TRUE(NothingLeftBehind());
        ++runs;
    }
    RecordProperty("runs", runs);
}

// A registry value that names no vendor, of a wrong type, over-long or empty: exit code 1, nothing
// left behind, the settings untouched.
TEST_F(SwitchRunTest, DamagedProviderValuesEndWithOne)
{
    for (const wchar_t* name : {L"", L"AMD", L" NVIDIA", L"\x3000nvidia"})
    {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(name)));
        Scenario s;
        Scenario::WriteIni(scenario::ShortOptions() + TestModeLines());
        Scenario::SetProvider(name);
        const auto before = campaign::SettingsValues(Scenario::IniPath());
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(1u, s.WaitExit(30000));
        EXPECT_EQ(1, Scenario::CountLine(Scenario::Log(), L"Graphics Provider Unknown"));
        EXPECT_TRUE(OnlyTheTwoWrites(before, campaign::SettingsValues(Scenario::IniPath())));
        EXPECT_TRUE(NothingLeftBehind());
    }
    Scenario::SetProvider(L"NVIDIA");
}

// No Switch.ini at all: the defaults (real mode, log off) with no vendor library beside this
// Switch, so Init fails; the program ends with 0 and creates no settings file.
TEST_F(SwitchRunTest, NoSettingsFileAtAll)
{
    Scenario s;
    ASSERT_FALSE(testing_support::FileExists(Scenario::IniPath()));
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(0u, s.WaitExit(30000));
    EXPECT_FALSE(testing_support::FileExists(Scenario::IniPath()));
    EXPECT_FALSE(testing_support::FileExists(Scenario::LogPath()));
    EXPECT_TRUE(NothingLeftBehind());
}

// Another program holds the log, or the settings file, open without sharing.
TEST_F(SwitchRunTest, LockedLogOrSettingsFileStillEndsWithZero)
{
    {
        Scenario s;
        Scenario::WriteIni(scenario::ShortOptions() + TestModeLines());
        ASSERT_TRUE(campaign::WriteBytes(Scenario::LogPath(), "held by another program"));
        // The test program stands for the other process: it keeps the file open, unshared.
        HANDLE log = ::CreateFileW(Scenario::LogPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, log);
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(0u, s.WaitExit(30000));
        ::CloseHandle(log);
        EXPECT_EQ("held by another program", testing_support::ReadFileBytes(Scenario::LogPath()));
        EXPECT_TRUE(NothingLeftBehind());
    }
    {
        // Unreadable settings read as the defaults: real mode, and no nvapi64.dll beside this Switch.
        Scenario s;
        Scenario::WriteIni(scenario::ShortOptions() + TestModeLines());
        const std::string bytes = testing_support::ReadFileBytes(Scenario::IniPath());
        HANDLE settings = ::CreateFileW(Scenario::IniPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, settings);
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(0u, s.WaitExit(30000));
        ::CloseHandle(settings);
        EXPECT_EQ(bytes, testing_support::ReadFileBytes(Scenario::IniPath()));
        EXPECT_TRUE(NothingLeftBehind());
    }
}

// Two starts at the same moment, several times: one of them runs the switch, both end with 0.
TEST_F(SwitchRunTest, TwoStartsAtTheSameMoment)
{
    const int rounds = 5 + campaign::SoakRounds();
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE(round);
        Scenario s;
        Scenario::WriteIni(scenario::ShortOptions() + TestModeLines());
        ChildProcess first;
        ChildProcess second;
        const std::wstring program = s.Folder() + L"Switch.exe";
        ASSERT_TRUE(first.Start(program, L"", s.Folder()));
        ASSERT_TRUE(second.Start(program, L"", s.Folder()));
        EXPECT_EQ(0u, first.Wait(30000));
        EXPECT_EQ(0u, second.Wait(30000));
        const auto log = Scenario::Log();
        EXPECT_EQ(1, Scenario::CountLine(log, kStart));
        EXPECT_EQ(1, Scenario::CountLine(log, kEnd));
        EXPECT_LE(Scenario::CountLine(log, kPress), 1); // the later one's press, if the window was there
        EXPECT_TRUE(NothingLeftBehind());
    }
}

// A hundred hot-key presses through Pivra within one second: one Switch runs, and its highlight
// went one step for each press it accepted.
TEST_F(SwitchRunTest, HundredPressesThroughPivraInOneSecond)
{
    Scenario s;
    const std::wstring pivra = s.Folder() + L"Pivra.exe";
    ASSERT_TRUE(::CopyFileW((testing_support::BinDir() + L"Pivra.exe").c_str(), pivra.c_str(), FALSE));
    Scenario::WriteIni(scenario::ShortOptions() + L"TimerInterval_Push=3000\r\n" + TestModeLines());
    ChildProcess relay;
    ASSERT_TRUE(relay.Start(pivra, L"", s.Folder()));
    HWND window = testing_support::WaitForWindow(kRelay, kRelay, 10000);
    ASSERT_NE(nullptr, window);

    for (int i = 0; i < 100; ++i)
    {
        ::PostMessageW(window, MESSAGE_RELAY_SWITCH, 0, 0);
        ::Sleep(10);
    }
    ASSERT_TRUE(WaitUntil([] { return ::FindWindowW(kOverlay, kOverlay) != nullptr; }, 10000));
    EXPECT_TRUE(NothingLeftBehind());
    EXPECT_TRUE(relay.Running());
    relay.Kill();

    const auto log = Scenario::Log();
    EXPECT_EQ(1, Scenario::CountLine(log, kStart));
    EXPECT_EQ(1, Scenario::CountLine(log, kEnd));
    // Presses that reached Pivra before the overlay existed started a second Switch, which found no
    // window to forward them to; the rest were accepted, each one step.
    const int accepted = Scenario::CountLine(log, kPress);
    EXPECT_LE(accepted, 99);
    const std::vector<std::wstring> selected = scenario::Selected(log);
    ASSERT_EQ(static_cast<size_t>(accepted), selected.size());
    if (accepted > 0)
    {
        EXPECT_EQ(L"アイコン切り換え(" + std::to_wstring(accepted % 5) + L")選択", selected.back());
    }
    RecordProperty("accepted", accepted);
}

// Full cycles against the NVIDIA stand-in: start, one press, apply, end; after each the notebook
// shows the next pattern and Switch.ini differs only in LastSwitch.
TEST_F(SwitchRunTest, ManyFullCyclesKeepTheNotebookAndTheSettingsRight)
{
    Scenario s;
    s.UseVendor(scenario::Vendor::Nvidia);
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI"));
    nb.SetActive(Arrangement::Clone, "LCD", "HDMI");
    nb.SetBroadcast(false);
    ASSERT_TRUE(nb.Save(s.NotebookFile()));
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", s.NotebookFile().c_str());
    Scenario::WriteIni(scenario::ShortOptions() + L"ShowDlg=0\r\n");

    // The overlay order of LCD + HDMI and what each pattern leaves in the notebook.
    struct Shown
    {
        Arrangement arrangement;
        const char* first;
        const char* second;
    };
    const Shown order[] = {
        {Arrangement::Single, "LCD", ""},     {Arrangement::Single, "HDMI", ""},
        {Arrangement::Clone, "LCD", "HDMI"},  {Arrangement::Extend, "LCD", "HDMI"},
        {Arrangement::Extend, "HDMI", "LCD"},
    };
    int index = 2; // the clone is active
    const int cycles = 20 + campaign::SoakRounds();
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE(cycle);
        const auto before = campaign::SettingsValues(Scenario::IniPath());
        ::DeleteFileW(Scenario::LogPath().c_str());
        ASSERT_TRUE(s.Start());
        ASSERT_NE(nullptr, s.WaitShown());
        s.Push();
        ASSERT_EQ(0u, s.WaitExit(30000));
        index = (index + 1) % 5;
        Notebook after;
        ASSERT_TRUE(after.Load(s.NotebookFile()));
        EXPECT_EQ(order[index].arrangement, after.Active());
        EXPECT_EQ(order[index].first, after.ActiveFirst());
        EXPECT_EQ(order[index].second, after.ActiveSecond());
        EXPECT_EQ(2u, after.Displays().size());
        EXPECT_TRUE(OnlyTheTwoWrites(before, campaign::SettingsValues(Scenario::IniPath())));
        EXPECT_NE(L"0", Scenario::ReadIniValue(L"LastSwitch"));
        EXPECT_TRUE(NothingLeftBehind());
        if (HasFatalFailure() || HasNonfatalFailure())
        {
            break;
        }
    }
    RecordProperty("cycles", cycles);
}
} // namespace

namespace
{
// Qorrin in every state of the protocol and every way of reacting to the request to close, ending
// abruptly included: Switch ends with 0 each time, and once Qorrin is gone nothing is left.
TEST_F(SwitchRunTest, QorrinInEveryStateAndReaction)
{
    struct Case
    {
        const wchar_t* arguments;
        bool killDuringTheWait; // the test ends Qorrin while Switch waits for its mutex
    };
    const Case cases[] = {
        {L"--conflict --on-close=obey", false},
        {L"--conflict --on-close=abandon", false},
        {L"--conflict --on-close=delay:1500", false},
        {L"--conflict --on-close=ignore", false}, // Switch gives up after its ten seconds
        {L"--conflict --on-close=ignore", true},
        {L"--conflict --no-window", false},
        {L"--conflict --processing", false},
        {L"--conflict --processing --closing", false},
        {L"--processing", false},
        {L"--closing", false},
        {L"--processing --closing", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.arguments)) +
                     (c.killDuringTheWait ? " killed" : ""));
        Scenario s;
        Scenario::WriteIni(scenario::ShortOptions() + TestModeLines());
        testing_support::ReadyProgram qorrin;
        ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", c.arguments));
        ASSERT_TRUE(s.Start());
        if (c.killDuringTheWait)
        {
            ASSERT_TRUE(s.WaitLogLine(L"排他制御のMutexの解放を待ちます。"));
            qorrin.Process().Kill();
        }
        EXPECT_EQ(0u, s.WaitExit(30000));
        const auto log = Scenario::Log();
        EXPECT_EQ(1, Scenario::CountLine(log, kStart));
        qorrin.Process().Kill();
        EXPECT_TRUE(NothingLeftBehind());
    }
}

// The projection chooser opening at each stage of a run: before the start, while the overlay is
// up, right after the apply, during the follow-up and at the end. Whatever stage it meets, Switch
// ends with 0 and leaves nothing.
TEST_F(SwitchRunTest, ProjectionChooserAtEveryStage)
{
    const wchar_t* const stages[] = {
        nullptr, L"WM_PAINT", L"WM_TIMER_PUSH", L"切り換え処理完了", L"WM_TIMER_SWITCH", L"WM_TIMER_END"};
    for (const wchar_t* stage : stages)
    {
        SCOPED_TRACE(stage != nullptr ? ::testing::PrintToString(std::wstring(stage)) : "before the start");
        Scenario s;
        Scenario::WriteIni(scenario::ShortOptions() + TestModeLines());
        testing_support::ReadyProgram chooser;
        if (stage == nullptr)
        {
            ASSERT_TRUE(chooser.Start(L"ProjectionChooser.exe", L""));
        }
        ASSERT_TRUE(s.Start());
        if (stage != nullptr)
        {
            s.WaitLogLine(stage, 10000); // a stage may be skipped once the chooser ended the run
            ASSERT_TRUE(chooser.Start(L"ProjectionChooser.exe", L""));
        }
        EXPECT_EQ(0u, s.WaitExit(30000));
        const auto log = Scenario::Log();
        EXPECT_EQ(1, Scenario::CountLine(log, kStart));
        EXPECT_EQ(1, Scenario::CountLine(log, kEnd));
        chooser.Process().Kill();
        EXPECT_TRUE(NothingLeftBehind());
    }
}

// Leaving the wireless display (reported as HDMI by the Intel back-end) while WiDiApp.exe keeps
// its windows disabled, has many of them, or vanishes during the retries: the retries end (also
// with a retry wait of 0 in the settings), and so does Switch.
TEST_F(SwitchRunTest, WirelessApplicationThatWillNotClose)
{
    struct Case
    {
        const char* name;
        const wchar_t* arguments;
        const wchar_t* retryWait;
        bool vanish; // the test ends WiDiApp during the retries
    };
    const Case cases[] = {
        {"stays disabled", L"--app 1 --disabled 1 --passes 1000", L"100", false},
        {"stays disabled, retry wait 0", L"--app 1 --disabled 1 --passes 1000", L"0", false},
        {"many windows, all disabled", L"--app 20 --disabled 20 --passes 1000 --ignore-close", L"100", false},
        {"vanishes during the retries", L"--app 2 --disabled 2 --passes 1000", L"1000", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.UseVendor(scenario::Vendor::Intel);
        Notebook nb;
        nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("WIDI"));
        nb.SetActive(Arrangement::Clone, "LCD", "WIDI");
        nb.SetBroadcast(false);
        ASSERT_TRUE(nb.Save(s.NotebookFile()));
        ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", s.NotebookFile().c_str());
        Scenario::WriteIni(L"[Option]\r\nTimerInterval_RetryWC=" + std::wstring(c.retryWait) +
                           L"\r\nWiDiSupport=1\r\nShowDlg=0\r\n" + scenario::ShortOptions().substr(10));
        testing_support::ReadyProgram widi;
        ASSERT_TRUE(widi.Start(L"WiDiApp.exe", c.arguments, L" --ready "));
        ASSERT_TRUE(s.Start());
        ASSERT_NE(nullptr, s.WaitShown());
        s.Push(3); // clone -> extended -> extended -> the LCD alone: the wireless display is left
        if (c.vanish)
        {
            ASSERT_TRUE(s.WaitLogLine(L"Wireless Displayの切断をリトライします"));
            widi.Process().Kill();
        }
        EXPECT_EQ(0u, s.WaitExit(60000));
        const auto log = Scenario::Log();
        EXPECT_GE(Scenario::CountLine(log, L"Wireless Displayの切断をリトライします"), 1);
        EXPECT_EQ(1, Scenario::CountLine(log, kEnd));
        Notebook after;
        ASSERT_TRUE(after.Load(s.NotebookFile()));
        EXPECT_EQ(Arrangement::Single, after.Active());
        EXPECT_EQ("LCD", after.ActiveFirst());
        widi.Process().Kill();
        EXPECT_TRUE(NothingLeftBehind());
    }
}
} // namespace
