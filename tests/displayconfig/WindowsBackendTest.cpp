// The Windows back-end in-process against the display-configuration stand-in of the simulated
// notebook: the slots and patterns of each kind of notebook (docks, USB and Thunderbolt monitors,
// two adapters, three displays), every pattern applied and checked in the notebook itself and read
// back, the technology answer that wins, the user's layout and the native modes kept, the ways
// tried in order, the validation before the apply, the buffer-size dance, the DDC answer, the
// resolution device, the log, test mode; the stand-in's refusals; and once against Wine's own
// answer.
#include "standins/displayconfig/DisplayConfigStandIn.h"
#include "standins/notebook/Notebook.h"
#include "switch/common/Names.h"
#include "switch/display/DispCtrlWindows.h"
#include "switch/res/resource.h"
#include "tests/display/DisplayFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr LONGLONG kInternal = 0x80000000LL;
constexpr LONGLONG kDvi = 4;
constexpr LONGLONG kHdmi = 5;
constexpr LONGLONG kDisplayPortExternal = 10;
constexpr LONGLONG kMiracast = 15;
constexpr LONGLONG kIndirectWired = 16;   // USB display adapters, DisplayLink docks
constexpr LONGLONG kIndirectVirtual = 17; // remote and streaming software
constexpr LONGLONG kUsbTunnel = 18;       // DisplayPort over USB4 / Thunderbolt 4
constexpr LONGLONG kDiscrete = 2;         // the adapter of a second graphics chip or a dock
constexpr INT32 kGenFailure = 31;

bool IsFinal(int status)
{
    return status == ERROR_BAD_CONFIGURATION || status == ERROR_INVALID_PARAMETER;
}

// The process id keeps parallel runs apart, and the counter keeps the fixtures within one run
// apart. Nothing is created here: the file appears when a notebook is saved under the name.
std::wstring TempNotebook()
{
    static int counter = 0;
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    // GetTempPathW ends its answer with a backslash, so the file name can be appended directly.
    return std::wstring(dir) + L"panelhop-dc-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L".ini";
}

// Reaches the back-end's state the way the pattern model sees it.
class WindowsProbe : public CDisplayCtrlWindows
{
public:
    const DisplayConfigTarget& Target(int slot) const { return m_Targets[slot]; }
    int ActiveConfig() const { return m_ActiveDispConfig; }
    SwitchPattern Pattern(int k) const
    {
        SwitchPattern p = {};
        GetPattern(k, &p);
        return p;
    }
    // The slots pattern k shows, its first display first.
    std::vector<int> Slots(int k) const
    {
        const SwitchPattern p = Pattern(k);
        const unsigned shown = SlotsShown(p.config, p.display0, p.display1);
        std::vector<int> slots = {p.display0};
        for (int slot = 0; slot < kSlotCount; ++slot)
        {
            if (slot != p.display0 && (shown & (1u << slot)) != 0)
            {
                slots.push_back(slot);
            }
        }
        return slots;
    }
    // The pattern of an arrangement, or -1.
    int Find(PatternConfig config) const
    {
        for (int k = 0; k < GetPatternCount(); ++k)
        {
            if (Pattern(k).config == config)
            {
                return k;
            }
        }
        return -1;
    }
};

class WindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flag is global and outlives a fixture, so it is reset on both sides of a test.
        // Otherwise the test that sets it to 1 would leave later ones running on settings instead
        // of the notebook.
        g_TestMode = 0;
        ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", m_Notebook.c_str());
    }
    void TearDown() override
    {
        g_TestMode = 0;
        ::DeleteFileW(m_Notebook.c_str());
        ::DeleteFileW(JournalPath(m_Notebook).c_str());
    }

    // Broadcasts stay off: other windows of the bench need not see them.
    void Use(Notebook nb)
    {
        nb.SetBroadcast(false);
        ASSERT_TRUE(nb.Save(m_Notebook));
        ClearJournal(m_Notebook);
    }
    Notebook Current() const
    {
        Notebook nb;
        nb.Load(m_Notebook);
        return nb;
    }
    std::vector<std::string> Calls(const std::string& function, const std::string& part = {}) const
    {
        std::vector<std::string> calls;
        for (const std::string& line : ReadJournal(m_Notebook))
        {
            if (line.compare(0, function.size() + 1, function + " ") == 0 &&
                (part.empty() || line.find(part) != std::string::npos))
            {
                calls.push_back(line);
            }
        }
        return calls;
    }
    // The name of the notebook's display in a slot of the controller.
    std::string NameOf(const WindowsProbe& ctrl, int slot) const
    {
        const Notebook nb = Current(); // the range must not outlive the notebook
        for (const Display& d : nb.Displays())
        {
            const DisplayConfigTarget& t = ctrl.Target(slot);
            if (static_cast<UINT32>(d.dcTarget) == t.id &&
                d.dcAdapter == ((static_cast<LONGLONG>(t.adapter.HighPart) << 32) | t.adapter.LowPart))
            {
                return d.name;
            }
        }
        return "?";
    }
    std::vector<std::string> NamesOf(const WindowsProbe& ctrl, const std::vector<int>& slots) const
    {
        std::vector<std::string> names;
        for (int slot : slots)
        {
            names.push_back(NameOf(ctrl, slot));
        }
        return names;
    }

    displaytest::SettingsFile m_Settings;
    ScopedDisplayConfigStandIn m_StandIn;
    std::wstring m_Notebook = TempNotebook();
};

std::string Describe(const std::vector<DisplaySource>& sources)
{
    std::string described;
    for (const DisplaySource& s : sources)
    {
        described += " [" + std::to_string(s.adapter) + "." + std::to_string(s.id) + " at " +
                     std::to_string(s.x) + "," + std::to_string(s.y) + " " + std::to_string(s.width) + "x" +
                     std::to_string(s.height) + ":";
        for (const std::string& name : s.displays)
        {
            described += " " + name;
        }
        described += "]";
    }
    return described;
}

// The notebook shows the arrangement of these displays (the first one first): one picture at the
// origin for a clone (one source, or a source per adapter at one place); for an extended desktop a
// source per display, the first one at the origin, each touching one of the others.
::testing::AssertionResult Shows(const Notebook& nb, PatternConfig config,
                                 const std::vector<std::string>& names)
{
    const std::vector<DisplaySource> sources = nb.Sources();
    std::vector<std::string> shown;
    for (const DisplaySource& s : sources)
    {
        shown.insert(shown.end(), s.displays.begin(), s.displays.end());
    }
    const bool all =
        shown.size() == names.size() && std::is_permutation(shown.begin(), shown.end(), names.begin());
    bool right = all && !sources.empty() && sources[0].x == 0 && sources[0].y == 0;
    if (config == CONFIG_CLONE || config == CONFIG_CLONE_ALL)
    {
        for (const DisplaySource& s : sources)
        {
            right =
                right && s.x == 0 && s.y == 0 && s.width == sources[0].width && s.height == sources[0].height;
        }
    }
    else
    {
        right = right && sources.size() == names.size() && sources[0].displays[0] == names[0];
        for (size_t i = 1; right && i < sources.size(); ++i)
        {
            right = right && sources[i].displays.size() == 1 &&
                    std::any_of(sources.begin(), sources.end(),
                                [&](const DisplaySource& other)
                                { return &other != &sources[i] && SourcesTouch(other, sources[i]); });
        }
    }
    if (right)
    {
        return ::testing::AssertionSuccess();
    }
    std::string wanted;
    for (const std::string& name : names)
    {
        wanted += " " + name;
    }
    return ::testing::AssertionFailure()
           << "config " << config << " of" << wanted << " but the notebook shows" << Describe(sources);
}

