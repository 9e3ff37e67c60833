#include "switch/common/Names.h"
#include "switch/res/resource.h"
#include "tests/display/DisplayFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace displaytest;

namespace
{
constexpr wchar_t kSlotKeys[kSlotCount][9] = {L"Display0", L"Display1", L"Display2", L"Display3"};

// One pattern as offered; loggedSecond is the slot the log names (for single patterns the
// lowest empty slot, never stored).
struct Expected
{
    PatternConfig config;
    int first;
    int loggedSecond;
    WORD off;
    WORD on;
};

struct Case
{
    const char* name;
    DisplayType slots[kSlotCount];
    int dsubExtendMask;
    int wiDiSupport;
    std::vector<Expected> patterns;
};

constexpr PatternConfig S = CONFIG_SINGLE;
constexpr PatternConfig C = CONFIG_CLONE;
constexpr PatternConfig E = CONFIG_EXTEND;

// LCD in slot 0, D-SUB in 1, HDMI in 2, all options at their defaults.
const std::vector<Expected> kAllThree = {
    {S, 0, 3, 177, 178}, {S, 2, 3, 175, 176}, {C, 0, 2, 163, 164}, {E, 0, 2, 169, 170}, {E, 2, 0, 182, 183},
    {S, 1, 3, 173, 174}, {C, 0, 1, 161, 162}, {E, 0, 1, 167, 168}, {E, 1, 0, 180, 181},
};
const std::vector<Expected> kAllThreeWiDi = {
    {S, 0, 3, 177, 178}, {S, 2, 3, 175, 176}, {C, 0, 2, 197, 194}, {E, 0, 2, 198, 195}, {E, 2, 0, 199, 196},
    {S, 1, 3, 173, 174}, {C, 0, 1, 161, 162}, {E, 0, 1, 167, 168}, {E, 1, 0, 180, 181},
};
const std::vector<Expected> kAllThreeMasked = {
    {S, 0, 3, 177, 178}, {S, 2, 3, 175, 176}, {C, 0, 2, 163, 164}, {E, 0, 2, 169, 170},
    {E, 2, 0, 182, 183}, {S, 1, 3, 173, 174}, {C, 0, 1, 161, 162},
};
const std::vector<Expected> kAllThreeMaskedWiDi = {
    {S, 0, 3, 177, 178}, {S, 2, 3, 175, 176}, {C, 0, 2, 197, 194}, {E, 0, 2, 198, 195},
    {E, 2, 0, 199, 196}, {S, 1, 3, 173, 174}, {C, 0, 1, 161, 162},
};
const std::vector<Expected> kLcdDsub = {
    {S, 0, 2, 177, 178}, {S, 1, 2, 173, 174}, {C, 0, 1, 161, 162}, {E, 0, 1, 167, 168}, {E, 1, 0, 180, 181},
};
const std::vector<Expected> kLcdDsubMasked = {{S, 0, 2, 177, 178}, {S, 1, 2, 173, 174}, {C, 0, 1, 161, 162}};

const Case kCases[] = {
    {"lcd only", {1, 0, 0, 0}, 0, 0, {{S, 0, 1, 177, 178}}},
    {"lcd only, wireless pictures", {1, 0, 0, 0}, 0, 1, {{S, 0, 1, 177, 178}}},
    {"lcd dsub", {1, 2, 0, 0}, 0, 0, kLcdDsub},
    {"lcd dsub masked", {1, 2, 0, 0}, 1, 0, kLcdDsubMasked},
    {"lcd dsub, mask 2 is no mask", {1, 2, 0, 0}, 2, 0, kLcdDsub},
    {"lcd dsub, wireless pictures", {1, 2, 0, 0}, 0, 1, kLcdDsub},
    {"all three", {1, 2, 4, 0}, 0, 0, kAllThree},
    {"all three, wireless pictures", {1, 2, 4, 0}, 0, 1, kAllThreeWiDi},
    {"all three, WiDiSupport 2 is like 0", {1, 2, 4, 0}, 0, 2, kAllThree},
    {"all three, WiDiSupport 7 reads as 0", {1, 2, 4, 0}, 0, 7, kAllThree},
    {"all three masked", {1, 2, 4, 0}, 1, 0, kAllThreeMasked},
    {"all three masked, wireless pictures", {1, 2, 4, 0}, 1, 1, kAllThreeMaskedWiDi},
    {"all three masked, WiDiSupport 2", {1, 2, 4, 0}, 1, 2, kAllThreeMasked},
    {"hdmi before lcd, wireless pictures",
     {4, 1, 0, 0},
     0,
     1,
     {{S, 1, 2, 177, 178},
      {S, 0, 2, 175, 176},
      {C, 1, 0, 197, 194},
      {E, 1, 0, 198, 195},
      {E, 0, 1, 199, 196}}},
    {"lcd tv", {1, 3, 0, 0}, 0, 0, {{S, 0, 2, 177, 178}}},
    {"dsub without lcd", {0, 2, 0, 0}, 0, 0, {{S, 1, 0, 173, 174}}},
    {"hdmi and dsub without lcd", {4, 2, 0, 0}, 0, 0, {{S, 0, 2, 175, 176}, {S, 1, 2, 173, 174}}},
    {"two lcds: the lower slot",
     {2, 1, 1, 0},
     1,
     0,
     {{S, 1, 3, 177, 178}, {S, 0, 3, 173, 174}, {C, 1, 0, 161, 162}}},
    {"all slots full: no empty slot to log",
     {3, 1, 2, 4},
     0,
     0,
     {{S, 1, -1, 177, 178},
      {S, 3, -1, 175, 176},
      {C, 1, 3, 163, 164},
      {E, 1, 3, 169, 170},
      {E, 3, 1, 182, 183},
      {S, 2, -1, 173, 174},
      {C, 1, 2, 161, 162},
      {E, 1, 2, 167, 168},
      {E, 2, 1, 180, 181}}},
    {"nothing connected", {0, 0, 0, 0}, 0, 0, {}},
    {"unknown kinds are no display", {9, -1, 1, 0}, 0, 0, {{S, 2, 3, 177, 178}}},
};

std::wstring PatternLine(int index, const Expected& e)
{
    return L"PatternIndex=" + std::to_wstring(index) + L" Config=" + std::to_wstring(e.config) + L" Disp0=" +
           std::to_wstring(e.first) + L" Disp1=" + std::to_wstring(e.loggedSecond) + L" Resource=" +
           std::to_wstring(e.off);
}

std::vector<std::wstring> PatternLines(const std::vector<std::wstring>& lines)
{
    std::vector<std::wstring> found;
    for (const std::wstring& line : lines)
    {
        if (line.rfind(L"PatternIndex=", 0) == 0)
        {
            found.push_back(line);
        }
    }
    return found;
}

class PatternModelTest : public ::testing::Test
{
protected:
    SettingsFile m_Settings;
    FakeDisplays m_Displays; // no resolution list unless a test gives modes

