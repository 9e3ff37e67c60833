// The closer against real WiDiApp.exe stand-in processes and their windows.
#include "switch/coexist/WirelessAppCloser.h"

#include "standins/widiapp/WiDiAppStandIn.h"
#include "switch/common/UniqueHandle.h"
#include "tests/coexist/TestSupport.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using coexist_test::LogTail;

namespace
{
constexpr DWORD kDeadlineMs = 20000;

// The text is taken by value, so the change is made in the function's own copy. CountRunning uses
// it to compare process names without regard to case.
std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// A text shorter than the prefix needs no length check: compare() looks at the characters there
// are and reports a difference. An empty prefix matches every text.
bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The + 1 keeps the last backslash, so a file name can be appended directly: "C:\t\tests.exe"
// gives "C:\t\". Start() and StartCopy() therefore expect WiDiApp.exe beside the test program.
std::wstring ProgramFolder()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Polls every 20 ms. The condition is tested before the clock, so one that already holds returns
// without sleeping, and one that comes true during the last sleep still counts as success.
bool WaitUntil(const std::function<bool()>& condition)
{
    const ULONGLONG deadline = ::GetTickCount64() + kDeadlineMs;
    while (!condition())
    {
        if (::GetTickCount64() > deadline)
        {
            return false;
        }
        ::Sleep(20);
    }
    return true;
}

// The stand-in's own windows of a process (Wine adds helper windows of its own to a GUI process).
std::vector<HWND> WindowsOf(DWORD processId)
{
    // A lambda can be passed as the EnumWindows callback if it captures nothing, so the search
    // travels through LPARAM. EnumWindows returns after the last callback, so the local object
    // outlives every use of the pointer.
    struct Search
    {
        DWORD processId;
        std::vector<HWND> windows;
    } search{processId, {}};
    ::EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL
        {
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t className[64] = {};
            ::GetClassNameW(window, className, 64);
            // Visibility is not looked at, so hidden windows are counted too;
            // HiddenAndToolWindowsAreLeftAlone relies on that for its totals.
            if (owner == s->processId && std::wcscmp(className, widiapp::kWindowClass) == 0)
            {
                s->windows.push_back(window);
            }
            // TRUE asks for the next window; FALSE would end the enumeration at the first one.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.windows;
}

// Gives 0 for a handle that no longer names a window, so ownership has to be asked while the
// window still exists.
DWORD OwnerOf(HWND window)
{
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    return owner;
}

// "Visible and Application Window\tSytle:%x\tExStyle:%x" -> the extended style written.
DWORD LoggedExStyle(const std::wstring& message)
{
    // The 9 is the length of "\tExStyle:", the tab included. "...\tExStyle:40000" gives 0x40000,
    // which is WS_EX_APPWINDOW. A message without the field gives 0, so a check for a style bit
    // fails on it.
    const size_t at = message.find(L"\tExStyle:");
    return at == std::wstring::npos ? 0 : std::wcstoul(message.c_str() + at + 9, nullptr, 16);
}

// The open handle lets a test wait for the process after it has ended. It also keeps Windows from
// giving the same process id to a new process, so comparisons with processId stay valid.
struct StandIn
{
    UniqueKernelHandle process;
    DWORD processId = 0;
};

// Terminates every stand-in it started when it goes, also when a test fails half-way.
class StandIns
{
public:
    ~StandIns() { EndAll(); }

    // Starts the program with the arguments and waits until its windows exist.
    const StandIn* Start(const std::wstring& program, const std::wstring& arguments)
    {
        const std::wstring eventName = L"Panelhop WiDiApp ready " + std::to_wstring(::GetCurrentProcessId()) +
                                       L" " + std::to_wstring(++m_Started);
        UniqueKernelHandle ready(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
        if (!ready)
        {
            return nullptr;
        }
        std::wstring commandLine = L"\"" + program + L"\" " + arguments + L" --ready \"" + eventName + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info))
        {
            return nullptr;
        }
        ::CloseHandle(info.hThread);
        auto standIn = std::make_unique<StandIn>();
        standIn->process.reset(info.hProcess);
        standIn->processId = info.dwProcessId;
        HANDLE waits[] = {ready.get(), info.hProcess};
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, kDeadlineMs);
        // Stored before the result is judged, so a process that started but did not become ready
        // is still terminated by EndAll().
        m_All.push_back(std::move(standIn));
        return woke == WAIT_OBJECT_0 ? m_All.back().get() : nullptr;
    }

