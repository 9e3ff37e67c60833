#include "switch/common/Names.h"
#include "switch/common/UniqueHandle.h"
#include "tests/display/DisplayFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace displaytest;

namespace
{
struct Setting
{
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
};

struct Case
{
    const char* name;
    std::vector<DEVMODEW> display1;
    std::vector<DEVMODEW> display2;
    std::vector<Setting> settings;
    int mode;
    std::vector<Size> expected;
};

std::vector<DEVMODEW> Modes(const std::vector<Size>& sizes, DWORD hz = 60, DWORD bpp = 32)
{
    std::vector<DEVMODEW> modes;
    for (const Size& s : sizes)
    {
        modes.push_back(Mode(s.width, s.height, hz, bpp));
    }
    return modes;
}

const std::vector<Size> kSeven = {{1920, 1080}, {1680, 1050}, {1600, 900}, {1440, 900},
                                  {1366, 768},  {1280, 800},  {1024, 768}};
// The same sizes in the order a driver might list them: smallest first.
const std::vector<Size> kSevenAscending(kSeven.rbegin(), kSeven.rend());
const std::vector<Size> kFirstSix(kSeven.begin(), kSeven.begin() + 6);

std::vector<Case> Cases()
{
    const Setting connectMask = {ini::kMaskConnect, L"00", L"1280.0800"};
    return {
        {"seven modes on both displays",
         Modes(kSevenAscending),
         Modes(kSeven),
         {},
         RESMODE_DSUB_CLONE,
         kFirstSix},
        {"mode 3 drops the largest for the default fall-back",
         Modes(kSevenAscending),
         Modes(kSeven),
         {},
         RESMODE_DSUB_CLONE_NODDC,
         {{1680, 1050}, {1600, 900}, {1440, 900}, {1366, 768}, {1280, 800}, {1024, 768}}},
        {"59 Hz only", Modes(kSeven, 59), Modes(kSeven, 59), {}, RESMODE_DSUB_CLONE, {}},
        {"16 bpp only", Modes(kSeven, 60, 16), Modes(kSeven, 60, 16), {}, RESMODE_LCD_SINGLE, {}},
        {"portrait and square never",
         Modes({{1280, 1024}, {1024, 1280}, {1024, 1024}}),
         {},
         {},
         RESMODE_DSUB_CLONE,
         {{1280, 1024}}},
        {"below 800 x 600 never",
         Modes({{800, 600}, {799, 600}, {1024, 599}, {640, 480}}),
         {},
         {},
         RESMODE_LCD_SINGLE,
         {{800, 600}}},
        {"each size once",
         {Mode(1024, 768), Mode(1024, 768, 59), Mode(1024, 768), Mode(1366, 768, 60, 16), Mode(1366, 768)},
         {},
         {},
         RESMODE_LCD_SINGLE,
         {{1366, 768}, {1024, 768}}},
        {"Connect mask in mode 1",
         Modes(kSeven),
         Modes(kSeven),
         {connectMask},
         RESMODE_DSUB_CLONE,
         {{1920, 1080}, {1680, 1050}, {1600, 900}, {1440, 900}, {1366, 768}, {1024, 768}}},
        {"Connect mask in mode 3",
         Modes(kSeven),
         Modes(kSeven),
         {connectMask},
         RESMODE_DSUB_CLONE_NODDC,
         {{1920, 1080}, {1680, 1050}, {1600, 900}, {1440, 900}, {1366, 768}, {1024, 768}}},
        {"Connect mask not in mode 2",
         Modes(kSeven),
         Modes(kSeven),
         {connectMask},
         RESMODE_LCD_SINGLE,
         kFirstSix},
        {"LCD mask in mode 2 only",
         Modes({{1366, 768}, {1280, 768}, {1024, 768}}),
         {},
         {{ini::kMaskLcd, L"00", L"1280.0768"}, {ini::kMaskLcd, L"01", L"1366"}},
         RESMODE_LCD_SINGLE,
         {{1366, 768}, {1024, 768}}},
        {"LCD mask not in mode 1",
         Modes({{1366, 768}, {1280, 768}, {1024, 768}}),
         {},
         {{ini::kMaskLcd, L"00", L"1280.0768"}},
         RESMODE_DSUB_CLONE,
         {{1366, 768}, {1280, 768}, {1024, 768}}},
        {"common modes of both displays",
         Modes(kSeven),
         Modes({{1024, 768}, {1920, 1200}, {1366, 768}}),
         {},
         RESMODE_DSUB_CLONE,
         {{1366, 768}, {1024, 768}}},
        {"nothing in common: the first display's own",
         Modes(kSeven),
         Modes({{1920, 1200}, {800, 600}}),
         {},
         RESMODE_DSUB_CLONE,
         kFirstSix},
        {"mode 2 ignores the second display",
         Modes(kSeven),
         Modes({{1024, 768}}),
         {},
         RESMODE_LCD_SINGLE,
         kFirstSix},
        {"no second display", Modes(kSeven), {}, {}, RESMODE_DSUB_CLONE, kFirstSix},
        {"unknown mode: no mask",
         Modes(kSeven),
         {},
         {connectMask, {ini::kMaskLcd, L"00", L"1920.1080"}},
         4,
         kFirstSix},
        {"equal areas trade places on each insertion",
         Modes({{1280, 720}, {1152, 800}, {800, 600}}),
         {},
         {},
         RESMODE_LCD_SINGLE,
         {{1280, 720}, {1152, 800}, {800, 600}}},
        {"equal areas, two insertions",
         Modes({{1280, 720}, {1152, 800}}),
         {},
         {},
         RESMODE_LCD_SINGLE,
         {{1152, 800}, {1280, 720}}},
        {"mode 3: fall-back appended when there is room",
         Modes({{1920, 1080}, {1366, 768}, {1024, 768}}),
         Modes({{1920, 1080}, {1366, 768}}),
         {},
         RESMODE_DSUB_CLONE_NODDC,
         {{1920, 1080}, {1366, 768}, {1024, 768}}},
        {"mode 3: fall-back already listed",
         Modes({{1920, 1080}, {1366, 768}}),
         Modes({{1920, 1080}, {1366, 768}}),
         {{ini::kOption, ini::kNoDdc1, L"1366.0768"}},
         RESMODE_DSUB_CLONE_NODDC,
         {{1920, 1080}, {1366, 768}}},
        {"mode 3: first fall-back missing, second taken unseen",
         Modes({{1920, 1080}, {1366, 768}}),
         {},
         {{ini::kOption, ini::kNoDdc1, L"1280.1024"}},
         RESMODE_DSUB_CLONE_NODDC,
         {{1920, 1080}, {1366, 768}, {800, 600}}},
        {"mode 3: second fall-back from the settings",
         Modes({{1920, 1080}, {1366, 768}}),
         {},
         {{ini::kOption, ini::kNoDdc1, L"1280.1024"}, {ini::kOption, ini::kNoDdc2, L"1152.0864"}},
         RESMODE_DSUB_CLONE_NODDC,
         {{1920, 1080}, {1366, 768}, {1152, 864}}},
        {"mode 3: fall-back masked out of the first display",
         Modes({{1920, 1080}, {1366, 768}, {1024, 768}}),
         {},
         {{ini::kMaskConnect, L"29", L"1024.0768"}},
         RESMODE_DSUB_CLONE_NODDC,
         {{1920, 1080}, {1366, 768}, {800, 600}}},
        {"mode 3: fall-back goes last whatever its area",
         Modes({{1920, 1080}, {1366, 768}}),
         Modes({{1366, 768}}),
         {{ini::kOption, ini::kNoDdc1, L"1920.1080"}},
         RESMODE_DSUB_CLONE_NODDC,
         {{1366, 768}, {1920, 1080}}},
        {"mode 3: nothing usable still offers the fall-back",
         {},
         {},
         {},
         RESMODE_DSUB_CLONE_NODDC,
         {{800, 600}}},
    };
}

class ResolutionTest : public ::testing::Test
{
protected:
    SettingsFile m_Settings;
    FakeDisplays m_Displays;
    TestCtrl m_Ctrl;