// The expectations for one notebook. The builder is a function because the test needs a fresh,
// unchanged notebook for each pattern it applies.
struct NotebookCase
{
    const char* what;
    std::function<Notebook()> build;
    std::vector<std::string> slots; // the displays in slot order
    // With the LCD and one switchable external there are five patterns: 0 the LCD alone, 1 the
    // external alone, 2 clone, 3 extended with the LCD primary, 4 extended with the external
    // primary. The field active is an index into this list, or 0 when there is one pattern.
    int patterns;
    int active;
    bool wireless; // the wireless display is attached
};

// The LCD is added before the other display. The name given as first is the primary; second stays
// empty for a single display.
Notebook WithLcd(Display other, Arrangement arrangement, const std::string& first,
                 const std::string& second = {})
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(std::move(other));
    nb.SetActive(arrangement, first, second);
    return nb;
}

// The LCD, an HDMI and a D-SUB monitor, with graphics that show three at once.
Notebook ThreeDisplays(std::vector<DisplaySource> sources)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).Add(Display::Dsub("CRT")).SetMaxShown(3);
    nb.SetSources(std::move(sources));
    return nb;
}

// A dock: the LCD, an HDMI monitor and a DisplayPort monitor, the DisplayPort one extended.
Notebook Dock()
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD"))
        .Add(Display::Hdmi("HDMI"))
        .Add(Display::Hdmi("DP").Technology(kDisplayPortExternal));
    nb.SetMaxShown(3).SetActive(Arrangement::Extend, "LCD", "DP");
    return nb;
}

// The panel on the integrated adapter, the HDMI connector on the discrete one.
Notebook TwoAdapters(Arrangement arrangement, const std::string& first, const std::string& second = {})
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI").DisplayConfig(kDiscrete, 0x100));
    nb.SetActive(arrangement, first, second);
    return nb;
}

// Patterns with three displays: the nine pairs and singles, then extended over all (9), one picture
// on all (10) and the externals only (11).
const NotebookCase kNotebooks[] = {
    {"LCD alone",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD")).SetActive(Arrangement::Single, "LCD");
         return nb;
     },
     {"LCD"},
     1,
     0,
     false},
    {"LCD and D-SUB cloned",
     [] { return WithLcd(Display::Dsub("CRT"), Arrangement::Clone, "LCD", "CRT"); },
     {"LCD", "CRT"},
     5,
     2,
     false},
    {"LCD and HDMI extended, HDMI primary",
     [] { return WithLcd(Display::Hdmi("HDMI"), Arrangement::Extend, "HDMI", "LCD"); },
     {"LCD", "HDMI"},
     5,
     4,
     false},
    {"LCD and DVI",
     [] { return WithLcd(Display::Hdmi("DVI").Technology(kDvi), Arrangement::Single, "LCD"); },
     {"LCD", "DVI"},
     5,
     0,
     false},
    {"LCD and DisplayPort, DisplayPort alone",
     [] { return WithLcd(Display::Hdmi("DP").Technology(kDisplayPortExternal), Arrangement::Single, "DP"); },
     {"LCD", "DP"},
     5,
     1,
     false},
    {"LCD and Miracast cloned",
     [] { return WithLcd(Display::Hdmi("WIDI").Technology(kMiracast), Arrangement::Clone, "LCD", "WIDI"); },
     {"LCD", "WIDI"},
     5,
     2,
     true},
    {"LCD and TV",
     [] { return WithLcd(Display::Tv("TV"), Arrangement::Single, "LCD"); },
     {"LCD", "TV"},
     1,
     0,
     false},
    {"DisplayPort over USB4 or Thunderbolt, extended",
     [] { return WithLcd(Display::Hdmi("USB4").Technology(kUsbTunnel), Arrangement::Extend, "LCD", "USB4"); },
     {"LCD", "USB4"},
     5,
     3,
     false},
    // A DisplayLink dock is an adapter of its own: its clone has two sources at one place.
    {"DisplayLink dock",
     []
     {
         return WithLcd(Display::Hdmi("LINK").Technology(kIndirectWired).DisplayConfig(kDiscrete, 0x100),
                        Arrangement::Clone, "LCD", "LINK");
     },
     {"LCD", "LINK"},
     5,
     2,
     false},
    {"a virtual display of remote software",
     []
     { return WithLcd(Display::Other("VIRTUAL").Technology(kIndirectVirtual), Arrangement::Single, "LCD"); },
     {"LCD"},
     1,
     0,
     false},
    {"two adapters, cloned",
     [] { return TwoAdapters(Arrangement::Clone, "LCD", "HDMI"); },
     {"LCD", "HDMI"},
     5,
     2,
     false},
    {"two adapters, HDMI primary",
     [] { return TwoAdapters(Arrangement::Extend, "HDMI", "LCD"); },
     {"LCD", "HDMI"},
     5,
     4,
     false},
    // No way to show one picture on both: no clone, the rest as before.
    {"two adapters that cannot clone",
     []
     {
         Notebook nb = TwoAdapters(Arrangement::Single, "LCD");
         nb.SetCrossAdapterClone(false);
         return nb;
     },
     {"LCD", "HDMI"},
     4,
     0,
     false},
    // Two monitors on a dock, the second one in use: the pairs take it.
    {"dock with HDMI and DisplayPort, DisplayPort extended", Dock, {"LCD", "HDMI", "DP"}, 8, 3, false},
    {"three displays extended",
     []
     {
         return ThreeDisplays({{1, 0, 0, 0, 1366, 768, {"LCD"}},
                               {1, 1, 1366, 0, 1920, 1080, {"HDMI"}},
                               {1, 2, 3286, 0, 1280, 1024, {"CRT"}}});
     },
     {"LCD", "HDMI", "CRT"},
     12,
     9,
     false},
    {"three displays showing one picture",
     [] {
         return ThreeDisplays({{1, 0, 0, 0, 1280, 720, {"LCD", "HDMI", "CRT"}}});
     },
     {"LCD", "HDMI", "CRT"},
     12,
     10,
     false},
    {"the external displays only",
     [] {
         return ThreeDisplays({{1, 1, 0, 0, 1920, 1080, {"HDMI"}}, {1, 2, 1920, 0, 1280, 1024, {"CRT"}}});
     },
     {"LCD", "HDMI", "CRT"},
     12,
     11,
     false},
    // Graphics that show two displays at once: of the arrangements over all, the externals only.
    {"two externals, LCD and D-SUB extended",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).Add(Display::Dsub("CRT"));
         nb.SetActive(Arrangement::Extend, "LCD", "CRT");
         return nb;
     },
     {"LCD", "HDMI", "CRT"},
     10,
     7,
     false},
    {"lid closed: the LCD cannot show anything",
     []
     {
         // An unavailable LCD gets no slot, so HDMI moves up to slot 0 and its single pattern
         // becomes index 0.
         Notebook nb;
         nb.Add(Display::Lcd("LCD").Unavailable()).Add(Display::Hdmi("HDMI"));
         nb.SetActive(Arrangement::Single, "HDMI");
         return nb;
     },
     {"HDMI"},
     1,
     0,
     false},
    // The LCD first whatever its id, then by adapter and target id; the fifth has no slot.
    {"a fifth target",
     []
     {
         // Added out of order on purpose of the sort: the LCD takes slot 0 despite 0x107, then
         // adapter 1 follows with TV 0x101, HDMI 0x103 and CRT 0x105. HDMI2 has the lowest id,
         // 0x100, but sits on adapter 2, so it comes fifth and is left out.
         Notebook nb;
         nb.Add(Display::Hdmi("HDMI2").DisplayConfig(2, 0x100))
             .Add(Display::Dsub("CRT").DisplayConfig(1, 0x105))
             .Add(Display::Lcd("LCD").DisplayConfig(1, 0x107))
             .Add(Display::Hdmi("HDMI").DisplayConfig(1, 0x103))
             .Add(Display::Tv("TV").DisplayConfig(1, 0x101));
         nb.SetActive(Arrangement::Single, "LCD");
         return nb;
     },
     {"LCD", "TV", "HDMI", "CRT"},
     10,
     0,
     false},
    // Where the two answers disagree the target name wins (Wine's answer is the first case); were it
    // the path's, each notebook would show two displays of one kind and a single pattern.
    {"path external DisplayPort, name internal",
     []
     {
         // The first argument of Technology is the path's answer, the second the target name's.
         // Going by the name, PANEL is internal and pairs with HDMI, which gives five patterns.
         Notebook nb;
         nb.Add(Display::Lcd("PANEL").Technology(kDisplayPortExternal, kInternal)).Add(Display::Hdmi("HDMI"));
         nb.SetActive(Arrangement::Single, "PANEL");
         return nb;
     },
     {"PANEL", "HDMI"},
     5,
     0,
     false},
    {"path internal, name HDMI",
     []
     { return WithLcd(Display::Hdmi("BOX").Technology(kInternal, kHdmi), Arrangement::Clone, "LCD", "BOX"); },
     {"LCD", "BOX"},
     5,
     2,
     false},
    // Without the name, the path's technology decides: both displays are external.
    {"path external DisplayPort, no name",
     []
     {
         // The same two displays as in the earlier PANEL case, but 1000 failures outlast the name
         // queries of a run. Two externals form no pair, so the count falls from five to one.
         Notebook nb;
         nb.Add(Display::Lcd("PANEL").Technology(kDisplayPortExternal, kInternal)).Add(Display::Hdmi("HDMI"));
         nb.SetActive(Arrangement::Single, "PANEL");
         nb.FailNext("DisplayConfigGetDeviceInfo", 1000, kGenFailure);
         return nb;
     },
     {"PANEL", "HDMI"},
     1,
     0,
     false},
};