    // TerminateProcess does not wait for the end, hence the wait after it. The entry stays in
    // m_All, so the caller's pointer remains valid; when EndAll() comes to it again, the
    // termination has no effect and the wait returns at once.
    void End(const StandIn* standIn)
    {
        ::TerminateProcess(standIn->process.get(), 0);
        ::WaitForSingleObject(standIn->process.get(), kDeadlineMs);
    }

    // Every pointer handed out by Start() is invalid after this. A second call, as from the
    // destructor after TearDown(), finds an empty list.
    void EndAll()
    {
        for (const auto& standIn : m_All)
        {
            End(standIn.get());
        }
        m_All.clear();
    }

private:
    std::vector<std::unique_ptr<StandIn>> m_All;
    int m_Started = 0;
};

class WirelessAppCloser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        coexist_test::EnableTestLog();
        // A left-over process would be found by the closer and spoil every count. A fatal failure
        // here keeps the test body from running, while TearDown() still runs.
        ASSERT_EQ(0, CountRunning(L"widiapp.exe")) << "a stand-in of an earlier run still runs";
        ASSERT_EQ(1, m_Closer.Init());
    }

    void TearDown() override
    {
        // The order matters: Windows does not delete the file of a running program, and
        // RemoveDirectoryW removes an empty folder only. So the processes end first, then the
        // copies go, then the folder.
        m_StandIns.EndAll();
        for (const std::wstring& copy : m_Copies)
        {
            ::DeleteFileW(copy.c_str());
        }
        ::RemoveDirectoryW(coexist_test::TempPath(L"copies").c_str());
    }

    // The caller passes the name in lower case, since only the name from the snapshot is
    // converted.
    static int CountRunning(const std::wstring& lowerName)
    {
        UniqueHandle<FileHandleTraits> snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        int count = 0;
        PROCESSENTRY32W entry = {};
        // Process32FirstW fails unless the size is set, and the count would then be 0 whatever is
        // running.
        entry.dwSize = sizeof(entry);
        for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
             more = ::Process32NextW(snapshot.get(), &entry))
        {
            count += Lower(entry.szExeFile) == lowerName ? 1 : 0;
        }
        return count;
    }

    const StandIn* Start(const std::wstring& arguments)
    {
        return m_StandIns.Start(ProgramFolder() + L"WiDiApp.exe", arguments);
    }

    // A copy of the stand-in under another file name.
    const StandIn* StartCopy(const std::wstring& fileName, const std::wstring& arguments)
    {
        const std::wstring folder = coexist_test::TempPath(L"copies");
        ::CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring copy = folder + L"\\" + fileName;
        // FALSE lets the copy replace a file that an earlier run left under the same name.
        if (!::CopyFileW((ProgramFolder() + L"WiDiApp.exe").c_str(), copy.c_str(), FALSE))
        {
            return nullptr;
        }
        // Noted before the start, so TearDown() deletes the copy also when the program does not
        // start.
        m_Copies.push_back(copy);
        return m_StandIns.Start(copy, arguments);
    }

    // Goes up to the capacity and not the window count, so empty slots are included and an index
    // in the result is the closer's slot number.
    std::vector<AppWindowEntry> Entries() const
    {
        std::vector<AppWindowEntry> entries;
        for (DWORD i = 0; i < m_Closer.GetWindowCapacity(); ++i)
        {
            entries.push_back(m_Closer.GetWindowEntry(i));
        }
        return entries;
    }

    // The slots follow the order in which windows are found, not the order of the starts, so a
    // test has to look up which slot is whose. Call it while the window exists: OwnerOf() gives 0
    // for a vanished one and the result would be -1.
    int SlotOf(const StandIn* standIn) const
    {
        const auto entries = Entries();
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].state != APPWND_EMPTY && OwnerOf(entries[i].hWnd) == standIn->processId)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    CWirelessAppCloser m_Closer;
    StandIns m_StandIns;
    std::vector<std::wstring> m_Copies;
};