    ResolutionChoice Entry(int k)
    {
        ResolutionChoice r = {};
        m_Ctrl.GetResolution(k, &r);
        return r;
    }
};
} // namespace

TEST_F(ResolutionTest, Lists)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        SettingsFile settings; // fresh for each case
        for (const Setting& s : c.settings)
        {
            settings.Set(s.section, s.key, s.value);
        }
        m_Displays.display1 = c.display1;
        m_Displays.display2 = c.display2;
        m_Ctrl.EnumerateResolutions(c.mode);
        EXPECT_EQ(c.expected, Resolutions(m_Ctrl));
        // Entries past the count stay empty.
        for (int k = m_Ctrl.GetResolutionCount(); k < kResolutionSlots; ++k)
        {
            EXPECT_EQ(0u, Entry(k).width);
        }
    }
}

// The vendors' back-ends read the two displays by their old names, whichever arrangement is shown.
TEST_F(ResolutionTest, TheListAndTheCurrentModeAreReadFromDisplay1AndDisplay2)
{
    m_Displays.display1 = Modes(kSeven);
    m_Displays.display2 = Modes(kSeven);
    m_Displays.current = Mode(1920, 1080);
    m_Ctrl.EnumerateResolutions(RESMODE_DSUB_CLONE);
    EXPECT_EQ(0, m_Ctrl.FindCurrentResolution());
    EXPECT_EQ((std::vector<std::wstring>{L"\\\\.\\Display1", L"\\\\.\\Display2", L"\\\\.\\Display1"}),
              m_Displays.asked);
}

