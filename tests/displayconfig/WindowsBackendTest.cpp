// The Windows back-end in-process against the display-configuration stand-in of the simulated
// notebook: the slots and patterns of each kind of notebook, every pattern applied and checked in
// the notebook itself, the technology answer that wins, the validation before the apply, the
// buffer-size dance, the DDC answer, the log, test mode; and once against Wine's own answer.
#include "standins/displayconfig/DisplayConfigStandIn.h"
#include "standins/notebook/Notebook.h"
#include "switch/common/Names.h"
#include "switch/display/DispCtrlWindows.h"
#include "tests/display/DisplayFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Output technology codes handed to Display::Technology. They are 64-bit because 0x80000000 does
// not fit in a positive signed 32-bit value.
constexpr LONGLONG kInternal = 0x80000000LL;
constexpr LONGLONG kDvi = 4;
constexpr LONGLONG kHdmi = 5;
constexpr LONGLONG kDisplayPortExternal = 10;
constexpr LONGLONG kMiracast = 15;
constexpr INT32 kGenFailure = 31;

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
    // The slot indexes the array unchecked, so callers must pass one inside the controller's slot
    // range.
    UINT32 Target(int slot) const { return m_Targets[slot].id; }
    int ActiveConfig() const { return m_ActiveDispConfig; }
    SwitchPattern Pattern(int k) const
    {
        // Zeroed first, so the returned copy holds defined values even where GetPattern writes
        // nothing.
        SwitchPattern p = {};
        GetPattern(k, &p);
        return p;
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
        // A failed assertion leaves only this helper, not the calling test. ASSERT_TRUE also
        // requires the helper to return void.
        ASSERT_TRUE(nb.Save(m_Notebook));
        // Clearing last means that later counts cover only calls made against the notebook just
        // saved.
        ClearJournal(m_Notebook);
    }
    // Loads the file anew on each call, so a result is a snapshot: take it after the apply whose
    // effect is to be checked.
    Notebook Current() const
    {
        Notebook nb;
        nb.Load(m_Notebook);
        return nb;
    }
    // Returns matching journal lines in the order they were written. An empty part accepts every
    // call of the function; otherwise part may stand anywhere in the line.
    std::vector<std::string> Calls(const std::string& function, const std::string& part = {}) const
    {
        std::vector<std::string> calls;
        for (const std::string& line : ReadJournal(m_Notebook))
        {
            // The space is part of the comparison, so a longer function name with the same
            // beginning does not match. Callers end part with a space for the same reason: "type=3
            // " does not match "type=30".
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
        for (const Display& d : Current().Displays())
        {
            // Only the target id is compared, not the adapter, so the displays of one notebook
            // need distinct ids even across adapters. The five-display case keeps to this with
            // 0x100 on adapter 2 and 0x101 to 0x107 on adapter 1.
            if (static_cast<UINT32>(d.dcTarget) == ctrl.Target(slot))
            {
                return d.name;
            }
        }
        return "?";
    }

    displaytest::SettingsFile m_Settings;
    ScopedDisplayConfigStandIn m_StandIn;
    std::wstring m_Notebook = TempNotebook();
};