// The process result is logged as 0 and the window search leaves no line at all, so without a
// matching process the collection stops before it looks at windows.
TEST_F(WirelessAppCloser, NoProcessEnumeratesNothing)
{
    LogTail log;
    EXPECT_EQ(0, m_Closer.CollectAppWindows());
    EXPECT_EQ(0u, m_Closer.GetWindowCount());
    EXPECT_EQ(1, log.Count(L"WiDiApp.exeのプロセス情報取得結果:0"));
    EXPECT_EQ(0, log.CountPrefix(L"終了対象ウィンドウ検索結果"));
    EXPECT_EQ(0, log.CountPrefix(L"Visible and Application Window"));
}

TEST_F(WirelessAppCloser, TwoProcessesAreClosedOnceEach)
{
    const StandIn* first = Start(L"--app 1");
    const StandIn* second = Start(L"--app 1");
    ASSERT_TRUE(first && second);

    LogTail collection;
    EXPECT_EQ(1, m_Closer.CollectAppWindows());
    EXPECT_EQ(2u, m_Closer.GetWindowCount());
    EXPECT_EQ(1, collection.Count(L"WiDiApp.exeのプロセス情報取得結果:1"));
    EXPECT_EQ(1, collection.Count(L"終了対象ウィンドウ検索結果:1"));
    // Compared as a set because either process may come first. Equality with both ids also shows
    // that neither process fills two slots.
    const std::set<DWORD> owners = {OwnerOf(m_Closer.GetWindowEntry(0).hWnd),
                                    OwnerOf(m_Closer.GetWindowEntry(1).hWnd)};
    EXPECT_EQ((std::set<DWORD>{first->processId, second->processId}), owners);
    for (const std::wstring& message : collection.Messages())
    {
        // The messages must match the log text as written, "Sytle" included.
        if (StartsWith(message, L"Visible and Application Window\t"))
        {
            EXPECT_NE(0u, LoggedExStyle(message) & WS_EX_APPWINDOW) << message;
        }
    }
    // Also proves that the loop above had lines to check; with none it would have passed without
    // testing anything.
    EXPECT_EQ(2, collection.CountPrefix(L"Visible and Application Window\tSytle:"));

    LogTail pass;
    EXPECT_EQ(CLOSE_DONE, m_Closer.CloseAppWindows());
    const auto messages = pass.Messages();
    // The complete log of one pass, in order. Each of the four slots logs its state; the two in
    // state 1 also log the WM_CLOSE, and the two empty ones in state 0 get nothing more.
    const std::vector<std::wstring> expected = {
        L"0番目のウィンドウ状態1", L"0番目のウィンドウにWM_CLOSEを送信します。",
        L"1番目のウィンドウ状態1", L"1番目のウィンドウにWM_CLOSEを送信します。",
        L"2番目のウィンドウ状態0", L"3番目のウィンドウ状態0",
    };
    EXPECT_EQ(expected, messages);
    EXPECT_EQ(APPWND_CLOSE_REQUESTED, m_Closer.GetWindowEntry(0).state);
    EXPECT_EQ(APPWND_CLOSE_REQUESTED, m_Closer.GetWindowEntry(1).state);
    // The stand-ins obeyed: their last window closed, so they ended.
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(first->process.get(), kDeadlineMs));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(second->process.get(), kDeadlineMs));

    // Windows asked to close are not looked at again.
    LogTail again;
    EXPECT_EQ(CLOSE_DONE, m_Closer.CloseAppWindows());
    const std::vector<std::wstring> states = {L"0番目のウィンドウ状態3", L"1番目のウィンドウ状態3",
                                              L"2番目のウィンドウ状態0", L"3番目のウィンドウ状態0"};
    EXPECT_EQ(states, again.Messages());
}