TEST_F(ResolutionTest, AModeListThatNeverEndsIsCut)
{
    const DisplayModeApi saved = g_DisplayModeApi;
    g_DisplayModeApi.enumSettings = [](LPCWSTR, DWORD index, DEVMODEW* mode) -> BOOL
    {
        if (index == ENUM_CURRENT_SETTINGS)
        {
            return FALSE;
        }
        *mode = Mode(800 + index % 1024, 600); // a new usable size at every index, for ever
        return TRUE;
    };
    m_Ctrl.EnumerateResolutions(RESMODE_DSUB_CLONE);
    g_DisplayModeApi = saved;
    ASSERT_EQ(kResolutionSlots, m_Ctrl.GetResolutionCount());
    EXPECT_EQ(1823u, Entry(0).width);
}

TEST_F(ResolutionTest, RebuildClearsHighlightAndOldEntries)
{
    m_Displays.display1 = Modes(kSeven);
    m_Ctrl.EnumerateResolutions(RESMODE_LCD_SINGLE);
    ASSERT_EQ(6, m_Ctrl.GetResolutionCount());
    for (int k = 0; k < 6; ++k)
    {
        m_Ctrl.SetIconSelected(k, 1); // no patterns: the combined index is the resolution index
    }
    EXPECT_EQ(1u, Entry(5).selected);
    m_Displays.display1 = Modes({{1366, 768}});
    m_Ctrl.EnumerateResolutions(RESMODE_DSUB_CLONE_NODDC);
    EXPECT_EQ((std::vector<Size>{{1366, 768}, {800, 600}}), Resolutions(m_Ctrl));
    for (int k = 0; k < kResolutionSlots; ++k)
    {
        EXPECT_EQ(0u, Entry(k).selected) << k;
    }
    EXPECT_EQ(0u, Entry(2).width);
}

TEST_F(ResolutionTest, FindCurrentResolution)
{
    m_Displays.display1 = Modes(kSeven);
    m_Ctrl.EnumerateResolutions(RESMODE_LCD_SINGLE);
    struct Case
    {
        DWORD width;
        DWORD height;
        bool known;
        int expected;
    };
    const Case cases[] = {
        {1920, 1080, true, 0},  {1280, 800, true, 5},    {1024, 768, true, -1},
        {1920, 1200, true, -1}, {1920, 1080, false, -1},
    };
    for (const Case& c : cases)
    {
        m_Displays.current = Mode(c.width, c.height);
        m_Displays.currentKnown = c.known;
        EXPECT_EQ(c.expected, m_Ctrl.FindCurrentResolution()) << c.width << "x" << c.height << " " << c.known;
    }
}

TEST_F(ResolutionTest, SelectResolutionUnchanged)
{
    m_Displays.display1 = Modes(kSeven);
    m_Ctrl.EnumerateResolutions(RESMODE_LCD_SINGLE);
    m_Displays.current = Mode(1920, 1080);
    LogCapture log;
    EXPECT_EQ(1, m_Ctrl.SelectResolution(0));
    EXPECT_TRUE(m_Displays.changes.empty());
    EXPECT_EQ(std::vector<std::wstring>{L"最大解像度の設定変更なし:1920x1080のまま"}, log.Lines());
}

