// The handlers of information mode in-process, on a real window with the real dialog template:
// how a dialog that cannot be made, and a second request while one is open, end.
#include "switch/app/AppState.h"
#include "switch/app/Handlers.h"
#include "switch/common/DebugLog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kFailedLine[] = L"Informationダイアログの表示に失敗した為、終了します。";

// Counts the top-level windows whose owner is the given window, which shows whether a dialog was
// left behind or made twice. The callback is a lambda without captures, as a Windows callback must
// be, so the owner and the running count travel through the LPARAM.
int CountOwnedBy(HWND owner)
{
    struct Search
    {
        HWND owner;
        int count;
    } search = {owner, 0};
    ::EnumWindows(
        [](HWND window, LPARAM param)
        {
            auto* s = reinterpret_cast<Search*>(param);
            s->count += ::GetWindow(window, GW_OWNER) == s->owner ? 1 : 0;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

class InformationMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // The process id in the name keeps test processes that run at the same time out of each
        // other's log.
        m_LogPath =
            std::wstring(temp) + L"panelhop-infomode-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
        ::DeleteFileW(m_LogPath.c_str());
        g_DebugLog->SetPath(m_LogPath.c_str());
        g_DebugLog->SetFileOutput(1);
        g_OverlayWindow = ::CreateWindowExW(0, L"STATIC", L"overlay", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                            nullptr, nullptr);
        ASSERT_NE(g_OverlayWindow, nullptr);
        g_Intervals.nmEnd = 100;
    }

    // Destroying the overlay also destroys the windows it owns, so a dialog left open by a failed
    // assertion does not reach the next test. The globals are cleared because the handlers keep
    // their state there and not in the fixture.
    void TearDown() override
    {
        ::DestroyWindow(g_OverlayWindow);
        g_OverlayWindow = nullptr;
        g_ActiveDialog = nullptr;
        g_Timers = {};
        g_DebugLog->SetFileOutput(0);
        g_DebugLog->Close();
        ::DeleteFileW(m_LogPath.c_str());
    }

    int CountLogLine(const wchar_t* line)
    {
        // Closed before reading, so that the file holds what was logged so far. The cases that
        // follow expect new lines after this call, so logging has to resume by itself.
        g_DebugLog->Close();
        const auto lines = testing_support::ReadLogLines(m_LogPath);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    std::wstring m_LogPath;
};

// With no display time (TimerInterval_Info=0) a dialog that cannot be made would leave Switch
// hidden for ever; with one, its time still ends the program as before.
TEST_F(InformationMode, ADialogThatCannotBeMadeEndsTheProgram)
{
    // A module without dialog 185: the dialog cannot be created from it.
    const HINSTANCE noDialogs = ::GetModuleHandleW(L"kernel32.dll");
    ASSERT_EQ(::FindResourceW(noDialogs, MAKEINTRESOURCEW(185), RT_DIALOG), nullptr);
    // The first two cases have no display time: the end timer must start at once and the failure
    // be logged once. The third has 30000 ms: only the information timer may run, with no failure
    // line, until that time is over.
    const struct
    {
        WPARAM kind;
        UINT info;
        bool endsAtOnce;
    } cases[] = {
        {INFO_CONNECTING, 0, true}, {INFO_DISCONNECTING, 0, true}, {INFO_DISCONNECTING, 30000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + " info " + std::to_string(c.info));
        ::DeleteFileW(m_LogPath.c_str());
        g_Instance = noDialogs;
        g_Intervals.info = c.info;
        // Cleared for each case, as an end timer left from the case before would satisfy the
        // checks below.
        g_Timers = {};
        EXPECT_EQ(OnShowInformation(g_OverlayWindow, c.kind), 0);
        EXPECT_EQ(g_ActiveDialog, nullptr);
        EXPECT_EQ(CountOwnedBy(g_OverlayWindow), 0);
        EXPECT_EQ(g_Timers.end != 0, c.endsAtOnce);
        EXPECT_EQ(g_Timers.info != 0, !c.endsAtOnce);
        EXPECT_EQ(CountLogLine(kFailedLine), c.endsAtOnce ? 1 : 0);
        if (g_Timers.info != 0)
        {
            // The handler is called directly with the timer id that belongs to the kind, so the
            // test does not wait out the 30 seconds.
            const UINT_PTR timer =
                c.kind == INFO_CONNECTING ? WM_TIMER_INFO_CONNECTING : WM_TIMER_INFO_DISCONNECTING;
            OnTimerInfo(g_OverlayWindow, timer); // the display time runs out
            EXPECT_NE(g_Timers.end, 0u);
        }
    }
}

TEST_F(InformationMode, ASecondRequestKeepsTheOneDialog)
{
    g_Instance = ::GetModuleHandleW(nullptr);
    // Without a display time no information timer can close the dialog, so only the handlers
    // called here decide its fate.
    g_Intervals.info = 0;
    for (const WPARAM kind : {WPARAM{INFO_CONNECTING}, WPARAM{INFO_DISCONNECTING}})
    {
        SCOPED_TRACE(std::to_string(kind));
        g_Timers = {};
        OnShowInformation(g_OverlayWindow, kind);
        const HWND first = g_ActiveDialog;
        ASSERT_TRUE(::IsWindow(first));
        OnShowInformation(g_OverlayWindow, kind);
        EXPECT_EQ(g_ActiveDialog, first);
        EXPECT_EQ(CountOwnedBy(g_OverlayWindow), 1);
        // The refused second request must not be taken for a failed creation, which with no
        // display time would start the end timer.
        EXPECT_EQ(g_Timers.end, 0u);

        OnDialogClosed(g_OverlayWindow, kind); // what OK sends
        EXPECT_FALSE(::IsWindow(first));
        EXPECT_EQ(CountOwnedBy(g_OverlayWindow), 0);
        EXPECT_EQ(g_ActiveDialog, nullptr);
        EXPECT_NE(g_Timers.end, 0u);
    }
}
} // namespace