// The label becomes part of the test's name, so it has to be unique and made of letters and
// digits. The expected value is what FindAppProcesses() returns: 1 for a match, 0 for none.
struct NameCase
{
    const char* label;
    const wchar_t* fileName;
    int expected;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class WirelessAppCloserNames : public WirelessAppCloser, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(WirelessAppCloserNames, MatchesTheWholeNameInAnyCase)
{
    ASSERT_TRUE(StartCopy(GetParam().fileName, L"--app 1"));
    EXPECT_EQ(GetParam().expected, m_Closer.FindAppProcesses());
}

INSTANTIATE_TEST_SUITE_P(Names, WirelessAppCloserNames,
                         ::testing::Values(NameCase{"Capitals", L"WIDIAPP.EXE", 1},
                                           NameCase{"LowerCase", L"widiapp.exe", 1},
                                           NameCase{"LongerName", L"WiDiApp2.exe", 0},
                                           NameCase{"NameInside", L"MyWiDiApp.exe", 0}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// One process opens the given number of windows. With 10 windows 8 are collected, the capacity
// stays at 8 after a single growth, and the line about the full array appears.
struct CountCase
{
    const char* label;
    int windows;
    DWORD collected;
    DWORD capacity;
    int grown; // growth lines of the window array
    bool full;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.label;
}

class WirelessAppCloserCounts : public WirelessAppCloser, public ::testing::WithParamInterface<CountCase>
{
};

// Storing the fourth window already doubles the array: three windows leave the capacity at 4, four
// make it 8. At eight the array stays as it is and the remaining windows are not collected.
TEST_P(WirelessAppCloserCounts, WindowArrayGrowsToEight)
{
    const CountCase& c = GetParam();
    const StandIn* standIn = Start(L"--app " + std::to_wstring(c.windows));
    ASSERT_TRUE(standIn);

    LogTail log;
    EXPECT_EQ(1, m_Closer.CollectAppWindows());
    EXPECT_EQ(c.collected, m_Closer.GetWindowCount());
    EXPECT_EQ(c.capacity, m_Closer.GetWindowCapacity());
    // The text speaks of process ids, but the window array logs it as well. A single process gives
    // the id array no cause to grow, so the line counted here comes from the windows.
    EXPECT_EQ(c.grown, log.Count(L"プロセスID情報の格納領域を拡張:8"));
    EXPECT_EQ(c.grown, log.CountPrefix(L"格納領域の拡張に成功new addr:"));
    EXPECT_EQ(c.full ? 1 : 0, log.Count(L"ウィンドウ情報を最大まで格納:8"));
    EXPECT_EQ(static_cast<int>(c.collected), log.CountPrefix(L"Visible and Application Window"));

    // Growth kept what was stored before it: distinct windows of the stand-in in every filled slot.
    std::set<HWND> stored;
    for (DWORD i = 0; i < c.collected; ++i)
    {
        const AppWindowEntry entry = m_Closer.GetWindowEntry(i);
        EXPECT_EQ(APPWND_FOUND, entry.state);
        EXPECT_EQ(standIn->processId, OwnerOf(entry.hWnd));
        stored.insert(entry.hWnd);
    }
    // A window stored twice would make the set smaller than the number of filled slots.
    EXPECT_EQ(c.collected, stored.size());
    // With ten windows this index is 8, one past the last slot, and the closer is expected to
    // answer with an empty entry there too.
    EXPECT_EQ(APPWND_EMPTY, m_Closer.GetWindowEntry(c.collected).state);

    // Only the collected windows are closed.
    EXPECT_EQ(CLOSE_DONE, m_Closer.CloseAppWindows());
    // 10 windows less 8 collected leaves 2; in the other cases it is 0.
    const size_t left = static_cast<size_t>(c.windows) - c.collected;
    EXPECT_TRUE(WaitUntil([&] { return WindowsOf(standIn->processId).size() == left; }));
    for (HWND window : WindowsOf(standIn->processId))
    {
        EXPECT_EQ(0u, stored.count(window));
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, WirelessAppCloserCounts,
                         ::testing::Values(CountCase{"Three", 3, 3, 4, 0, false},
                                           CountCase{"FourthGrows", 4, 4, 8, 1, false},
                                           CountCase{"Five", 5, 5, 8, 1, false},
                                           CountCase{"EighthEnds", 10, 8, 8, 1, true}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.label; });

TEST_F(WirelessAppCloser, HiddenAndToolWindowsAreLeftAlone)
{
    const StandIn* standIn = Start(L"--app 1 --hidden 2 --tool 2");
    ASSERT_TRUE(standIn);
    // 1 + 2 + 2 windows. Without this check the test would also pass if the hidden and tool
    // windows had not been created.
    ASSERT_EQ(5u, WindowsOf(standIn->processId).size());

    EXPECT_EQ(1, m_Closer.CollectAppWindows());
    ASSERT_EQ(1u, m_Closer.GetWindowCount());
    const HWND app = m_Closer.GetWindowEntry(0).hWnd;
    EXPECT_NE(0, ::IsWindowVisible(app));
    EXPECT_NE(0, ::GetWindowLongW(app, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    EXPECT_EQ(CLOSE_DONE, m_Closer.CloseAppWindows());
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(app); }));
    const auto others = WindowsOf(standIn->processId);
    EXPECT_EQ(4u, others.size());
    // A timeout of 0 only asks for the state: the process still runs, because four of its windows
    // are still open.
    EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(standIn->process.get(), 0));
}

TEST_F(WirelessAppCloser, DisabledWindowIsTriedAgain)
{
    // The first window takes no input until two passes have been made.
    const StandIn* standIn = Start(L"--app 2 --disabled 1 --passes 2");
    ASSERT_TRUE(standIn);
    ASSERT_EQ(1, m_Closer.CollectAppWindows());
    ASSERT_EQ(2u, m_Closer.GetWindowCount());
    // Either window may be in slot 0. If slot 0 is enabled, busy becomes 1, and the assertion on
    // busyWindow then confirms that slot 1 really is the disabled one.
    const int busy = ::IsWindowEnabled(m_Closer.GetWindowEntry(0).hWnd) ? 1 : 0;
    const int other = 1 - busy;
    const HWND busyWindow = m_Closer.GetWindowEntry(busy).hWnd;
    ASSERT_FALSE(::IsWindowEnabled(busyWindow));
    const std::wstring busyText = std::to_wstring(busy) + L"番目のウィンドウ";
    const std::wstring otherText = std::to_wstring(other) + L"番目のウィンドウ";

    LogTail first;
    // One disabled window decides the result of the pass but does not stop it: the other window is
    // asked to close in the same pass, whichever slot it is in.
    EXPECT_EQ(CLOSE_DISABLED, m_Closer.CloseAppWindows());
    EXPECT_EQ(APPWND_DISABLED, m_Closer.GetWindowEntry(busy).state);
    EXPECT_EQ(APPWND_CLOSE_REQUESTED, m_Closer.GetWindowEntry(other).state);
    EXPECT_EQ(1, first.Count(busyText + L"は操作不可能です。"));
    EXPECT_EQ(1, first.Count(otherText + L"にWM_CLOSEを送信します。"));
    ASSERT_TRUE(::PostMessageW(busyWindow, widiapp::kMessagePassSeen, 0, 0));

    LogTail second;
    EXPECT_EQ(CLOSE_DISABLED, m_Closer.CloseAppWindows());
    EXPECT_EQ(1, second.Count(busyText + L"状態2"));
    EXPECT_EQ(1, second.Count(busyText + L"は操作不可能です。"));
    EXPECT_EQ(0, second.Count(otherText + L"にWM_CLOSEを送信します。"));
    ASSERT_TRUE(::PostMessageW(busyWindow, widiapp::kMessagePassSeen, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(busyWindow) != FALSE; }));

    LogTail third;
    EXPECT_EQ(CLOSE_DONE, m_Closer.CloseAppWindows());
    EXPECT_EQ(APPWND_CLOSE_REQUESTED, m_Closer.GetWindowEntry(busy).state);
    EXPECT_EQ(1, third.Count(busyText + L"にWM_CLOSEを送信します。"));
    EXPECT_EQ(0, third.Count(otherText + L"にWM_CLOSEを送信します。"));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(standIn->process.get(), kDeadlineMs));
}