TEST_F(ResolutionTest, SelectResolutionTestsThenApplies)
{
    m_Displays.display1 = Modes(kSeven);
    m_Ctrl.EnumerateResolutions(RESMODE_LCD_SINGLE);
    m_Displays.current = Mode(1920, 1080, 75, 16);
    m_Displays.current.dmPosition = {10, 20};
    m_Displays.current.dmFields |= DM_POSITION;

    struct Case
    {
        LONG testResult;
        LONG applyResult;
        int result;
        size_t calls;
    };
    const Case cases[] = {
        {DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_SUCCESSFUL, 1, 2},
        {DISP_CHANGE_BADMODE, DISP_CHANGE_SUCCESSFUL, 0, 1},
        {DISP_CHANGE_FAILED, DISP_CHANGE_SUCCESSFUL, 1, 2}, // only the bad mode stops it
        {DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_FAILED, 1, 2}, // a failed apply is only logged
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.testResult * 100 + c.applyResult);
        m_Displays.changes.clear();
        m_Displays.testResult = c.testResult;
        m_Displays.applyResult = c.applyResult;
        LogCapture log;
        EXPECT_EQ(c.result, m_Ctrl.SelectResolution(4));
        ASSERT_EQ(c.calls, m_Displays.changes.size());

        std::vector<std::wstring> expected = {L"ChangeDispSettingsEx:" + std::to_wstring(c.testResult) +
                                              L" 1366x768"};
        if (c.calls == 2)
        {
            expected.push_back(L"ChangeDispSettingsEx:" + std::to_wstring(c.applyResult) + L" 1366x768");
        }
        EXPECT_EQ(expected, log.Lines());

        const DWORD flags[] = {CDS_TEST, CDS_UPDATEREGISTRY};
        for (size_t i = 0; i < c.calls; ++i)
        {
            const ModeChange& change = m_Displays.changes[i];
            EXPECT_EQ(L"\\\\.\\DISPLAY1", change.device);
            EXPECT_EQ(flags[i], change.flags);
            EXPECT_EQ(static_cast<DWORD>(DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY),
                      change.mode.dmFields);
            EXPECT_EQ(1366u, change.mode.dmPelsWidth);
            EXPECT_EQ(768u, change.mode.dmPelsHeight);
            EXPECT_EQ(32u, change.mode.dmBitsPerPel);
            EXPECT_EQ(60u, change.mode.dmDisplayFrequency);
            // The rest of the record is the current mode's.
            EXPECT_EQ(10, change.mode.dmPosition.x);
            EXPECT_EQ(20, change.mode.dmPosition.y);
            EXPECT_EQ(sizeof(DEVMODEW), change.mode.dmSize);
        }
    }
}

TEST_F(ResolutionTest, SelectResolutionRefusesMissingEntries)
{
    m_Displays.current = Mode(1366, 768);
    m_Ctrl.EnumerateResolutions(RESMODE_DSUB_CLONE); // no modes: empty list
    ASSERT_EQ(0, m_Ctrl.GetResolutionCount());
    m_Displays.current = Mode(0, 0);
    m_Displays.currentKnown = false; // would match a 0 x 0 entry
    for (int k : {0, -1, 6})
    {
        LogCapture log;
        EXPECT_EQ(0, m_Ctrl.SelectResolution(k)) << k;
        EXPECT_TRUE(log.Lines().empty());
    }
    m_Displays.display1 = Modes({{1366, 768}});
    m_Ctrl.EnumerateResolutions(RESMODE_LCD_SINGLE);
    EXPECT_EQ(0, m_Ctrl.SelectResolution(1));
    EXPECT_TRUE(m_Displays.changes.empty());
}