TEST_F(WindowsTest, EachNotebookGivesItsPatternsAndEveryPatternIsShownAfterItsApply)
{
    for (const NotebookCase& c : kNotebooks)
    {
        SCOPED_TRACE(c.what);
        Use(c.build());
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        std::vector<std::string> slots;
        for (int slot = 0; slot < kSlotCount && ctrl.TypeOfSlot(slot) != DISP_NONE; ++slot)
        {
            slots.push_back(NameOf(ctrl, slot));
        }
        EXPECT_EQ(c.slots, slots);
        ASSERT_EQ(c.patterns, ctrl.GetPatternCount());
        EXPECT_EQ(c.active, ctrl.FindActivePattern());
        EXPECT_EQ(c.wireless ? 1 : 0, ctrl.IsExternalDigitalAttached());

        for (int k = 0; k < c.patterns; ++k)
        {
            SCOPED_TRACE("pattern " + std::to_string(k));
            Use(c.build());
            WindowsProbe before;
            ASSERT_EQ(1, before.Init());
            ASSERT_EQ(0, before.ApplyPattern(k));
            const SwitchPattern p = before.Pattern(k);
            const Notebook applied = Current();
            EXPECT_TRUE(Shows(applied, p.config, NamesOf(before, before.Slots(k))));
            // The next run finds the arrangement it made, and applying it again changes nothing.
            WindowsProbe after;
            ASSERT_EQ(1, after.Init());
            EXPECT_EQ(k, after.FindActivePattern());
            ASSERT_EQ(0, after.ApplyPattern(k));
            EXPECT_EQ(Describe(applied.Sources()), Describe(Current().Sources()));
        }
    }
}