TEST_F(WirelessAppCloser, VanishedWindowIsMarkedGone)
{
    const StandIn* vanishing = Start(L"--app 1");
    const StandIn* staying = Start(L"--app 1");
    ASSERT_TRUE(vanishing && staying);
    ASSERT_EQ(1, m_Closer.CollectAppWindows());
    // Both slots are looked up before the process ends, because the lookup needs a live window.
    const int gone = SlotOf(vanishing);
    const int kept = SlotOf(staying);
    ASSERT_TRUE(gone >= 0 && kept >= 0);
    const HWND goneWindow = m_Closer.GetWindowEntry(gone).hWnd;

    m_StandIns.End(vanishing);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(goneWindow); }));

    LogTail log;
    // A vanished window does not count against the pass: the result is still CLOSE_DONE, and the
    // remaining window is asked to close.
    EXPECT_EQ(CLOSE_DONE, m_Closer.CloseAppWindows());
    EXPECT_EQ(APPWND_GONE, m_Closer.GetWindowEntry(gone).state);
    EXPECT_EQ(APPWND_CLOSE_REQUESTED, m_Closer.GetWindowEntry(kept).state);
    EXPECT_EQ(1, log.Count(std::to_wstring(gone) + L"番目のウィンドウが存在しません。"));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(staying->process.get(), kDeadlineMs));
}