TEST_F(ResolutionTest, ChangeResolutionStartsFromAnEmptyRecord)
{
    m_Displays.current = Mode(1920, 1080);
    m_Displays.current.dmPosition = {10, 20};
    m_Displays.testResult = DISP_CHANGE_SUCCESSFUL;
    LogCapture log;
    EXPECT_EQ(1, m_Ctrl.ChangeResolution(1920, 1080)); // no check for an unchanged mode
    ASSERT_EQ(2u, m_Displays.changes.size());
    const DEVMODEW& mode = m_Displays.changes[0].mode;
    EXPECT_EQ(sizeof(DEVMODEW), mode.dmSize);
    EXPECT_EQ(0, mode.dmPosition.x);
    EXPECT_EQ(1920u, mode.dmPelsWidth);
    EXPECT_EQ(32u, mode.dmBitsPerPel);
    EXPECT_EQ(60u, mode.dmDisplayFrequency);
    EXPECT_EQ(static_cast<DWORD>(CDS_UPDATEREGISTRY), m_Displays.changes[1].flags);
    EXPECT_EQ(
        (std::vector<std::wstring>{L"ChangeDispSettingsEx:0 1920x1080", L"ChangeDispSettingsEx:0 1920x1080"}),
        log.Lines());

    m_Displays.changes.clear();
    m_Displays.testResult = DISP_CHANGE_BADMODE;
    EXPECT_EQ(0, m_Ctrl.ChangeResolution(1024, 768));
    EXPECT_EQ(1u, m_Displays.changes.size());
}

// The virtual desktop's own modes, through the real system functions.
class DesktopResolutionTest : public ::testing::Test
{
protected:
    SettingsFile m_Settings;
    TestCtrl m_Ctrl;
    DEVMODEW m_Found = {};

    void SetUp() override
    {
        m_Found.dmSize = sizeof(m_Found);
        ASSERT_TRUE(::EnumDisplaySettingsW(L"\\\\.\\Display1", ENUM_CURRENT_SETTINGS, &m_Found));
    }
    void TearDown() override
    {
        DEVMODEW now = {};
        now.dmSize = sizeof(now);
        ::EnumDisplaySettingsW(L"\\\\.\\Display1", ENUM_CURRENT_SETTINGS, &now);
        if (now.dmPelsWidth != m_Found.dmPelsWidth || now.dmPelsHeight != m_Found.dmPelsHeight)
        {
            DEVMODEW restore = m_Found;
            restore.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
            EXPECT_EQ(DISP_CHANGE_SUCCESSFUL,
                      ::ChangeDisplaySettingsExW(L"\\\\.\\DISPLAY1", &restore, nullptr, CDS_UPDATEREGISTRY,
                                                 nullptr));
        }
    }
    static Size Current()
    {
        DEVMODEW now = {};
        now.dmSize = sizeof(now);
        ::EnumDisplaySettingsW(L"\\\\.\\Display1", ENUM_CURRENT_SETTINGS, &now);
        return {now.dmPelsWidth, now.dmPelsHeight};
    }
};

TEST_F(DesktopResolutionTest, SelectFindAndKeep)
{
    m_Ctrl.EnumerateResolutions(RESMODE_LCD_SINGLE);
    ASSERT_GE(m_Ctrl.GetResolutionCount(), 2);
    const std::vector<Size> list = Resolutions(m_Ctrl);
    for (size_t i = 1; i < list.size(); ++i)
    {
        EXPECT_GE(list[i - 1].width * list[i - 1].height, list[i].width * list[i].height);
    }

    // Pick an entry that is not the current mode, so the change is real.
    const int k = list[1] == Current() ? 0 : 1;
    LogCapture log;
    EXPECT_EQ(1, m_Ctrl.SelectResolution(k));
    EXPECT_EQ(list[k], Current());
    EXPECT_EQ(k, m_Ctrl.FindCurrentResolution());
    const std::wstring size = std::to_wstring(list[k].width) + L"x" + std::to_wstring(list[k].height);
    EXPECT_EQ(
        (std::vector<std::wstring>{L"ChangeDispSettingsEx:0 " + size, L"ChangeDispSettingsEx:0 " + size}),
        log.Lines());

    LogCapture again;
    EXPECT_EQ(1, m_Ctrl.SelectResolution(k));
    EXPECT_EQ(std::vector<std::wstring>{L"最大解像度の設定変更なし:" + size + L"のまま"}, again.Lines());
}

TEST_F(DesktopResolutionTest, BadModeIsRefusedAndNothingChanges)
{
    const Size before = Current();
    LogCapture log;
    EXPECT_EQ(0, m_Ctrl.ChangeResolution(1234, 777));
    EXPECT_EQ(std::vector<std::wstring>{L"ChangeDispSettingsEx:-2 1234x777"}, log.Lines());
    EXPECT_EQ(before, Current());
}