// LCD alone at 1366 x 768 on source 0; HDMI prefers 1920 x 1080.
TEST_F(WindowsTest, ApplyIsValidatedFirstAndKeepsTheSizeOfADisplayThatStaysOnItsSource)
{
    const struct
    {
        int pattern;
        std::string primary;
        int primaryWidth;
        int otherSource;
    } cases[] = {
        {3, "LCD", 1366, 1},  // extended, LCD primary: HDMI joins on the free source, to the right
        {4, "HDMI", 1920, 0}, // extended, HDMI primary: the LCD stays on source 0, right of HDMI
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        Use(WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD"));
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        // Init queries device information too; dropping its calls leaves the counts below to the
        // apply alone.
        ClearJournal(m_Notebook);
        ASSERT_EQ(0, ctrl.ApplyPattern(c.pattern));

        const auto sets = Calls("SetDisplayConfig");
        ASSERT_EQ(2u, sets.size());
        // In the Windows flags, 0x460 is SDC_VALIDATE with SDC_USE_SUPPLIED_DISPLAY_CONFIG and
        // SDC_ALLOW_CHANGES. The second call, 0x6a0, replaces validate with SDC_APPLY and adds
        // SDC_SAVE_TO_DATABASE. Finding the text at position 0 makes each check a prefix test.
        EXPECT_EQ(0u, sets[0].find("SetDisplayConfig flags=0x460 paths=2 modes=2 ")) << sets[0];
        EXPECT_EQ(0u, sets[1].find("SetDisplayConfig flags=0x6a0 paths=2 modes=2 ")) << sets[1];
        EXPECT_EQ(1u, Calls("DisplayConfigGetDeviceInfo", "type=3 ").size()); // HDMI's preferred mode

        const std::vector<DisplaySource> sources = Current().Sources();
        ASSERT_EQ(2u, sources.size());
        EXPECT_EQ(std::vector<std::string>{c.primary}, sources[0].displays);
        EXPECT_EQ(c.primaryWidth, sources[0].width);
        EXPECT_EQ(c.otherSource, sources[1].id);
        // The other display starts at the primary's width: x = 1366 when HDMI joins the LCD, x =
        // 1920 when HDMI becomes primary. The LCD then moves on the desktop but keeps source 0.
        EXPECT_EQ(c.primaryWidth, sources[1].x);
    }
}

// Clone LCD + HDMI has two ways: on source 0, which shows the LCD now, then on source 1. A refusal
// that cannot change goes on to the next way at once; a locked desktop is asked again.
TEST_F(WindowsTest, TheWaysAreValidatedInOrderAndARefusedTopologyIsNeverApplied)
{
    const struct
    {
        const char* what;
        const char* function;
        int failures;
        INT32 status;
        int result;
        size_t validations;
        size_t applies;
        const wchar_t* line;
        int lines;
        int cloneSource; // where the clone is shown, -1 none
    } cases[] = {
        {"both ways refused", "SetDisplayConfig.validate", 5, ERROR_BAD_CONFIGURATION,
         ERROR_BAD_CONFIGURATION, 2, 0, L"SetDisplayConfig(SDC_VALIDATE) error:1610", 2, -1},
        {"both ways malformed", "SetDisplayConfig.validate", 5, ERROR_INVALID_PARAMETER,
         ERROR_INVALID_PARAMETER, 2, 0, L"SetDisplayConfig(SDC_VALIDATE) error:87", 2, -1},
        {"the first way refused", "SetDisplayConfig.validate", 1, ERROR_BAD_CONFIGURATION, 0, 2, 1,
         L"SetDisplayConfig(SDC_VALIDATE) error:1610", 1, 1},
        {"a locked session", "SetDisplayConfig", 5, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 5, 0,
         L"SetDisplayConfig(SDC_VALIDATE) error:5", 5, -1},
        {"locked twice, then free", "SetDisplayConfig", 2, ERROR_ACCESS_DENIED, 0, 3, 1,
         L"SetDisplayConfig(SDC_VALIDATE) error:5", 2, 0},
        {"the apply failing twice", "SetDisplayConfig.apply", 2, kGenFailure, 0, 3, 3,
         L"SetDisplayConfig error:31", 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD");
        nb.FailNext(c.function, c.failures, c.status);
        Use(nb);
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        const displaytest::LogCapture log;
        EXPECT_EQ(c.result, ctrl.ApplyPattern(2));
        EXPECT_EQ(c.validations, Calls("SetDisplayConfig", "flags=0x460 ").size());
        EXPECT_EQ(c.applies, Calls("SetDisplayConfig", "flags=0x6a0 ").size());
        const auto lines = log.Lines();
        EXPECT_EQ(c.lines, std::count(lines.begin(), lines.end(), std::wstring(c.line)));
        EXPECT_EQ(c.result == 0 ? 1 : 0,
                  std::count(lines.begin(), lines.end(), L"SetDisplayConfig complete"));
        EXPECT_EQ(IsFinal(c.result) ? 1 : 0,
                  std::count(lines.begin(), lines.end(), L"Topology error:refused Config=2 Disp0=0 Disp1=1"));
        const Notebook after = Current();
        EXPECT_EQ(c.cloneSource != -1 ? Arrangement::Clone : Arrangement::Single, after.Active());
        if (c.cloneSource != -1)
        {
            EXPECT_EQ(c.cloneSource, after.Sources()[0].id);
        }
    }
    // Outside the list: refused without a call.
    Use(WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD"));
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    ClearJournal(m_Notebook);
    EXPECT_NE(0, ctrl.ApplyPattern(5));
    EXPECT_NE(0, ctrl.ApplyPattern(-1));
    EXPECT_TRUE(ReadJournal(m_Notebook).empty());
}

// Slots of the dock: LCD 0, HDMI 1, DP 2. The HDMI rows take the one that is on now, else the first;
// the arrangements over every display take both.
TEST_F(WindowsTest, PatternsTakeTheExternalDisplayThatIsOnNow)
{
    const struct
    {
        const char* what;
        Arrangement arrangement;
        const char* first;
        const char* second;
        const char* taken;
        int active;
    } cases[] = {
        {"DisplayPort extended", Arrangement::Extend, "LCD", "DP", "DP", 3},
        {"DisplayPort primary", Arrangement::Extend, "DP", "LCD", "DP", 4},
        {"DisplayPort alone", Arrangement::Single, "DP", "", "DP", 1},
        {"HDMI cloned", Arrangement::Clone, "LCD", "HDMI", "HDMI", 2},
        {"the LCD alone", Arrangement::Single, "LCD", "", "HDMI", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = Dock();
        nb.SetActive(c.arrangement, c.first, c.second);
        Use(nb);
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        ASSERT_EQ(8, ctrl.GetPatternCount());
        EXPECT_EQ(c.active, ctrl.FindActivePattern());
        EXPECT_EQ(std::vector<std::string>{c.taken}, NamesOf(ctrl, ctrl.Slots(1)));
        for (int k = 2; k <= 4; ++k)
        {
            const std::vector<std::string> names = NamesOf(ctrl, ctrl.Slots(k));
            EXPECT_EQ(1, std::count(names.begin(), names.end(), c.taken)) << k;
        }
        EXPECT_EQ((std::vector<std::string>{"LCD", "HDMI", "DP"}), NamesOf(ctrl, ctrl.Slots(5)));
        EXPECT_EQ((std::vector<std::string>{"HDMI", "DP"}), NamesOf(ctrl, ctrl.Slots(7)));
    }
}

// From the LCD alone: extended over all with the LCD primary and the others to its right in slot
// order, one picture on all, the externals extended with the first one primary.
TEST_F(WindowsTest, TheArrangementsOverEveryDisplayAreLaidOutInSlotOrder)
{
    const struct
    {
        PatternConfig config;
        const char* sources;
    } cases[] = {
        {CONFIG_EXTEND_ALL,
         " [1.0 at 0,0 1366x768: LCD] [1.1 at 1366,0 1920x1080: HDMI] [1.2 at 3286,0 1280x1024: CRT]"},
        {CONFIG_CLONE_ALL, " [1.0 at 0,0 1366x768: LCD HDMI CRT]"},
        {CONFIG_EXTERNAL_ONLY, " [1.0 at 0,0 1920x1080: HDMI] [1.1 at 1920,0 1280x1024: CRT]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.config);
        Use(ThreeDisplays({{1, 0, 0, 0, 1366, 768, {"LCD"}}}));
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        const int k = ctrl.Find(c.config);
        ASSERT_NE(-1, k);
        ASSERT_EQ(0, ctrl.ApplyPattern(k));
        EXPECT_EQ(c.sources, Describe(Current().Sources()));
    }
}

// While the same displays stay extended, each keeps its side and offset: only the primary moves to
// the origin. Otherwise the second display goes to the right of the primary.
TEST_F(WindowsTest, TheUsersLayoutIsKeptWhileTheSameDisplaysStayExtended)
{
    const struct
    {
        const char* what;
        std::vector<DisplaySource> before;
        PatternConfig config;
        bool lcdFirst;
        const char* after;
    } cases[] = {
        {"the panel left of the monitor, again",
         {{1, 0, 0, 0, 1920, 1080, {"HDMI"}}, {1, 1, -1366, 0, 1366, 768, {"LCD"}}},
         CONFIG_EXTEND,
         false,
         " [1.0 at 0,0 1920x1080: HDMI] [1.1 at -1366,0 1366x768: LCD]"},
        {"the panel left of the monitor, the panel made primary",
         {{1, 0, 0, 0, 1920, 1080, {"HDMI"}}, {1, 1, -1366, 0, 1366, 768, {"LCD"}}},
         CONFIG_EXTEND,
         true,
         " [1.1 at 0,0 1366x768: LCD] [1.0 at 1366,0 1920x1080: HDMI]"},
        {"the monitor above the panel, moved right",
         {{1, 0, 0, 0, 1366, 768, {"LCD"}}, {1, 1, -277, -1080, 1920, 1080, {"HDMI"}}},
         CONFIG_EXTEND,
         false,
         " [1.1 at 0,0 1920x1080: HDMI] [1.0 at 277,1080 1366x768: LCD]"},
        {"cloned before: the default place",
         {{1, 0, 0, 0, 1366, 768, {"LCD", "HDMI"}}},
         CONFIG_EXTEND,
         true,
         " [1.0 at 0,0 1366x768: LCD] [1.1 at 1366,0 1920x1080: HDMI]"},
        {"three displays of the user's own, again",
         {{1, 0, 0, 0, 1366, 768, {"LCD"}},
          {1, 1, -277, -1080, 1920, 1080, {"HDMI"}},
          {1, 2, -1280, 0, 1280, 1024, {"CRT"}}},
         CONFIG_EXTEND_ALL,
         true,
         " [1.0 at 0,0 1366x768: LCD] [1.1 at -277,-1080 1920x1080: HDMI] [1.2 at -1280,0 1280x1024: CRT]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Use(ThreeDisplays(c.before));
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        int k = ctrl.Find(c.config);
        if (c.config == CONFIG_EXTEND && !c.lcdFirst)
        {
            k = 4; // extended, HDMI primary
        }
        ASSERT_EQ(c.config, ctrl.Pattern(k).config);
        ASSERT_EQ(0, ctrl.ApplyPattern(k));
        EXPECT_EQ(c.after, Describe(Current().Sources()));
    }
}

// A clone at a common mode: whatever leaves it gets its preferred mode back (LCD 1366 x 768, HDMI
// 1920 x 1080, D-SUB 1280 x 1024); the clone itself stays as it is.
TEST_F(WindowsTest, ADisplayLeavingACloneGetsItsPreferredModeBack)
{
    const struct
    {
        const char* what;
        std::function<Notebook()> build;
        int pattern;
        const char* after;
    } cases[] = {
        {"LCD alone",
         [] {
             return ThreeDisplays({{1, 0, 0, 0, 1280, 720, {"LCD", "HDMI"}}});
         },
         0, " [1.0 at 0,0 1366x768: LCD]"},
        {"HDMI alone",
         [] {
             return ThreeDisplays({{1, 0, 0, 0, 1280, 720, {"LCD", "HDMI"}}});
         },
         1, " [1.0 at 0,0 1920x1080: HDMI]"},
        {"extended, LCD primary",
         [] {
             return ThreeDisplays({{1, 0, 0, 0, 1280, 720, {"LCD", "HDMI"}}});
         },
         3, " [1.0 at 0,0 1366x768: LCD] [1.1 at 1366,0 1920x1080: HDMI]"},
        {"extended, HDMI primary",
         [] {
             return ThreeDisplays({{1, 0, 0, 0, 1280, 720, {"LCD", "HDMI"}}});
         },
         4, " [1.0 at 0,0 1920x1080: HDMI] [1.1 at 1920,0 1366x768: LCD]"},
        {"the clone again",
         [] {
             return ThreeDisplays({{1, 0, 0, 0, 1280, 720, {"LCD", "HDMI"}}});
         },
         2, " [1.0 at 0,0 1280x720: LCD HDMI]"},
        {"a monitor without DDC alone",
         [] { return WithLcd(Display::Dsub("CRT").NoDdc(), Arrangement::Clone, "LCD", "CRT"); }, 1,
         " [1.0 at 0,0 1280x1024: CRT]"},
        {"two adapters, extended", [] { return TwoAdapters(Arrangement::Clone, "LCD", "HDMI"); }, 3,
         " [1.0 at 0,0 1366x768: LCD] [2.0 at 1366,0 1920x1080: HDMI]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = c.build();
        if (std::string(c.what) == "a monitor without DDC alone")
        {
            nb.SetSources({{1, 0, 0, 0, 1024, 768, {"LCD", "CRT"}}});
        }
        Use(nb);
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        ASSERT_EQ(0, ctrl.ApplyPattern(c.pattern));
        EXPECT_EQ(c.after, Describe(Current().Sources()));
    }
}

// The panel on one adapter, HDMI on another: the clone is two sources at one place with one size,
// the panel's first; it is offered only when Windows validates it, which Init asks once or twice.
TEST_F(WindowsTest, ACloneOverTwoAdaptersIsOfferedWhereWindowsValidatesIt)
{
    const struct
    {
        const char* what;
        bool crossClone;
        int patterns;
        size_t validations; // at start
    } cases[] = {
        {"graphics that clone across adapters", true, 5, 1},
        {"graphics that cannot", false, 4, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = TwoAdapters(Arrangement::Single, "LCD");
        nb.SetCrossAdapterClone(c.crossClone);
        Use(nb);
        const displaytest::LogCapture log;
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        EXPECT_EQ(c.patterns, ctrl.GetPatternCount());
        EXPECT_EQ(c.validations, Calls("SetDisplayConfig", "flags=0x460 ").size());
        EXPECT_TRUE(Calls("SetDisplayConfig", "flags=0x6a0 ").empty());
        const auto lines = log.Lines();
        EXPECT_EQ(c.crossClone ? 0 : 1,
                  std::count(lines.begin(), lines.end(), L"Topology error:refused Config=2 Disp0=0 Disp1=1"));
        EXPECT_EQ(c.crossClone ? 2 : -1, ctrl.Find(CONFIG_CLONE));
        if (c.crossClone)
        {
            ASSERT_EQ(0, ctrl.ApplyPattern(2));
            EXPECT_EQ(" [1.0 at 0,0 1366x768: LCD] [2.0 at 0,0 1366x768: HDMI]",
                      Describe(Current().Sources()));
            EXPECT_EQ(Arrangement::Clone, Current().Active());
        }
    }
    // One adapter: the clone every adapter has needs no question at start.
    Use(WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD"));
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_TRUE(Calls("SetDisplayConfig").empty());
}

// What Init asks of Windows beyond its one query and the target names: nothing with two displays
// on one adapter; with three, one validation for each arrangement over every display, and the
// preferred modes of the displays that are off.
TEST_F(WindowsTest, InitValidatesOnlyWhatNeedsIt)
{
    Use(ThreeDisplays({{1, 0, 0, 0, 1366, 768, {"LCD"}}}));
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_EQ(12, ctrl.GetPatternCount());
    EXPECT_EQ(3u, Calls("SetDisplayConfig", "flags=0x460 ").size());
    EXPECT_EQ(1u, Calls("QueryDisplayConfig").size()); // the active paths are in the all-paths answer
    EXPECT_EQ(3u, Calls("DisplayConfigGetDeviceInfo", "type=2 ").size()); // target names
    EXPECT_EQ(4u, Calls("DisplayConfigGetDeviceInfo", "type=3 ").size()); // HDMI and CRT, twice
}

TEST_F(WindowsTest, EveryTargetLeftOutIsLoggedWithItsTechnology)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD"))
        .Add(Display::Hdmi("USB4").Technology(kUsbTunnel))
        .Add(Display::Hdmi("LINK").Technology(kIndirectWired).DisplayConfig(kDiscrete, 0x100))
        .Add(Display::Other("VIRTUAL").Technology(kIndirectVirtual))
        .Add(Display::Other("ODD"))
        .Add(Display::Hdmi("LID").Unavailable())
        .Add(Display::Dsub("CRT"))
        .Add(Display::Hdmi("FIFTH"));
    nb.SetActive(Arrangement::Single, "LCD");
    Use(nb);
    const displaytest::LogCapture log;
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_EQ((std::vector<std::string>{"LCD", "USB4", "CRT", "FIFTH"}),
              NamesOf(ctrl, std::vector<int>{0, 1, 2, 3}));
    const auto lines = log.Lines();
    for (const wchar_t* line : {L"Target:0x103 left out:Technology:0x11 virtual display",
                                L"Target:0x104 left out:Technology:0xffffffff unknown",
                                L"Target:0x105 left out:Technology:0x5 not available",
                                L"Target:0x100 left out:Technology:0x10 no slot"})
    {
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), std::wstring(line)))
            << ::testing::PrintToString(line);
    }
    EXPECT_EQ(4, std::count_if(lines.begin(), lines.end(),
                               [](const std::wstring& l)
                               { return l.find(L" left out:") != std::wstring::npos; }));
}

// After "D-SUB alone" on source 1, the clone lands on source 1: the list and the change go to its
// GDI device, not to "\\.\DISPLAY1".
TEST_F(WindowsTest, TheResolutionsActOnTheSourceOfTheFirstDisplay)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT")).SetActive(Arrangement::Extend, "LCD", "CRT");
    Use(nb);
    {
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        ASSERT_EQ(0, ctrl.ApplyPattern(1)); // D-SUB alone
    }
    EXPECT_EQ(" [1.1 at 0,0 1280x1024: CRT]", Describe(Current().Sources()));

    displaytest::FakeDisplays modes;
    modes.name1 = L"\\\\.\\DISPLAY2";
    modes.display1 = {displaytest::Mode(1280, 1024), displaytest::Mode(1024, 768),
                      displaytest::Mode(800, 600)};
    modes.current = displaytest::Mode(800, 600);
    const displaytest::LogCapture log;
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_EQ(1, ctrl.FindActivePattern());
    ASSERT_EQ(0, ctrl.ApplyPattern(2)); // clone LCD + D-SUB
    EXPECT_EQ(" [1.1 at 0,0 1366x768: LCD CRT]", Describe(Current().Sources()));
    ctrl.EnumerateResolutions(RESMODE_DSUB_CLONE);
    EXPECT_EQ(3, ctrl.GetResolutionCount());
    EXPECT_EQ(1, ctrl.SelectResolution(0));
    EXPECT_EQ((std::vector<std::wstring>{L"\\\\.\\DISPLAY2", L"\\\\.\\DISPLAY2", L"\\\\.\\DISPLAY2"}),
              modes.asked);
    ASSERT_EQ(2u, modes.changes.size());
    for (const displaytest::ModeChange& change : modes.changes)
    {
        EXPECT_EQ(L"\\\\.\\DISPLAY2", change.device);
    }
    const auto lines = log.Lines();
    EXPECT_EQ(
        1,
        std::count(lines.begin(), lines.end(),
                   std::wstring(
                       L"ResolutionDevice Slot:0 Device:\\\\.\\DISPLAY2 Second:\\\\.\\DISPLAY2 Sources:1")));
}

// One picture on two adapters: its two sources change together, or it would come apart.
TEST_F(WindowsTest, AResolutionChangeOfACloneOverTwoAdaptersGoesToBothSources)
{
    Use(TwoAdapters(Arrangement::Clone, "LCD", "HDMI"));
    displaytest::FakeDisplays modes;
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_EQ(1, ctrl.ChangeResolution(1024, 768));
    const std::vector<std::pair<std::wstring, DWORD>> expected = {
        {L"\\\\.\\DISPLAY1", CDS_TEST},
        {L"\\\\.\\DISPLAY2", CDS_TEST},
        {L"\\\\.\\DISPLAY1", CDS_UPDATEREGISTRY | CDS_NORESET},
        {L"\\\\.\\DISPLAY2", CDS_UPDATEREGISTRY | CDS_NORESET},
        {L"", 0},
    };
    std::vector<std::pair<std::wstring, DWORD>> changes;
    for (const displaytest::ModeChange& change : modes.changes)
    {
        changes.push_back({change.device, change.flags});
    }
    EXPECT_EQ(expected, changes);
}

// The stand-in refuses what Windows documents as refused, so that a test of the back-end can fail:
// each case spoils one thing of a valid extended desktop (LCD on source 0 at the origin, HDMI made
// active on source 1 to its right).
TEST_F(WindowsTest, TheStandInRefusesWhatWindowsRefuses)
{
    const struct
    {
        const char* what;
        std::function<void(Notebook&)> notebook;
        std::function<void(DISPLAYCONFIG_PATH_INFO*, DISPLAYCONFIG_MODE_INFO*)> spoil;
        LONG status;
    } cases[] = {
        {"the valid desktop", [](Notebook&) {}, [](DISPLAYCONFIG_PATH_INFO*, DISPLAYCONFIG_MODE_INFO*) {}, 0},
        {"an inactive entry's leftovers", [](Notebook&) {},
         [](DISPLAYCONFIG_PATH_INFO* p, DISPLAYCONFIG_MODE_INFO*)
         {
             p[1].targetInfo.rotation = static_cast<DISPLAYCONFIG_ROTATION>(0);
             p[1].targetInfo.scaling = static_cast<DISPLAYCONFIG_SCALING>(0);
         },
         ERROR_INVALID_PARAMETER},
        {"a refresh rate of 0/0 with progressive scan lines", [](Notebook&) {},
         [](DISPLAYCONFIG_PATH_INFO* p, DISPLAYCONFIG_MODE_INFO*)
         { p[1].targetInfo.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE; },
         ERROR_INVALID_PARAMETER},
        {"a refresh rate with the scan lines unspecified", [](Notebook&) {},
         [](DISPLAYCONFIG_PATH_INFO* p, DISPLAYCONFIG_MODE_INFO*) {
             p[1].targetInfo.refreshRate = {60, 1};
         },
         ERROR_INVALID_PARAMETER},
        {"a source of another adapter", [](Notebook&) {},
         [](DISPLAYCONFIG_PATH_INFO* p, DISPLAYCONFIG_MODE_INFO* m)
         {
             p[1].sourceInfo.adapterId.LowPart = 2;
             m[1].adapterId.LowPart = 2;
         },
         ERROR_INVALID_PARAMETER},
        {"a gap", [](Notebook&) {},
         [](DISPLAYCONFIG_PATH_INFO*, DISPLAYCONFIG_MODE_INFO* m) { m[1].sourceMode.position.x = 1400; },
         ERROR_BAD_CONFIGURATION},
        {"an overlap", [](Notebook&) {},
         [](DISPLAYCONFIG_PATH_INFO*, DISPLAYCONFIG_MODE_INFO* m) { m[1].sourceMode.position.x = 1000; },
         ERROR_BAD_CONFIGURATION},
        {"no primary at the origin", [](Notebook&) {},
         [](DISPLAYCONFIG_PATH_INFO*, DISPLAYCONFIG_MODE_INFO* m)
         {
             m[0].sourceMode.position.x = 10;
             m[1].sourceMode.position.x = 1376;
         },
         ERROR_BAD_CONFIGURATION},
        {"two sources of one adapter at one place", [](Notebook&) {},
         [](DISPLAYCONFIG_PATH_INFO*, DISPLAYCONFIG_MODE_INFO* m) { m[1].sourceMode = m[0].sourceMode; },
         ERROR_BAD_CONFIGURATION},
        {"more displays than the graphics shows", [](Notebook& nb) { nb.SetMaxShown(1); },
         [](DISPLAYCONFIG_PATH_INFO*, DISPLAYCONFIG_MODE_INFO*) {}, ERROR_BAD_CONFIGURATION},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD");
        c.notebook(nb);
        Use(nb);
        CDisplayCtrlWindows::Answer all;
        UINT32 pathCount = 0;
        UINT32 modeCount = 0;
        ASSERT_EQ(0, g_DisplayConfigApi.getBufferSizes(QDC_ALL_PATHS, &pathCount, &modeCount));
        all.paths.resize(pathCount);
        all.modes.resize(modeCount);
        ASSERT_EQ(0, g_DisplayConfigApi.query(QDC_ALL_PATHS, &pathCount, all.paths.data(), &modeCount,
                                              all.modes.data(), nullptr));
        // Path 0: LCD on source 0, active. The inactive one of HDMI on source 1, made active.
        const auto hdmi = std::find_if(all.paths.begin(), all.paths.end(),
                                       [](const DISPLAYCONFIG_PATH_INFO& p)
                                       { return p.sourceInfo.id == 1 && p.targetInfo.id == 0x101; });
        ASSERT_NE(all.paths.end(), hdmi);
        DISPLAYCONFIG_PATH_INFO paths[2] = {all.paths[0], *hdmi};
        paths[1].flags = DISPLAYCONFIG_PATH_ACTIVE;
        paths[1].targetInfo.rotation = DISPLAYCONFIG_ROTATION_IDENTITY;
        paths[1].targetInfo.scaling = DISPLAYCONFIG_SCALING_PREFERRED;
        paths[1].targetInfo.refreshRate = {0, 0};
        paths[1].targetInfo.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_UNSPECIFIED;
        DISPLAYCONFIG_MODE_INFO modes[2] = {};
        for (UINT32 i = 0; i < 2; ++i)
        {
            modes[i].infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
            modes[i].id = i;
            modes[i].adapterId = paths[i].sourceInfo.adapterId;
            modes[i].sourceMode = {i == 0 ? 1366u : 1920u,
                                   i == 0 ? 768u : 1080u,
                                   DISPLAYCONFIG_PIXELFORMAT_32BPP,
                                   {i == 0 ? 0 : 1366, 0}};
            paths[i].sourceInfo.modeInfoIdx = i;
            paths[i].targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
        }
        c.spoil(paths, modes);
        EXPECT_EQ(c.status,
                  g_DisplayConfigApi.set(2, paths, 2, modes,
                                         SDC_VALIDATE | SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_ALLOW_CHANGES));
    }
}

// A display unplugged while the overlay is up: the fresh answer names no path to it, so nothing is
// asked of Windows and the pattern counts as not applied.
TEST_F(WindowsTest, ADisplayGoneSinceInitIsNotAskedFor)
{
    Use(WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD"));
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    Notebook unplugged;
    unplugged.Add(Display::Lcd("LCD")).SetActive(Arrangement::Single, "LCD");
    // Replaces the notebook under a controller that still holds both targets from Init. Pattern 2,
    // the clone, therefore remains in its list although HDMI is gone.
    Use(unplugged);
    const displaytest::LogCapture log;
    EXPECT_EQ(ERROR_NOT_FOUND, ctrl.ApplyPattern(2));
    EXPECT_TRUE(Calls("SetDisplayConfig").empty());
    const auto lines = log.Lines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), std::wstring(L"Topology error:no path")));
    EXPECT_EQ(Arrangement::Single, Current().Active());
}

TEST_F(WindowsTest, ReadsAskForTheSizesAgainWhenTheNotebookChangedAndGiveUpAfterFiveTries)
{
    const struct
    {
        const char* what;
        const char* function;
        const char* field; // an override instead of a fault, if any
        INT32 status;
        int init;
        size_t sizeQueries;
        const wchar_t* line;
        int lines;
    } cases[] = {
        // The first answer's sizes are those of a notebook with one path less.
        {"a display arriving between the two calls", "GetDisplayConfigBufferSizes", "paths", 0, 1, 2,
         L"QueryDisplayConfig error:122", 1},
        {"a locked session", "QueryDisplayConfig", nullptr, ERROR_ACCESS_DENIED, 0, 5,
         L"QueryDisplayConfig error:5", 5},
        {"no sizes", "GetDisplayConfigBufferSizes", nullptr, kGenFailure, 0, 5,
         L"GetDisplayConfigBufferSizes error:31", 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD");
        if (c.field != nullptr)
        {
            nb.Override(c.function, c.field, 3, 1); // all paths are four
        }
        else
        {
            nb.FailNext(c.function, 5, c.status);
        }
        Use(nb);
        const displaytest::LogCapture log;
        WindowsProbe ctrl;
        EXPECT_EQ(c.init, ctrl.Init());
        EXPECT_EQ(c.sizeQueries, Calls("GetDisplayConfigBufferSizes").size());
        const auto lines = log.Lines();
        EXPECT_EQ(c.lines, std::count(lines.begin(), lines.end(), std::wstring(c.line)));
        if (c.init == 1)
        {
            EXPECT_EQ(5, ctrl.GetPatternCount());
            EXPECT_EQ(0, ctrl.FindActivePattern());
        }
    }
}

TEST_F(WindowsTest, DsubWithoutValidEdidIdsGivesNoDdc)
{
    // The answer is 1 only when a D-SUB display is attached, its target name was read and that
    // name lacks valid EDID ids. A failed name query counts as unknown and gives 0, as does an
    // HDMI display without valid ids.
    const struct
    {
        const char* what;
        Display other;
        bool nameFails;
        int unsupported;
    } cases[] = {
        {"EDID ids valid", Display::Dsub("CRT"), false, 0},
        {"no valid EDID ids", Display::Dsub("CRT").NoDdc(), false, 1},
        {"no target name: cannot tell", Display::Dsub("CRT").NoDdc(), true, 0},
        {"no D-SUB", Display::Hdmi("HDMI").NoDdc(), false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = WithLcd(c.other, Arrangement::Single, "LCD");
        if (c.nameFails)
        {
            nb.FailNext("DisplayConfigGetDeviceInfo", 1000, kGenFailure);
        }
        Use(nb);
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        // Init has already written its queries to the journal. They must go, or the check for an
        // empty journal would say nothing about IsDdcUnsupported.
        ClearJournal(m_Notebook);
        EXPECT_EQ(c.unsupported, ctrl.IsDdcUnsupported());
        EXPECT_TRUE(ReadJournal(m_Notebook).empty()); // answered from the reading
    }
}

TEST_F(WindowsTest, LogTellsWhatWindowsReportedAndWhatWasAskedFor)
{
    Use(WithLcd(Display::Dsub("CRT").NoDdc(), Arrangement::Single, "LCD"));
    const displaytest::LogCapture log;
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    ASSERT_EQ(0, ctrl.ApplyPattern(2)); // clone LCD + D-SUB
    std::vector<std::wstring> lines = log.Lines();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::wstring& line) { return line.rfind(L"PatternIndex=", 0) == 0; }),
                lines.end());
    const std::vector<std::wstring> expected = {
        L"QueryDisplayConfig(QDC_ALL_PATHS):paths=4 modes=2",
        L"Target:0x100 Adapter:0000000000000001 Technology:0x80000000/0x80000000 Available:1 EDID:1 Type:1",
        L"Target:0x101 Adapter:0000000000000001 Technology:0x0/0x0 Available:1 EDID:0 Type:2",
        L"Display[0] Type:1 Target:0x100",
        L"Display[1] Type:2 Target:0x101",
        L"ActivePath Source:0 Target:0x100 Slot:0 Position:0,0",
        L"ActiveConfig:3",
        L"ActiveDisplay:0 0",
        L"Topology Config=2 Target=0x100 0x101",
        L"QueryDisplayConfig(QDC_ALL_PATHS):paths=4 modes=2",
        L"Path Source:0 Target:0x100 Position:0,0 Size:1366x768",
        L"Path Source:0 Target:0x101 Clone",
        L"SetDisplayConfig complete",
    };
    EXPECT_EQ(expected, lines);
}

TEST_F(WindowsTest, TestModeTakesTheSettingsAndCallsNothing)
{
    Use(WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "HDMI"));
    // The settings contradict the notebook, which shows HDMI alone, so the results reveal which
    // was used. ConnectedDispArray holds display types by slot; ActiveDispArray holds slot
    // numbers. LCD and D-SUB cloned give five patterns with number 2 active.
    m_Settings.Set(ini::kConnectedDispArray, L"Display0", DISP_LCD);
    m_Settings.Set(ini::kConnectedDispArray, L"Display1", DISP_DSUB);
    m_Settings.Set(ini::kActiveDispConfig, ini::kDisplayConfig, CONFIG_CLONE);
    m_Settings.Set(ini::kActiveDispArray, L"Display0", 0);
    m_Settings.Set(ini::kActiveDispArray, L"Display1", 1);
    // Must be set before Init, which decides there where the displays come from.
    g_TestMode = 1;
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_EQ(5, ctrl.GetPatternCount());
    EXPECT_EQ(2, ctrl.FindActivePattern());
    EXPECT_EQ(0, ctrl.ApplyPattern(3));
    EXPECT_EQ(0, ctrl.IsDdcUnsupported());
    EXPECT_TRUE(ReadJournal(m_Notebook).empty());
    // ApplyPattern reported success, yet the notebook still shows HDMI first: in test mode the
    // result code does not mean that anything changed.
    EXPECT_EQ("HDMI", Current().ActiveFirst());
}