    void Connect(const DisplayType (&slots)[kSlotCount]) const
    {
        for (int i = 0; i < kSlotCount; ++i)
        {
            m_Settings.Set(ini::kConnectedDispArray, kSlotKeys[i], slots[i]);
        }
    }
    void Activate(PatternConfig config, int first, int second) const
    {
        m_Settings.Set(ini::kActiveDispConfig, ini::kDisplayConfig, config);
        m_Settings.Set(ini::kActiveDispArray, L"Display0", first);
        m_Settings.Set(ini::kActiveDispArray, L"Display1", second);
    }
};
} // namespace

TEST_F(PatternModelTest, PatternListsIconsAndLogLines)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Connect(c.slots);
        m_Settings.Set(ini::kOption, ini::kDsubExtendMask, c.dsubExtendMask);
        m_Settings.Set(ini::kOption, ini::kWiDiSupport, c.wiDiSupport);
        LogCapture log;
        TestCtrl ctrl;
        ASSERT_EQ(1, ctrl.Init());

        ASSERT_EQ(static_cast<int>(c.patterns.size()), ctrl.GetPatternCount());
        std::vector<std::wstring> expectedLines;
        for (int k = 0; k < ctrl.GetPatternCount(); ++k)
        {
            const Expected& e = c.patterns[k];
            SwitchPattern p = {};
            ctrl.GetPattern(k, &p);
            EXPECT_EQ(e.config, p.config) << k;
            EXPECT_EQ(e.first, p.display0) << k;
            EXPECT_EQ(e.config == CONFIG_SINGLE ? 0 : e.loggedSecond, p.display1) << k;
            EXPECT_EQ(e.off, p.iconId) << k;

            ctrl.SetIconSelected(k, 1);
            ctrl.GetPattern(k, &p);
            EXPECT_EQ(e.on, p.iconId) << k;
            ctrl.SetIconSelected(k, 0);
            ctrl.GetPattern(k, &p);
            EXPECT_EQ(e.off, p.iconId) << k;

            expectedLines.push_back(PatternLine(k, e));
        }
        EXPECT_EQ(expectedLines, PatternLines(log.Lines()));
    }
}

