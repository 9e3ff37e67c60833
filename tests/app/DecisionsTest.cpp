// The decisions of the selection cycle over plain data, and the timer helpers on a real window.
#include "switch/app/AppState.h"
#include "switch/app/Handlers.h"
#include "switch/res/resource.h"

#include <gtest/gtest.h>

namespace
{
TEST(Decisions, CursorMovesOnlyByTwoPixelsOrMore)
{
    const struct
    {
        POINT now;
        bool moved;
    } cases[] = {{{100, 100}, false}, {{101, 99}, false}, {{99, 101}, false}, {{102, 100}, true},
                 {{98, 100}, true},   {{100, 102}, true}, {{100, 98}, true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(HasCursorMoved({100, 100}, c.now), c.moved) << c.now.x << "," << c.now.y;
    }
}

TEST(Decisions, PressesWrapOverPatternsAndResolutions)
{
    EXPECT_EQ(NextSelection(-1, 5, 2), 0);
    EXPECT_EQ(NextSelection(4, 5, 2), 5); // from the last pattern to the first resolution icon
    EXPECT_EQ(NextSelection(6, 5, 2), 0);
    EXPECT_EQ(NextSelection(4, 5, 0), 0);
    EXPECT_EQ(NextSelection(0, 1, 0), 0);
}

TEST(Decisions, LeftMovesBackWithWrapAround)
{
    EXPECT_EQ(PreviousSelection(-1, 5, 2), 6); // from no highlight to the last icon
    EXPECT_EQ(PreviousSelection(0, 5, 2), 6);
    EXPECT_EQ(PreviousSelection(5, 5, 2), 4); // from the first resolution icon to the last pattern
    EXPECT_EQ(PreviousSelection(6, 5, 2), 5);
    EXPECT_EQ(PreviousSelection(0, 5, 0), 4);
    EXPECT_EQ(PreviousSelection(0, 1, 0), 0);
}

TEST(ItemNames, EachArrangementAndPictureSetHasItsName)
{
    const struct
    {
        PatternConfig config;
        DisplayType first, second;
        bool wireless;
        UINT id;
    } cases[] = {
        {CONFIG_SINGLE, DISP_LCD, DISP_NONE, false, IDS_ITEM_SINGLE_LCD},
        {CONFIG_SINGLE, DISP_HDMI, DISP_NONE, true, IDS_ITEM_SINGLE_HDMI}, // its picture stays HDMI's
        {CONFIG_CLONE, DISP_LCD, DISP_HDMI, false, IDS_ITEM_CLONE_LCD_HDMI},
        {CONFIG_CLONE, DISP_LCD, DISP_HDMI, true, IDS_ITEM_CLONE_LCD_WIDI},
        {CONFIG_EXTEND, DISP_HDMI, DISP_LCD, false, IDS_ITEM_EXTEND_HDMI_LCD},
        {CONFIG_EXTEND, DISP_HDMI, DISP_LCD, true, IDS_ITEM_EXTEND_WIDI_LCD},
        {CONFIG_EXTEND, DISP_DSUB, DISP_LCD, true, IDS_ITEM_EXTEND_DSUB_LCD},
        {CONFIG_CLONE, DISP_LCD, DISP_DSUB, true, IDS_ITEM_CLONE_LCD_DSUB},
        // The arrangements over all displays, whatever kinds the model reports for them.
        {CONFIG_EXTEND_ALL, DISP_LCD, DISP_NONE, false, IDS_ITEM_EXTEND_ALL},
        {CONFIG_EXTEND_ALL, DISP_HDMI, DISP_DSUB, true, IDS_ITEM_EXTEND_ALL},
        {CONFIG_CLONE_ALL, DISP_LCD, DISP_HDMI, false, IDS_ITEM_CLONE_ALL},
        {CONFIG_EXTERNAL_ONLY, DISP_HDMI, DISP_NONE, false, IDS_ITEM_EXTERNAL_ONLY},
        {CONFIG_EXTERNAL_ONLY, DISP_NONE, DISP_NONE, true, IDS_ITEM_EXTERNAL_ONLY},
        // No pattern of the model: no name.
        {CONFIG_SINGLE, DISP_TV, DISP_NONE, false, 0},
        {CONFIG_CLONE, DISP_HDMI, DISP_DSUB, false, 0},
        {CONFIG_EXTEND, DISP_LCD, DISP_LCD, false, 0},
        {7, DISP_LCD, DISP_NONE, false, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PatternNameId(c.config, c.first, c.second, c.wireless), c.id)
            << c.config << " " << c.first << " " << c.second << (c.wireless ? " wireless" : "");
    }
}

TEST(Decisions, ResolutionIconsOnlyForARecentDsubClone)
{
    const struct
    {
        int active;
        PatternConfig config;
        DisplayType first, second;
        LONGLONG elapsed;
        UINT limit;
        bool offered;
    } cases[] = {
        {2, CONFIG_CLONE, DISP_LCD, DISP_DSUB, 1000000, 0, true}, // no limit
        {2, CONFIG_CLONE, DISP_DSUB, DISP_LCD, 30, 30, true},     // at the limit
        {2, CONFIG_CLONE, DISP_LCD, DISP_DSUB, 31, 30, false},
        {2, CONFIG_CLONE, DISP_LCD, DISP_DSUB, -5, 30, true}, // clock set back
        {-1, CONFIG_CLONE, DISP_LCD, DISP_DSUB, 0, 0, false},
        {2, CONFIG_EXTEND, DISP_LCD, DISP_DSUB, 0, 0, false},
        {2, CONFIG_CLONE, DISP_LCD, DISP_HDMI, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(OffersResolutionIcons(c.active, c.config, c.first, c.second, c.elapsed, c.limit), c.offered)
            << c.active << " " << c.config << " " << c.second << " " << c.elapsed << "/" << c.limit;
    }
}

TEST(Decisions, FixupFollowsTheAppliedPattern)
{
    const struct
    {
        PatternConfig config;
        DisplayType first, second;
        int noDdc;
        int fixup;
    } cases[] = {
        {CONFIG_CLONE, DISP_LCD, DISP_DSUB, 0, FIXUP_MAX_DSUB_CLONE},
        {CONFIG_CLONE, DISP_LCD, DISP_DSUB, 1, FIXUP_NODDC_DSUB_CLONE},
        {CONFIG_SINGLE, DISP_LCD, DISP_NONE, 0, FIXUP_MAX_LCD_SINGLE},
        {CONFIG_SINGLE, DISP_DSUB, DISP_NONE, 0, -7}, // nothing owed: the state stays
        {CONFIG_EXTEND, DISP_LCD, DISP_DSUB, 1, -7},
        {CONFIG_CLONE, DISP_LCD, DISP_HDMI, 1, -7},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FixupFor(-7, c.config, c.first, c.second, c.noDdc), c.fixup)
            << c.config << " " << c.first << " " << c.second << " " << c.noDdc;
    }
}

TEST(Timers, RefuseWhatCannotRunAndTrackTheirIds)
{
    HWND window =
        ::CreateWindowExW(0, L"STATIC", L"timers", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    UINT_PTR id = 0;
    EXPECT_EQ(StartWndTimer(nullptr, 1, 10, &id), 0);
    EXPECT_EQ(StartWndTimer(window, 0, 10, &id), 0);
    EXPECT_EQ(StartWndTimer(window, 1, 0, &id), 0); // interval 0 from the settings: never started
    EXPECT_EQ(StartWndTimer(window, 1, 10, nullptr), 0);
    EXPECT_EQ(StartWndTimerProc(window, 8, 10, &id, nullptr), 0);
    EXPECT_EQ(id, 0u);

    EXPECT_EQ(StartWndTimer(window, 1, 10, &id), 1);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(StopWndTimer(window, 1, &id), 1);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(StopWndTimer(window, 1, &id), 0); // already stopped
    ::DestroyWindow(window);
}

TEST(Timers, NowIsUtcSecondsSince1970)
{
    SYSTEMTIME utc = {};
    ::GetSystemTime(&utc);
    const LONGLONG now = GetNowSeconds();
    // Days since 1970 from the calendar date, as a cross-check independent of FILETIME.
    const int y = utc.wMonth <= 2 ? utc.wYear - 1 : utc.wYear;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (utc.wMonth + (utc.wMonth > 2 ? -3 : 9)) + 2) / 5 + utc.wDay - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const LONGLONG days = static_cast<LONGLONG>(era) * 146097 + doe - 719468;
    const LONGLONG expected = days * 86400 + utc.wHour * 3600 + utc.wMinute * 60 + utc.wSecond;
    EXPECT_LE(now - expected, 2);
    EXPECT_GE(now - expected, -2);
}
} // namespace