// Test mode with three displays: the nine patterns of the vendors, then the three over every display
// with their icons; the arrangement of the settings is recognised by its first display.
TEST_F(WindowsTest, TestModeOffersTheArrangementsOverEveryDisplay)
{
    const struct
    {
        PatternConfig config;
        int first;
        int active;
    } cases[] = {
        {CONFIG_EXTEND_ALL, 0, 9},  {CONFIG_CLONE_ALL, 0, 10}, {CONFIG_EXTERNAL_ONLY, 1, 11},
        {CONFIG_EXTEND_ALL, 1, -1}, // HDMI primary over all: not the pattern, nothing is highlighted
        {CONFIG_SINGLE, 0, 0},
    };
    const std::vector<std::wstring> offered = {
        L"PatternIndex=9 Config=4 Disp0=0 Disp1=3 Resource=171",
        L"PatternIndex=10 Config=5 Disp0=0 Disp1=3 Resource=165",
        L"PatternIndex=11 Config=6 Disp0=1 Disp1=3 Resource=186",
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.config) + " " + std::to_string(c.first));
        m_Settings.Set(ini::kConnectedDispArray, L"Display0", DISP_LCD);
        m_Settings.Set(ini::kConnectedDispArray, L"Display1", DISP_HDMI);
        m_Settings.Set(ini::kConnectedDispArray, L"Display2", DISP_DSUB);
        m_Settings.Set(ini::kActiveDispConfig, ini::kDisplayConfig, c.config);
        m_Settings.Set(ini::kActiveDispArray, L"Display0", c.first);
        m_Settings.Set(ini::kActiveDispArray, L"Display1", 0);
        g_TestMode = 1;
        const displaytest::LogCapture log;
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        ASSERT_EQ(12, ctrl.GetPatternCount());
        EXPECT_EQ(c.active, ctrl.FindActivePattern());
        const auto lines = log.Lines();
        for (const std::wstring& line : offered)
        {
            EXPECT_EQ(1, std::count(lines.begin(), lines.end(), line)) << ::testing::PrintToString(line);
        }
        ctrl.SetIconSelected(9, 1);
        ctrl.SetIconSelected(10, 1);
        ctrl.SetIconSelected(11, 1);
        EXPECT_EQ(IDB_EXTEND_ALL_ON, ctrl.Pattern(9).iconId);
        EXPECT_EQ(IDB_CLONE_ALL_ON, ctrl.Pattern(10).iconId);
        EXPECT_EQ(IDB_EXTERNAL_ONLY_ON, ctrl.Pattern(11).iconId);
        // Each shows the HDMI display; the LCD alone and the D-SUB alone do not.
        for (int k : {1, 9, 10, 11})
        {
            EXPECT_EQ(1, ctrl.ShowsHdmi(k)) << k;
        }
        EXPECT_EQ(0, ctrl.ShowsHdmi(0));
        EXPECT_EQ(0, ctrl.ShowsHdmi(5));
        // From an arrangement with HDMI every other one involves it; from the LCD alone those with it.
        EXPECT_EQ(c.config == CONFIG_SINGLE ? 0 : 1, ctrl.InvolvesHdmi(0));
        EXPECT_EQ(c.active == 9 ? 0 : 1, ctrl.InvolvesHdmi(9));
        EXPECT_EQ(0, ctrl.ApplyPattern(9));
        EXPECT_TRUE(ReadJournal(m_Notebook).empty());
    }
}