TEST_F(WirelessAppCloser, ThirtySecondProcessEndsTheScan)
{
    // One process more than the 32 the scan can hold, so the limit is really reached.
    for (int i = 0; i < 33; ++i)
    {
        ASSERT_TRUE(Start(L"--app 1")) << i;
    }
    LogTail log;
    EXPECT_EQ(1, m_Closer.CollectAppWindows());
    EXPECT_EQ(CWirelessAppCloser::kMaxProcesses, m_Closer.GetProcessCapacity());
    // Ids stored before each growth are kept: windows of more than the last four processes are found.
    EXPECT_EQ(CWirelessAppCloser::kMaxWindows, m_Closer.GetWindowCount());

    // The scan's own lines come before its result; the window array logs the same growth text later.
    const auto messages = log.Messages();
    // The messages are cut at the scan's result line, so the growth of the window array, logged
    // with the same text, does not get into the list.
    const auto scanEnd = std::find(messages.begin(), messages.end(), L"WiDiApp.exeのプロセス情報取得結果:1");
    ASSERT_NE(messages.end(), scanEnd);
    std::vector<std::wstring> growth;
    int moved = 0;
    for (auto it = messages.begin(); it != scanEnd; ++it)
    {
        if (StartsWith(*it, L"プロセスID情報の格納領域を拡張:"))
        {
            growth.push_back(*it);
        }
        moved += StartsWith(*it, L"格納領域の拡張に成功new addr:") ? 1 : 0;
    }
    const std::vector<std::wstring> expected = {
        L"プロセスID情報の格納領域を拡張:8",  L"プロセスID情報の格納領域を拡張:12",
        L"プロセスID情報の格納領域を拡張:16", L"プロセスID情報の格納領域を拡張:20",
        L"プロセスID情報の格納領域を拡張:24", L"プロセスID情報の格納領域を拡張:28",
        L"プロセスID情報の格納領域を拡張:32",
    };
    EXPECT_EQ(expected, growth);
    // From 4 ids to 32 in steps of 4 is (32 - 4) / 4 = 7 growths, each with its line about the new
    // address.
    EXPECT_EQ(7, moved);
    // The line about the full array stands directly before the result, so no further growth is
    // tried after 32.
    EXPECT_EQ(L"プロセスID情報の格納領域がFULL:32", *(scanEnd - 1));
}
} // namespace