TEST_F(PatternModelTest, SettingsReachTheModel)
{
    constexpr DisplayType slots[kSlotCount] = {1, 2, 4, 3};
    Connect(slots);
    Activate(CONFIG_EXTEND, 2, 0);
    m_Settings.Set(ini::kOption, ini::kDsubExtendMask, 1);
    m_Settings.Set(ini::kOption, ini::kWiDiSupport, 2);
    TestCtrl ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_EQ(1, ctrl.DsubExtendMask());
    EXPECT_EQ(2, ctrl.WiDiSupport());
    for (int i = 0; i < kSlotCount; ++i)
    {
        EXPECT_EQ(slots[i], ctrl.Connected(i));
    }
    EXPECT_EQ(CONFIG_EXTEND, ctrl.ActiveConfig());
    EXPECT_EQ(2, ctrl.ActiveSlot(0));
    EXPECT_EQ(0, ctrl.ActiveSlot(1));
}

TEST_F(PatternModelTest, InitFailuresAreLogged)
{
    Connect({1, 2, 0, 0});
    struct Case
    {
        int connectedResult;
        int activeResult;
        const wchar_t* line;
    };
    const Case cases[] = {
        {1, 0, L"接続ディスプレイタイプ一覧の作成に失敗しました"},
        {-5, 0, L"接続ディスプレイタイプ一覧の作成に失敗しました"},
        {0, 1, L"アクティブなディスプレイパターンが見つかりませんでした"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        TestCtrl ctrl;
        ctrl.connectedResult = c.connectedResult;
        ctrl.activeResult = c.activeResult;
        EXPECT_EQ(0, ctrl.Init()) << c.connectedResult << " " << c.activeResult;
        EXPECT_EQ(std::vector<std::wstring>{c.line}, log.Lines());
        EXPECT_EQ(0, ctrl.GetPatternCount());
        EXPECT_EQ(0, ctrl.ddcAsked);
    }
}

TEST_F(PatternModelTest, FindActivePattern)
{
    // Patterns: 0 LCD, 1 HDMI, 2 clone LCD+HDMI, 3 ext LCD|HDMI, 4 ext HDMI|LCD, 5 D-SUB,
    // 6 clone LCD+D-SUB, 7 ext LCD|D-SUB, 8 ext D-SUB|LCD.
    Connect({1, 2, 4, 0});
    struct Case
    {
        PatternConfig config;
        int first;
        int second;
        int expected;
    };
    const Case cases[] = {
        {CONFIG_SINGLE, 0, 0, 0},
        {CONFIG_SINGLE, 2, 0, 1},
        {CONFIG_SINGLE, 1, 0, 5},
        {CONFIG_SINGLE, 0, 3, -1},
        {CONFIG_CLONE, 0, 2, 2},
        {CONFIG_CLONE, 2, 0, 2},
        {CONFIG_CLONE, 1, 0, 6},
        {CONFIG_EXTEND, 0, 2, 3},
        {CONFIG_EXTEND, 2, 0, 4},
        {CONFIG_EXTEND, 1, 0, 8},
        {CONFIG_EXTEND, 0, 3, -1},
        {CONFIG_SINGLE, 7, 0, -1},
        {CONFIG_CLONE, -1, 7, -1},
        {0, 0, 0, -1},
        {CONFIG_CLONE, 0, 0, -1},
        // The vendors' back-ends offer nothing over every display.
        {CONFIG_EXTEND_ALL, 0, 0, -1},
        {CONFIG_CLONE_ALL, 0, 0, -1},
        {CONFIG_EXTERNAL_ONLY, 1, 0, -1},
    };
    for (const Case& c : cases)
    {
        Activate(c.config, c.first, c.second);
        TestCtrl ctrl;
        ASSERT_EQ(1, ctrl.Init());
        ASSERT_EQ(9, ctrl.GetPatternCount());
        EXPECT_EQ(c.expected, ctrl.FindActivePattern()) << c.config << " " << c.first << " " << c.second;
    }
}

// Two HDMI displays, the second one in use: the vendors' back-ends keep to the lower slot, so no
// pattern is the active one, as always.
TEST_F(PatternModelTest, VendorsTakeTheLowerSlotOfAKind)
{
    Connect({1, 4, 4, 0});
    Activate(CONFIG_EXTEND, 0, 2);
    TestCtrl ctrl;
    ASSERT_EQ(1, ctrl.Init());
    ASSERT_EQ(5, ctrl.GetPatternCount());
    for (int k = 1; k < 5; ++k)
    {
        SwitchPattern p = {};
        ctrl.GetPattern(k, &p);
        EXPECT_TRUE(p.display0 == 1 || p.display1 == 1) << k;
    }
    EXPECT_EQ(-1, ctrl.FindActivePattern());
}

TEST_F(PatternModelTest, InvolvesHdmi)
{
    Connect({1, 2, 4, 0}); // patterns as in FindActivePattern
    struct Case
    {
        PatternConfig config;
        int first;
        int second;
        int pattern;
        int expected;
    };
    const Case cases[] = {
        {CONFIG_SINGLE, 0, 0, 1, 1},  // to HDMI alone
        {CONFIG_SINGLE, 0, 0, 5, 0},  // LCD to D-SUB
        {CONFIG_SINGLE, 0, 0, 0, 0},  // unchanged
        {CONFIG_SINGLE, 2, 0, 0, 1},  // away from HDMI
        {CONFIG_SINGLE, 2, 0, 1, 0},  // HDMI unchanged
        {CONFIG_CLONE, 0, 2, 2, 0},   // unchanged
        {CONFIG_CLONE, 2, 0, 2, 1},   // same clone reported the other way round
        {CONFIG_CLONE, 0, 1, 4, 1},   // to extended with HDMI
        {CONFIG_EXTEND, 0, 2, 6, 1},  // away from extended with HDMI as second
        {CONFIG_SINGLE, 0, 2, 5, 0},  // single: the second slot does not count
        {CONFIG_CLONE, 0, 7, 6, 0},   // a slot outside the four is no display
        {CONFIG_CLONE, -1, 0, 5, 0},  // likewise
        {CONFIG_SINGLE, 0, 0, -1, 0}, // outside the list
        {CONFIG_SINGLE, 0, 0, 9, 0},  {CONFIG_SINGLE, 2, 0, 9, 0},
    };
    for (const Case& c : cases)
    {
        Activate(c.config, c.first, c.second);
        TestCtrl ctrl;
        ASSERT_EQ(1, ctrl.Init());
        EXPECT_EQ(c.expected, ctrl.InvolvesHdmi(c.pattern))
            << c.config << " " << c.first << " " << c.second << " pattern " << c.pattern;
    }
}

TEST_F(PatternModelTest, PatternAccessorsOutsideTheList)
{
    Connect({1, 2, 4, 0});
    TestCtrl ctrl;
    ASSERT_EQ(1, ctrl.Init());
    for (int k : {-1, 9, 1000})
    {
        SwitchPattern p = {7, 7, 7, 7};
        ctrl.GetPattern(k, &p);
        EXPECT_EQ(0, p.config);
        EXPECT_EQ(0, p.iconId);
        DisplayType first = 7;
        DisplayType second = 7;
        ctrl.GetPatternDisplayTypes(k, &first, &second);
        EXPECT_EQ(DISP_NONE, first);
        EXPECT_EQ(DISP_NONE, second);
    }
    DisplayType first = 0;
    DisplayType second = 0;
    ctrl.GetPatternDisplayTypes(2, &first, &second);
    EXPECT_EQ(DISP_LCD, first);
    EXPECT_EQ(DISP_HDMI, second);
    ctrl.GetPatternDisplayTypes(1, &first, &second);
    EXPECT_EQ(DISP_HDMI, first);
    EXPECT_EQ(DISP_NONE, second);
    ctrl.GetPatternDisplayTypes(8, &first, &second);
    EXPECT_EQ(DISP_DSUB, first);
    EXPECT_EQ(DISP_LCD, second);
}

TEST_F(PatternModelTest, SlotsOutsideTheFourHoldNoDisplay)
{
    Connect({1, 2, 4, 0});
    TestCtrl ctrl;
    ASSERT_EQ(1, ctrl.Init());
    for (int slot : {-1, 4, 7, 0x7FFFFFFF, -0x7FFFFFFF})
    {
        EXPECT_EQ(DISP_NONE, ctrl.TypeOfSlot(slot)) << slot;
        EXPECT_EQ(0, ctrl.IconOf(CONFIG_SINGLE, slot, 0, 0)) << slot;
        EXPECT_EQ(0, ctrl.IconOf(CONFIG_CLONE, 0, slot, 1)) << slot;
    }
    EXPECT_EQ(DISP_HDMI, ctrl.TypeOfSlot(2));
    EXPECT_EQ(IDB_CLONE_LCD_HDMI_ON, ctrl.IconOf(CONFIG_CLONE, 0, 2, 1));
    EXPECT_EQ(0, ctrl.IconOf(4, 0, 2, 0));
    EXPECT_EQ(0, ctrl.IconOf(0, 0, 2, 0));
}

TEST_F(PatternModelTest, SetIconSelectedReachesResolutionIcons)
{
    m_Displays.display1 = {Mode(1366, 768), Mode(1024, 768)};
    Connect({1, 0, 0, 0});
    TestCtrl ctrl;
    ASSERT_EQ(1, ctrl.Init());
    ASSERT_EQ(1, ctrl.GetPatternCount());
    ASSERT_EQ(2, ctrl.GetResolutionCount());

    ctrl.SetIconSelected(-1, 1);
    ctrl.SetIconSelected(2, 1); // the second resolution icon
    ctrl.SetIconSelected(3, 1); // beyond the combined list: ignored
    SwitchPattern p = {};
    ctrl.GetPattern(0, &p);
    EXPECT_EQ(IDB_SINGLE_LCD_OFF, p.iconId);
    ResolutionChoice r = {};
    ctrl.GetResolution(0, &r);
    EXPECT_EQ(0u, r.selected);
    ctrl.GetResolution(1, &r);
    EXPECT_EQ(1u, r.selected);
    ctrl.GetResolution(2, &r);
    EXPECT_EQ(0u, r.width);
    EXPECT_EQ(0u, r.selected);

    ctrl.SetIconSelected(2, 0);
    ctrl.GetResolution(1, &r);
    EXPECT_EQ(0u, r.selected);
}

TEST_F(PatternModelTest, ResolutionModeOfInit)
{
    // Mode 3 adds the 800 x 600 fall-back that this display lacks; mode 1 does not.
    m_Displays.display1 = {Mode(1920, 1080), Mode(1366, 768)};
    Connect({1, 2, 0, 0});
    struct Case
    {
        const wchar_t* fixedCloneMode;
        int ddcUnsupported;
        int asked;
        int count;
    };
    const Case cases[] = {
        {nullptr, 0, 1, 2},
        {nullptr, 1, 1, 3},
        {L"1", 0, 0, 3},
        {L"2", 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        m_Settings.Set(ini::kOption, ini::kFixedCloneMode, c.fixedCloneMode);
        TestCtrl ctrl;
        ctrl.ddcUnsupported = c.ddcUnsupported;
        ASSERT_EQ(1, ctrl.Init());
        EXPECT_EQ(0, ctrl.ddcAsked) << "the driver is asked only once the list is read";
        EXPECT_EQ(c.count, ctrl.GetResolutionCount()) << (c.fixedCloneMode ? c.fixedCloneMode : L"-");
        EXPECT_EQ(c.asked, ctrl.ddcAsked) << (c.fixedCloneMode ? c.fixedCloneMode : L"-");
    }
}