// The notebook shows the pattern: which displays on which source, the primary at the origin and
// the other display of an extended desktop directly to its right.
::testing::AssertionResult Shows(const Notebook& nb, const SwitchPattern& p, const std::string& first,
                                 const std::string& second)
{
    // The checks below rely on the primary's source coming first, whatever its id. With HDMI as
    // primary and the LCD still on source 0, HDMI is entry 0 and the LCD is entry 1.
    const std::vector<DisplaySource> sources = nb.Sources();
    const auto at = [](const DisplaySource& s, LONG x) { return s.x == x && s.y == 0; };
    bool shown = false;
    switch (p.config)
    {
    case CONFIG_SINGLE:
        shown = sources.size() == 1 && sources[0].displays == std::vector<std::string>{first} &&
                at(sources[0], 0);
        break;
    case CONFIG_CLONE:
        // A clone has no order, so either sequence of the two names passes. The size test must
        // come first: this form of is_permutation takes only the start of the second range and
        // would read past two names if the source held more.
        shown = sources.size() == 1 && sources[0].displays.size() == 2 && at(sources[0], 0) &&
                std::is_permutation(sources[0].displays.begin(), sources[0].displays.end(),
                                    std::vector<std::string>{first, second}.begin());
        break;
    case CONFIG_EXTEND:
        // The second source must begin exactly where the first ends. A primary 1366 wide puts the
        // other display at x = 1366, y = 0, so a gap, an overlap or a vertical offset fails.
        shown = sources.size() == 2 && sources[0].displays == std::vector<std::string>{first} &&
                sources[1].displays == std::vector<std::string>{second} && at(sources[0], 0) &&
                at(sources[1], sources[0].width);
        break;
    default:
        break;
    }
    if (shown)
    {
        return ::testing::AssertionSuccess();
    }
    // Builds the failure text from what was found, for example " [0 at 0,0: LCD CRT]" for a clone
    // on source 0.
    std::string described;
    for (const DisplaySource& s : sources)
    {
        described +=
            " [" + std::to_string(s.id) + " at " + std::to_string(s.x) + "," + std::to_string(s.y) + ":";
        for (const std::string& name : s.displays)
        {
            described += " " + name;
        }
        described += "]";
    }
    return ::testing::AssertionFailure() << "config " << p.config << " of " << first << "," << second
                                         << " but the notebook shows" << described;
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

// Besides the kinds of display, the table covers a TV, which takes a slot but adds no pattern: LCD
// and TV still give one. Order matters within a row, since slots and active are compared by
// position.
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
    {"two externals, LCD and D-SUB extended",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).Add(Display::Dsub("CRT"));
         nb.SetActive(Arrangement::Extend, "LCD", "CRT");
         return nb;
     },
     {"LCD", "HDMI", "CRT"},
     9,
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
     9,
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
        // The two methods report success differently: Init returns 1, ApplyPattern returns 0.
        ASSERT_EQ(1, ctrl.Init());
        std::vector<std::string> slots;
        // Slots are filled from 0 without gaps, so the first DISP_NONE ends the list. The bound is
        // tested first to keep the index valid when every slot is taken.
        for (int slot = 0; slot < kSlotCount && ctrl.TypeOfSlot(slot) != DISP_NONE; ++slot)
        {
            slots.push_back(NameOf(ctrl, slot));
        }
        EXPECT_EQ(c.slots, slots);
        // This has to stop the test on a mismatch, because the expected count drives the loop of
        // applies below.
        ASSERT_EQ(c.patterns, ctrl.GetPatternCount());
        EXPECT_EQ(c.active, ctrl.FindActivePattern());
        EXPECT_EQ(c.wireless ? 1 : 0, ctrl.IsExternalDigitalAttached());

        for (int k = 0; k < c.patterns; ++k)
        {
            SCOPED_TRACE("pattern " + std::to_string(k));
            // The previous apply changed the saved notebook. Saving it again makes each pattern
            // start from the row's own arrangement rather than from the one before.
            Use(c.build());
            WindowsProbe before;
            ASSERT_EQ(1, before.Init());
            ASSERT_EQ(0, before.ApplyPattern(k));
            const SwitchPattern p = before.Pattern(k);
            // Both names are looked up for every pattern, but for a single display Shows ignores
            // the second.
            EXPECT_TRUE(Shows(Current(), p, NameOf(before, p.display0), NameOf(before, p.display1)));
            // The next run finds the arrangement it made.
            WindowsProbe after;
            // A second controller has to read the notebook itself, so a match cannot come from
            // state kept by the one that applied the pattern.
            ASSERT_EQ(1, after.Init());
            EXPECT_EQ(k, after.FindActivePattern());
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

TEST_F(WindowsTest, ARefusedTopologyIsNeverApplied)
{
    // Each attempt validates and then applies, with five attempts at most. A refused validation
    // skips the apply, so five refusals give 5 validations and 0 applies, and the last status is
    // returned. Two failed applies repeat the whole attempt, giving 3 and 3 with success on the
    // third.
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
    } cases[] = {
        {"validation refused every time", "SetDisplayConfig.validate", 5, ERROR_BAD_CONFIGURATION,
         ERROR_BAD_CONFIGURATION, 5, 0, L"SetDisplayConfig(SDC_VALIDATE) error:1610"},
        {"a locked session", "SetDisplayConfig", 5, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 5, 0,
         L"SetDisplayConfig(SDC_VALIDATE) error:5"},
        {"the apply failing twice", "SetDisplayConfig.apply", 2, kGenFailure, 0, 3, 3,
         L"SetDisplayConfig error:31"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD");
        // The fault is stored with the notebook, so it must be set before Use saves it. A plain
        // "SetDisplayConfig" fails either kind of call; validation comes first, so it uses up all
        // five failures.
        nb.FailNext(c.function, c.failures, c.status);
        Use(nb);
        WindowsProbe ctrl;
        ASSERT_EQ(1, ctrl.Init());
        const displaytest::LogCapture log;
        EXPECT_EQ(c.result, ctrl.ApplyPattern(2));
        EXPECT_EQ(c.validations, Calls("SetDisplayConfig", "flags=0x460 ").size());
        EXPECT_EQ(c.applies, Calls("SetDisplayConfig", "flags=0x6a0 ").size());
        const auto lines = log.Lines();
        // Every failed attempt writes its own line, so the number of injected failures is also the
        // number of lines expected.
        EXPECT_EQ(c.failures, std::count(lines.begin(), lines.end(), std::wstring(c.line)));
        EXPECT_EQ(c.result == 0 ? 1 : 0,
                  std::count(lines.begin(), lines.end(), L"SetDisplayConfig complete"));
        EXPECT_EQ(c.result == 0 ? Arrangement::Clone : Arrangement::Single, Current().Active());
    }
    // Outside the list: refused without a call.
    Use(WithLcd(Display::Hdmi("HDMI"), Arrangement::Single, "LCD"));
    // This notebook has patterns 0 to 4, so 5 is the first index past the end and -1 the first
    // before it.
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    ClearJournal(m_Notebook);
    EXPECT_NE(0, ctrl.ApplyPattern(5));
    EXPECT_NE(0, ctrl.ApplyPattern(-1));
    EXPECT_TRUE(ReadJournal(m_Notebook).empty());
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
    // A successful Init reads twice, all paths and then active paths, asking for sizes before
    // each. One short answer adds a single retry: 2 size queries for the first reading and 1 for
    // the second make 3. A lasting fault ends the first reading after 5 tries, and Init returns 0.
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
        {"a display arriving between the two calls", "GetDisplayConfigBufferSizes", "paths", 0, 1, 3,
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
            // Answers 3 paths once. The query then needs room for four and fails with 122,
            // ERROR_INSUFFICIENT_BUFFER; the next size answer is the true one.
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
        // After the retry the reading must be complete: both displays are known and the LCD alone
        // is still the active pattern.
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
    // Created before the controller because the lines written by Init are part of the expected
    // text.
    const displaytest::LogCapture log;
    WindowsProbe ctrl;
    ASSERT_EQ(1, ctrl.Init());
    ASSERT_EQ(0, ctrl.ApplyPattern(2)); // clone LCD + D-SUB
    std::vector<std::wstring> lines = log.Lines();
    // Lines starting with PatternIndex= are left out before the comparison; everything else must
    // match in full and in order.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::wstring& line) { return line.rfind(L"PatternIndex=", 0) == 0; }),
                lines.end());
    // Four paths are two sources times two targets. ActiveConfig:3 is a configuration code, not a
    // pattern index: the LCD alone is pattern 0. The apply reads all paths afresh, and the second
    // path says Clone instead of a position because it shares source 0 with the first.
    const std::vector<std::wstring> expected = {
        L"QueryDisplayConfig(QDC_ALL_PATHS):paths=4 modes=2",
        L"Target:0x100 Adapter:0000000000000001 Technology:0x80000000/0x80000000 Available:1 EDID:1 Type:1",
        L"Target:0x101 Adapter:0000000000000001 Technology:0x0/0x0 Available:1 EDID:0 Type:2",
        L"Display[0] Type:1 Target:0x100",
        L"Display[1] Type:2 Target:0x101",
        L"QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS):paths=1 modes=2",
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

// The real binding: Wine's own display configuration for the bench's one desktop. Measured under
// Wine 8: one active path on source 0 whose target the path calls external DisplayPort and the
// target name calls internal without valid EDID ids; SetDisplayConfig answers success and changes
// nothing. The name wins, so the desktop is the LCD alone.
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
    // The only pattern is also the active one, so the apply asks for the arrangement already on
    // the desktop.
    EXPECT_EQ(0, ctrl.ApplyPattern(0));
    const auto lines = log.Lines();
    for (const std::wstring& line : lines)
    {
        // PrintToString is needed because a wide string cannot be streamed into the narrow failure
        // message.
        EXPECT_EQ(std::wstring::npos, line.find(L"error")) << ::testing::PrintToString(line);
    }
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), L"SetDisplayConfig complete"));
}
} // namespace
