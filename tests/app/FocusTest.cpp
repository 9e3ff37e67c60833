// Switch.exe beside a window the user is typing in: the overlay appears, moves its highlight, takes
// a click and applies it while that window keeps the foreground and the keyboard focus, whatever
// show command Switch was started with. Under Wine this also checks the flags of each call that
// shows, moves or hides the overlay: Wine activates a WS_EX_NOACTIVATE popup (and takes the
// foreground from another process) on any such call that does not say SWP_NOACTIVATE, even while
// the popup is hidden, and on a click unless WM_MOUSEACTIVATE answers MA_NOACTIVATE.
#include "tests/app/Scenario.h"

#include "standins/notebook/Notebook.h"
#include "tests/support/TypingWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace
{
using scenario::Scenario;
using testing_support::TypingWindow;

// Waits for a condition while looking, at every turn (about every 10 ms), whether the typing
// window still has the foreground and the focus; each look that finds them gone counts.
class KeptWatch
{
public:
    explicit KeptWatch(const TypingWindow& typing) : m_Typing(typing) {}
    bool Wait(const std::function<bool()>& condition, DWORD timeoutMs = 10000)
    {
        return testing_support::WaitUntil(
            [&]
            {
                m_Lost += m_Typing.HasForegroundAndFocus() ? 0 : 1;
                return condition();
            },
            timeoutMs);
    }
    bool WaitLogLine(const wchar_t* line)
    {
        return Wait([line] { return Scenario::CountLine(Scenario::Log(), line) > 0; });
    }
    int Lost() const { return m_Lost; }

private:
    const TypingWindow& m_Typing;
    int m_Lost = 0;
};

// LCD and D-SUB, the LCD alone on: five icons, the extended desktop of D-SUB and LCD the last.
std::wstring SaveNotebook(const Scenario& run)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT"));
    nb.SetActive(Arrangement::Single, "LCD");
    nb.Save(run.NotebookFile());
    return run.NotebookFile();
}

TEST(OverlayFocus, TheTypingWindowKeepsTheForegroundAndTheFocusThroughAWholeCycle)
{
    const struct
    {
        int showCommand; // in the start-up information; -1 none
        const char* what;
    } starts[] = {{SW_SHOWNORMAL, "started as Pivra starts it"},
                  {-1, "started without a show command"},
                  {SW_HIDE, "started hidden"}};
    Scenario::SetProvider(L"NVIDIA");
    for (const auto& start : starts)
    {
        SCOPED_TRACE(start.what);
        scenario::DesktopModeGuard restore;
        Scenario run;
        run.UseVendor(scenario::Vendor::Nvidia);
        const std::wstring notebook = SaveNotebook(run);
        // Only the click ends the selection.
        Scenario::WriteIni(scenario::ShortOptions(
            L"LastSwitch=0\r\nTimerInterval_Push=20000\r\nTimerInterval_MouseMove=20000\r\n"));

        TypingWindow typing;
        ASSERT_TRUE(typing.HasForegroundAndFocus()) << typing.Holder();
        KeptWatch kept(typing);

        ASSERT_TRUE(run.Start(start.showCommand));
        HWND overlay = nullptr;
        ASSERT_TRUE(kept.Wait([&] { return (overlay = run.WaitOverlay(0)) != nullptr; }));
        ASSERT_TRUE(kept.WaitLogLine(L"WM_PAINT"));
        kept.Wait([] { return false; }, 100);
        EXPECT_TRUE(::IsWindowVisible(overlay));
        EXPECT_TRUE(typing.HasForegroundAndFocus()) << "overlay shown, " << typing.Holder();

        run.Push();
        ASSERT_TRUE(kept.WaitLogLine(L"アイコン切り換え(1)選択"));
        kept.Wait([] { return false; }, 100);
        EXPECT_TRUE(typing.HasForegroundAndFocus()) << "highlight moved, " << typing.Holder();

        const POINT icon = scenario::IconCentre(overlay, 4, 5);
        ASSERT_TRUE(scenario::Click(icon.x, icon.y));
        ASSERT_TRUE(kept.WaitLogLine(L"アイコン切り換え(4)選択"));
        EXPECT_TRUE(typing.HasForegroundAndFocus()) << "icon clicked, " << typing.Holder();

        ASSERT_TRUE(kept.WaitLogLine(L"切り換え処理完了"));
        kept.Wait([] { return false; }, 100);
        EXPECT_FALSE(::IsWindowVisible(overlay));
        EXPECT_TRUE(typing.HasForegroundAndFocus()) << "applied, " << typing.Holder();

        DWORD exitCode = STILL_ACTIVE;
        EXPECT_TRUE(kept.Wait([&] { return (exitCode = run.WaitExit(0)) != STILL_ACTIVE; }, 30000));
        EXPECT_EQ(exitCode, 0u);
        EXPECT_TRUE(typing.HasForegroundAndFocus()) << "ended, " << typing.Holder();
        EXPECT_EQ(kept.Lost(), 0) << "looks that found the foreground or the focus gone";

        Notebook after;
        ASSERT_TRUE(after.Load(notebook));
        EXPECT_EQ(after.Active(), Arrangement::Extend);
        EXPECT_EQ(after.ActiveFirst(), "CRT");
        EXPECT_EQ(after.ActiveSecond(), "LCD");
    }
}
} // namespace