// The real binding: Wine's own display configuration for the bench's one desktop. Measured under
// Wine 8: one active path on source 0 whose target the path calls external DisplayPort and the
// target name calls internal without valid EDID ids; SetDisplayConfig answers success and changes
// nothing. The name wins, so the desktop is the LCD alone, and its source's GDI device is the one
// the resolution list reads, with Wine's real modes.
TEST(WindowsBinding, WinesOwnAnswerGivesTheLcdAlone)
{
    const displaytest::SettingsFile settings;
    const displaytest::LogCapture log;
    g_TestMode = 0;
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    ASSERT_EQ(1, ctrl.GetPatternCount());
    const SwitchPattern p = ctrl.Pattern(0);
    EXPECT_EQ(CONFIG_SINGLE, p.config);
    EXPECT_EQ(DISP_LCD, ctrl.TypeOfSlot(p.display0));
    EXPECT_EQ(0, ctrl.FindActivePattern());
    EXPECT_EQ(0, ctrl.ApplyPattern(0));
    ctrl.EnumerateResolutions(RESMODE_LCD_SINGLE);
    EXPECT_LT(0, ctrl.GetResolutionCount());
    const auto lines = log.Lines();
    for (const std::wstring& line : lines)
    {
        EXPECT_EQ(std::wstring::npos, line.find(L"error")) << ::testing::PrintToString(line);
    }
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), L"SetDisplayConfig complete"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(),
                            L"ResolutionDevice Slot:0 Device:\\\\.\\DISPLAY1 Second: Sources:1"));
}
} // namespace
