// The NVIDIA back-end in-process against the real nvapi64.dll stand-in beside the test program:
// what it reads from the simulated notebook, the views it sets, its retries and its log.
#include "standins/notebook/Notebook.h"
#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "switch/display/DispCtrlNvidia.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace
{
// RunChild passes the log path to the child through this variable. While it is unset, the
// NvidiaChild tests skip themselves.
constexpr wchar_t kChildLogVariable[] = L"PANELHOP_NVIDIA_CHILD_LOG";

std::wstring TempFile(const std::wstring& name)
{
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    // GetTempPathW returns a path that ends in a backslash, so the name can follow directly.
    return std::wstring(dir) + name;
}

std::wstring UniqueName(const wchar_t* stem)
{
    // The process id keeps concurrent programs apart and the counter keeps names within one
    // program apart. For process 1234 the first two calls end in "1234-1" and "1234-2".
    static int counter = 0;
    return std::wstring(stem) + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // The + 1 keeps the trailing backslash, so callers append a file name directly.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The log's lines without their time prefix.
std::vector<std::wstring> ReadLog(const std::wstring& path)
{
    return testing_support::ReadLogLines(path);
}

// The structure bytes a journal line shows after "label=".
template <typename Block> bool BlockOf(const std::string& line, const char* label, Block* block)
{
    // The leading space makes the label match as a whole word, so "in" is not found at the end of
    // a longer label.
    const std::string key = std::string(" ") + label + "=";
    const size_t at = line.find(key);
    // Each byte takes two hex digits, so a 32-byte structure needs 64 characters after the key. A
    // shorter line is refused before anything is written to the block.
    if (at == std::string::npos || line.size() < at + key.size() + 2 * sizeof(Block))
    {
        return false;
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(block);
    for (size_t i = 0; i < sizeof(Block); ++i)
    {
        // The digits are in memory order, so byte i comes from characters 2i and 2i + 1 and lands
        // at the same offset it had in the structure passed to the driver.
        out[i] = static_cast<unsigned char>(std::stoul(line.substr(at + key.size() + 2 * i, 2), nullptr, 16));
    }
    return true;
}

// Reaches the back-end's state the way the pattern model sees it.
class NvidiaProbe : public CDisplayCtrlNvidia
{
public:
    using CDisplayCtrlNvidia::PrepareNvApi;
    DisplayType Type(int slot) const { return m_ConnectedDispArray[slot]; }
    UINT32 Mask(int slot) const { return DeviceMaskArray[slot]; }
    int ActiveConfig() const { return m_ActiveDispConfig; }
    int Active(int i) const { return m_ActiveDispArray[i]; }
    SwitchPattern Pattern(int k) const
    {
        // Nothing here tells the caller whether k was valid; the copy merely starts zeroed. Tests
        // check the pattern count or the fields they rely on.
        SwitchPattern p = {};
        GetPattern(k, &p);
        return p;
    }
};

// LCD on bit 0x1, an output of a kind Switch does not know on 0x2, HDMI on 0x4.
Notebook LcdOtherHdmi()
{
    Notebook nb;
    // The middle output makes slot and bit position differ: HDMI is slot 1 but bit 2. Code that
    // confuses the two fails with this notebook.
    nb.Add(Display::Lcd("LCD")).Add(Display::Other("DP")).Add(Display::Hdmi("HDMI"));
    return nb;
}

// Gives each test its own notebook, journal and log, and the settings file in a known state. That
// settings file has one fixed path in the common documents folder, so tests using this fixture
// must not run in parallel.
class NvidiaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Notebook = TempFile(UniqueName(L"panelhop-nv-") + L".ini");
        ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", m_Notebook.c_str());
        m_LogPath = TempFile(UniqueName(L"panelhop-nv-") + L".log");
        CDebugLog* log = CDebugLog::GetInstance();
        // The log is one instance for the whole program, so a file left open by an earlier test is
        // closed before the path changes.
        log->Close();
        log->SetPath(m_LogPath.c_str());
        log->SetFileOutput(1);
        g_TestMode = 0;

        wchar_t folder[MAX_PATH] = {};
        IniCtrl::GetCommonDocumentsFolder(folder, MAX_PATH);
        // CreateDirectoryW makes one level at a time, so the parent comes first. Writing a profile
        // string creates the file but not its folders; folders that already exist are simply kept.
        const std::wstring tovari = std::wstring(folder) + L"\\Tovari";
        ::CreateDirectoryW(tovari.c_str(), nullptr);
        ::CreateDirectoryW((tovari + L"\\Pivra").c_str(), nullptr);
        // The file name is appended as it is, so kSettingsFile has to bring its own leading
        // backslash.
        m_Settings = std::wstring(folder) + names::kSettingsFile;
        ::DeleteFileW(m_Settings.c_str());
        // The options are written out so that no result rests on what the program assumes for a
        // missing key.
        WriteSetting(ini::kOption, ini::kDsubExtendMask, L"0");
        WriteSetting(ini::kOption, ini::kWiDiSupport, L"0");
        WriteSetting(ini::kOption, ini::kFixedCloneMode, L"0");
    }

    void TearDown() override
    {
        // The flag is global to the program; left at 1 it would keep later tests away from NVAPI.
        g_TestMode = 0;
        CDebugLog* log = CDebugLog::GetInstance();
        // Output is switched off and the file closed before the deletion below, since Windows
        // normally refuses to delete a file that is still open.
        log->SetFileOutput(0);
        log->Close();
        ::DeleteFileW(m_LogPath.c_str());
        ::DeleteFileW(m_Notebook.c_str());
        ::DeleteFileW(JournalPath(m_Notebook).c_str());
        ::DeleteFileW(m_Settings.c_str());
    }

    void WriteSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value)
    {
        ::WritePrivateProfileStringW(section, key, value, m_Settings.c_str());
    }

    // Broadcasts stay off unless a test is about them: other windows of the bench need not see them.
    void Use(Notebook nb, bool broadcast = false)
    {
        nb.SetBroadcast(broadcast);
        // A failed ASSERT only leaves Use; the calling test goes on.
        ASSERT_TRUE(nb.Save(m_Notebook));
        // Tests that loop over cases call Use again and again on the same file, and Calls would
        // otherwise count the previous case's calls as well.
        ClearJournal(m_Notebook);
    }

    // Starts both records afresh without touching the notebook, so a test can look at the calls
    // and lines of one step alone. The log is closed for the deletion and has to reopen by itself
    // at the next line written.
    void ForgetHistory()
    {
        ClearJournal(m_Notebook);
        CDebugLog::GetInstance()->Close();
        ::DeleteFileW(m_LogPath.c_str());
    }

    std::vector<std::string> Calls(const std::string& function) const
    {
        std::vector<std::string> calls;
        for (const std::string& line : ReadJournal(m_Notebook))
        {
            // The space after the name makes it match as a whole, so "NvAPI_GetView" does not also
            // collect calls of a function whose name merely begins that way.
            if (line.compare(0, function.size() + 1, function + " ") == 0)
            {
                calls.push_back(line);
            }
        }
        return calls;
    }

    std::vector<std::wstring> Log() const { return ReadLog(m_LogPath); }

    // A copy of this program in `folder` runs one NvidiaChild test, logging into this test's log.
    DWORD RunChild(const std::wstring& folder, const wchar_t* filter, const std::wstring& planted = L"")
    {
        // The child writes to the same log file, so this program lets go of it first.
        CDebugLog::GetInstance()->Close();
        ::SetEnvironmentVariableW(kChildLogVariable, m_LogPath.c_str());
        // The planted folder is given twice, once as the child's current folder and once for the
        // front of its PATH. The result is the child's exit code, 0 when its tests did not fail.
        const DWORD code = testing_support::RunCopyOfSelf(folder, filter, planted, planted);
        ::SetEnvironmentVariableW(kChildLogVariable, nullptr);
        return code;
    }

    // The log lines that begin with one of the prefixes, in order.
    std::vector<std::wstring> LogOf(std::initializer_list<const wchar_t*> prefixes) const
    {
        std::vector<std::wstring> lines;
        for (const std::wstring& line : Log())
        {
            for (const wchar_t* prefix : prefixes)
            {
                if (line.compare(0, std::wcslen(prefix), prefix) == 0)
                {
                    lines.push_back(line);
                    // A line that fits two prefixes is still added once.
                    break;
                }
            }
        }
        return lines;
    }

    Notebook Current() const
    {
        Notebook nb;
        nb.Load(m_Notebook);
        return nb;
    }

    std::wstring m_Notebook;
    std::wstring m_LogPath;
    std::wstring m_Settings;
};

// Entries a case leaves out are zero, and the test compares them too: an unused slot must read
// back with type 0 and mask 0.
struct ConnectedCase
{
    const char* what;
    Notebook (*build)();
    DisplayType types[kSlotCount];
    UINT32 masks[kSlotCount];
};

const ConnectedCase kConnectedCases[] = {
    {"unrecognised connector takes no slot", LcdOtherHdmi, {DISP_LCD, DISP_HDMI}, {0x1, 0x4}},
    {"more than four outputs: the lowest four bits",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD"))
             .Add(Display::Dsub("CRT"))
             .Add(Display::Hdmi("HDMI"))
             .Add(Display::Tv("TV"));
         // These two take bits 0x10 and 0x20. With the four slots already filled from 0x1 to 0x8,
         // they are dropped.
         nb.Add(Display::Hdmi("HDMI2")).Add(Display::Dsub("CRT2"));
         return nb;
     },
     {DISP_LCD, DISP_DSUB, DISP_HDMI, DISP_TV},
     {0x1, 0x2, 0x4, 0x8}},
    {"the first known connector of an output decides",
     []
     {
         Notebook nb;
         // On bit 0x2 the connector 0x30 is unknown and skipped, so 0x61 makes it HDMI. On bit 0x4
         // the scan skips 0x31 and stops at 0x40, an LCD; the 0x61 after it no longer matters. The
         // display names play no part.
         nb.Add(Display::Lcd("LCD")).Add(Display::Other("HDMI").Nvidia(0x2, {0x30, 0x61}));
         nb.Add(Display::Other("PANEL").Nvidia(0x4, {0x31, 0x40, 0x61}));
         return nb;
     },
     {DISP_LCD, DISP_HDMI, DISP_LCD},
     {0x1, 0x2, 0x4}},
    {"slots follow the bit order, high bits included",
     []
     {
         Notebook nb;
         // The LCD is added first but has the highest bit, so it comes second. Bit 31 is also the
         // sign bit of a 32-bit int, so the scan must treat the mask as unsigned and not stop
         // short of it.
         nb.Add(Display::Lcd("LCD").Nvidia(0x80000000u, {0x40}))
             .Add(Display::Dsub("CRT").Nvidia(0x100, {0x00}));
         return nb;
     },
     {DISP_DSUB, DISP_LCD},
     {0x100, 0x80000000u}},
    {"a disconnected output is not reported",
     []
     {
         Notebook nb;
         // The HDMI keeps its bit 0x2 while disconnected, so the CRT is on 0x4 and still takes the
         // next free slot, 1.
         nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI").Disconnected()).Add(Display::Dsub("CRT"));
         return nb;
     },
     {DISP_LCD, DISP_DSUB},
     {0x1, 0x4}},
    {"a connector count beyond the structure reads only its four entries",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD")).Add(Display::Other("DOCK").Nvidia(0x2, {0x30, 0x31, 0x32, 0x33}));
         // The structure has room for four connectors. All four of the DOCK are unknown, so a loop
         // that trusted the count of 1000 would run on into memory behind them.
         nb.Override("NvAPI_GPU_GetConnectorInfo", "count", 1000);
         return nb;
     },
     {DISP_LCD},
     {0x1}},
};

TEST_F(NvidiaTest, ConnectedOutputsFillSlotsInBitOrder)
{
    for (const ConnectedCase& c : kConnectedCases)
    {
        SCOPED_TRACE(c.what);
        Use(c.build());
        NvidiaProbe probe;
        // The two calls report in opposite ways: PrepareNvApi returns 1 for success, the read
        // functions return 0.
        ASSERT_EQ(1, probe.PrepareNvApi());
        ASSERT_EQ(0, probe.ReadConnectedDisplays());
        for (int slot = 0; slot < kSlotCount; ++slot)
        {
            EXPECT_EQ(c.types[slot], probe.Type(slot)) << "slot " << slot;
            EXPECT_EQ(c.masks[slot], probe.Mask(slot)) << "slot " << slot;
        }
    }
}

TEST_F(NvidiaTest, FourFilledSlotsEndTheConnectorQueries)
{
    // Index 1 is the case with six outputs, so moving entries in that table changes what this test
    // checks.
    Use(kConnectedCases[1].build());
    NvidiaProbe probe;
    ASSERT_EQ(1, probe.PrepareNvApi());
    ASSERT_EQ(0, probe.ReadConnectedDisplays());
    const auto queries = Calls("NvAPI_GPU_GetConnectorInfo");
    ASSERT_EQ(4u, queries.size());
    // The fourth query is for 0x8; outputs 0x10 and 0x20 are never asked about.
    EXPECT_NE(std::string::npos, queries[3].find("output=0x8"));
}

TEST_F(NvidiaTest, ConnectedOutputsAreLoggedAndAskedWithVersionOne)
{
    Use(LcdOtherHdmi());
    NvidiaProbe probe;
    ASSERT_EQ(1, probe.PrepareNvApi());
    ASSERT_EQ(0, probe.ReadConnectedDisplays());

    // 0x7 is 0x1 + 0x2 + 0x4, so the unknown output is still listed as connected. It gets no
    // Device line and no slot, and mask 0x4 moves up to index 1.
    const std::vector<std::wstring> expected = {L"Connected Outputs:0x7", L"Device:0x1 = 1",
                                                L"Device:0x4 = 4", L"DeviceMaskArray[0]:0x1",
                                                L"DeviceMaskArray[1]:0x4"};
    EXPECT_EQ(expected, Log());

    const auto queries = Calls("NvAPI_GPU_GetConnectorInfo");
    ASSERT_EQ(3u, queries.size());
    const char* outputs[] = {"output=0x1", "output=0x2", "output=0x4"};
    for (size_t i = 0; i < queries.size(); ++i)
    {
        EXPECT_NE(std::string::npos, queries[i].find(outputs[i])) << queries[i];
        EXPECT_NE(std::string::npos, queries[i].find("gpu=ok")) << queries[i];
        NV_GPU_CONNECTOR_INFO_V1 asked = {};
        ASSERT_TRUE(BlockOf(queries[i], "in", &asked)) << queries[i];
        NV_GPU_CONNECTOR_INFO_V1 zeroed = {};
        // An NVAPI version field holds the structure's version above its size: 0x1002C is version
        // 1 with 0x2C = 44 bytes. Everything else must go in as zero for each output, so data left
        // over from the previous query would show here.
        zeroed.version = 0x1002C;
        EXPECT_EQ(0, std::memcmp(&zeroed, &asked, sizeof(asked))) << queries[i];
    }
}

// The call a retry case looks at. PrepareNvApi has to succeed before either read, so faults for
// Connected and Active are placed in functions that it does not call.
enum class Step
{
    Prepare,
    Connected,
    Active,
};

// `result` depends on the step: 1 means success for Prepare but failure for the two reads.
// `failures` is also the number of log lines expected, one for each refused try.
struct RetryCase
{
    const char* function;
    int failures;
    NvAPI_Status status;
    Step step;
    int result;
    const wchar_t* line;
    const char* notCalled; // the call that must not follow, if any
};

// Five tries are the limit. With four failures the fifth try succeeds and the step goes through;
// with five it gives up, and the call that would come next must not appear in the journal.
const RetryCase kRetryCases[] = {
    {"NvAPI_Initialize", 4, -1, Step::Prepare, 1, L"NvAPI_Initialize error:-1", nullptr},
    {"NvAPI_Initialize", 5, -1, Step::Prepare, 0, L"NvAPI_Initialize error:-1", "NvAPI_EnumPhysicalGPUs"},
    {"NvAPI_EnumPhysicalGPUs", 5, -4, Step::Prepare, 0, L"EnumPhysicalGPUs error:-4",
     "NvAPI_EnumNvidiaDisplayHandle"},
    {"NvAPI_EnumNvidiaDisplayHandle", 5, -7, Step::Prepare, 0, L"EnumNvidiaDisplayHandle error:-7", nullptr},
    {"NvAPI_GPU_GetConnectedOutputs", 5, -1, Step::Connected, 1, L"GPU_GetConnectedOutputs error:-1",
     "NvAPI_GPU_GetConnectorInfo"},
    {"NvAPI_GPU_GetConnectedOutputs", 2, -1, Step::Connected, 0, L"GPU_GetConnectedOutputs error:-1",
     nullptr},
    {"NvAPI_GetView", 5, -5, Step::Active, 1, L"GetView error:-5", nullptr},
};

TEST_F(NvidiaTest, FailedCallsAreRetriedFiveTimesWithOneLineEach)
{
    for (const RetryCase& c : kRetryCases)
    {
        SCOPED_TRACE(std::string(c.function) + " failing " + std::to_string(c.failures) + " times");
        // Use empties only the journal, so the log of the previous case has to be removed here.
        ForgetHistory();
        Notebook nb = LcdOtherHdmi();
        nb.SetActive(Arrangement::Single, "LCD");
        nb.FailNext(c.function, c.failures, c.status);
        Use(nb);

        NvidiaProbe probe;
        int result = 0;
        if (c.step == Step::Prepare)
        {
            result = probe.PrepareNvApi();
        }
        else
        {
            ASSERT_EQ(1, probe.PrepareNvApi());
            result = c.step == Step::Connected ? probe.ReadConnectedDisplays() : probe.ReadActiveDisplays();
        }
        EXPECT_EQ(c.result, result);
        const size_t failures = static_cast<size_t>(c.failures);
        // Each failure is followed by another try until five are made: 2 failures give 3 calls, 4
        // give 5, and 5 also give 5.
        EXPECT_EQ(std::min<size_t>(failures + 1, 5), Calls(c.function).size());
        EXPECT_EQ(std::vector<std::wstring>(failures, c.line), LogOf({c.line}));
        if (c.notCalled)
        {
            EXPECT_TRUE(Calls(c.notCalled).empty());
        }
    }
}

TEST_F(NvidiaTest, AnOutputWhoseConnectorsCannotBeReadTakesNoSlot)
{
    Notebook nb = LcdOtherHdmi();
    // Five failures use up all tries for the first output, the LCD on 0x1. Queries for the other
    // outputs then succeed, so the HDMI gets slot 0 and the read as a whole still returns 0.
    nb.FailNext("NvAPI_GPU_GetConnectorInfo", 5, -1);
    Use(nb);
    NvidiaProbe probe;
    ASSERT_EQ(1, probe.PrepareNvApi());
    ASSERT_EQ(0, probe.ReadConnectedDisplays());
    EXPECT_EQ(DISP_HDMI, probe.Type(0));
    EXPECT_EQ(0x4u, probe.Mask(0));
    EXPECT_EQ(DISP_NONE, probe.Type(1));
    EXPECT_EQ(std::vector<std::wstring>(5, L"GPU_GetConnectorInfo error:-1 0x1"),
              LogOf({L"GPU_GetConnectorInfo"}));
}

// A view set up by display names and, where a field is named, one raw value put in place of the
// real one. In `viewLine` the targets are output masks; in `activeLine` they have become slot
// numbers, with -1 for a mask that no slot holds.
struct ViewCase
{
    const char* what;
    Arrangement arrangement;
    const char* first;
    const char* second;
    const char* overrideField; // raw value instead of the real one, if any
    LONGLONG overrideValue;
    int config;
    const wchar_t* viewLine;
    const wchar_t* activeLine;
};

// Slots: LCD 0 (bit 0x1), HDMI 1 (bit 0x4); the output on 0x2 has no slot.
const ViewCase kViewCases[] = {
    {"standard view", Arrangement::Single, "HDMI", "", nullptr, 0, CONFIG_SINGLE, L"TargetViewMode:0 0x4 0x0",
     L"ActiveDisplay:1 0"},
    {"clone", Arrangement::Clone, "LCD", "HDMI", nullptr, 0, CONFIG_CLONE, L"TargetViewMode:1 0x1 0x4",
     L"ActiveDisplay:0 1"},
    {"dual view, HDMI primary", Arrangement::Extend, "HDMI", "LCD", nullptr, 0, CONFIG_EXTEND,
     L"TargetViewMode:4 0x4 0x1", L"ActiveDisplay:1 0"},
    {"horizontal span", Arrangement::Clone, "LCD", "HDMI", "mode", 2, 0, L"TargetViewMode:2 0x1 0x4",
     L"ActiveDisplay:0 1"},
    {"multi-view", Arrangement::Extend, "LCD", "HDMI", "mode", 5, 0, L"TargetViewMode:5 0x1 0x4",
     L"ActiveDisplay:0 1"},
    {"a target on an output without a slot", Arrangement::Single, "LCD", "", "target0", 0x2, CONFIG_SINGLE,
     L"TargetViewMode:0 0x2 0x0", L"ActiveDisplay:-1 0"},
    {"a target on a bit the driver never reported", Arrangement::Extend, "LCD", "HDMI", "target1", 0x40000000,
     CONFIG_EXTEND, L"TargetViewMode:4 0x1 0x40000000", L"ActiveDisplay:0 -1"},
};

TEST_F(NvidiaTest, CurrentViewGivesTheActiveArrangement)
{
    for (const ViewCase& c : kViewCases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb = LcdOtherHdmi();
        nb.SetActive(c.arrangement, c.first, c.second);
        if (c.overrideField)
        {
            nb.Override("NvAPI_GetView", c.overrideField, c.overrideValue);
        }
        Use(nb);

        NvidiaProbe probe;
        ASSERT_EQ(1, probe.PrepareNvApi());
        ASSERT_EQ(0, probe.ReadConnectedDisplays());
        // Drops what the connected read logged and called, so the comparisons below cover the view
        // query alone.
        ForgetHistory();
        ASSERT_EQ(0, probe.ReadActiveDisplays());
        EXPECT_EQ(c.config, probe.ActiveConfig());
        const std::vector<std::wstring> expected = {c.viewLine, L"ActiveConfig:" + std::to_wstring(c.config),
                                                    c.activeLine};
        EXPECT_EQ(expected, Log());

        const auto views = Calls("NvAPI_GetView");
        ASSERT_EQ(1u, views.size());
        EXPECT_NE(std::string::npos, views[0].find("display=ok ")) << views[0];
        // This count is the call's own argument. The count inside the structure goes in as 0,
        // which the comparison below checks with the rest.
        EXPECT_NE(std::string::npos, views[0].find(" count=2 ")) << views[0];
        NV_VIEW_TARGET_INFO asked = {};
        ASSERT_TRUE(BlockOf(views[0], "in", &asked));
        NV_VIEW_TARGET_INFO zeroed = {};
        // Version 2 with a size of 0x20 = 32 bytes: version and count, then two targets of 12
        // bytes each.
        zeroed.version = 0x20020;
        EXPECT_EQ(0, std::memcmp(&zeroed, &asked, sizeof(asked)));
    }
}

TEST_F(NvidiaTest, InitOffersThePatternsOfTheConnectedOutputs)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).Add(Display::Dsub("CRT"));
    nb.SetActive(Arrangement::Extend, "HDMI", "LCD");
    Use(nb);

    NvidiaProbe probe;
    ASSERT_EQ(1, probe.Init());
    ASSERT_EQ(9, probe.GetPatternCount());
    const SwitchPattern active = probe.Pattern(probe.FindActivePattern());
    EXPECT_EQ(CONFIG_EXTEND, active.config);
    // The display fields are slots: HDMI is the primary in slot 1, the LCD is in slot 0.
    EXPECT_EQ(1, active.display0);
    EXPECT_EQ(0, active.display1);

    // With the calls of Init removed, an empty journal shows that the DDC answer needs no driver
    // call.
    ClearJournal(m_Notebook);
    EXPECT_EQ(0, probe.IsDdcUnsupported());
    EXPECT_TRUE(ReadJournal(m_Notebook).empty());
}

// Slots of an LCD + HDMI notebook: LCD 0 (bit 0x1), HDMI 1 (bit 0x4). Patterns: 0 LCD alone,
// 1 HDMI alone, 2 clone, 3 extended with the LCD primary, 4 extended with HDMI primary.
class NvidiaApplyTest : public NvidiaTest
{
protected:
    // The caller may hand in a notebook with SetView faults already queued. Init makes no SetView
    // call, so they are still waiting when the test applies a pattern. Calls and lines from Init
    // are forgotten at the end, which leaves only what ApplyPattern does.
    void Prepare(Notebook nb, bool broadcast = false)
    {
        // As the second display the HDMI would get bit 0x2. Putting it on 0x4 keeps its mask
        // different from anything derived from slot number 1.
        nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI").Nvidia(0x4, {0x61}));
        nb.SetActive(Arrangement::Single, "LCD");
        Use(nb, broadcast);
        m_Ctrl = std::make_unique<NvidiaProbe>();
        ASSERT_EQ(1, m_Ctrl->Init());
        ASSERT_EQ(5, m_Ctrl->GetPatternCount());
        ForgetHistory();
    }

    static NV_VIEW_TARGET_INFO ViewOf(const std::string& call)
    {
        NV_VIEW_TARGET_INFO view = {};
        // ASSERT needs a function returning void, so a line without the block is reported here and
        // the caller goes on with a zeroed view.
        EXPECT_TRUE(BlockOf(call, "in", &view)) << call;
        return view;
    }

    // Checks what every view has in common. The second target keeps source 1 and no flags even
    // when the count is 1; its mask is left to the caller, being 0 for one display and 0x4 for the
    // dual view.
    static void ExpectPrimaryTarget(const NV_VIEW_TARGET_INFO& view, UINT32 mask)
    {
        EXPECT_EQ(0x20020u, view.version);
        EXPECT_EQ(mask, view.target[0].deviceMask);
        EXPECT_EQ(0u, view.target[0].sourceId);
        EXPECT_EQ(0x5u, view.target[0].flags); // primary and GDI primary
        EXPECT_EQ(1u, view.target[1].sourceId);
        EXPECT_EQ(0u, view.target[1].flags);
    }

    std::unique_ptr<NvidiaProbe> m_Ctrl;
};

TEST_F(NvidiaApplyTest, ExtendedPatternPutsThePrimaryAloneFirst)
{
    Notebook nb;
    nb.FailNext("NvAPI_SetView", 1, -1); // the first try of the primary alone
    Prepare(nb);
    // Confirms that index 3 is the extended pattern with the LCD primary, on which the masks below
    // depend.
    ASSERT_EQ(CONFIG_EXTEND, m_Ctrl->Pattern(3).config);
    ASSERT_EQ(0, m_Ctrl->Pattern(3).display0);

    EXPECT_EQ(0, m_Ctrl->ApplyPattern(3));

    const auto views = Calls("NvAPI_SetView");
    ASSERT_EQ(3u, views.size());
    // Calls 0 and 1 are the refused try and its repeat, which must send the same view: mode 0 with
    // the LCD as its only target. The dual view follows as call 2.
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_NE(std::string::npos, views[i].find("display=ok mode=0 ")) << views[i];
        const NV_VIEW_TARGET_INFO alone = ViewOf(views[i]);
        EXPECT_EQ(1u, alone.count);
        ExpectPrimaryTarget(alone, 0x1);
        EXPECT_EQ(0u, alone.target[1].deviceMask);
    }
    EXPECT_NE(std::string::npos, views[0].find("-> -1"));
    EXPECT_NE(std::string::npos, views[2].find("display=ok mode=4 ")) << views[2];
    const NV_VIEW_TARGET_INFO dual = ViewOf(views[2]);
    EXPECT_EQ(2u, dual.count);
    ExpectPrimaryTarget(dual, 0x1);
    EXPECT_EQ(0x4u, dual.target[1].deviceMask);

    // The mode line follows the primary-alone step and precedes the dual view.
    const std::vector<std::wstring> expected = {L"SetView error:-1", L"Mode=4 Display=0x1 0x4"};
    EXPECT_EQ(expected, Log());

    const Notebook after = Current();
    EXPECT_EQ(Arrangement::Extend, after.Active());
    EXPECT_EQ("LCD", after.ActiveFirst());
    EXPECT_EQ("HDMI", after.ActiveSecond());

    // The next run finds the arrangement it made.
    NvidiaProbe next;
    ASSERT_EQ(1, next.Init());
    EXPECT_EQ(3, next.FindActivePattern());
}

TEST_F(NvidiaApplyTest, SinglePatternIsOneStandardViewOfOneTarget)
{
    Prepare(Notebook());
    // A single pattern needs no preparatory step: one SetView call, and the Mode line shows 0x0
    // for the missing second display.
    EXPECT_EQ(0, m_Ctrl->ApplyPattern(1));

    const auto views = Calls("NvAPI_SetView");
    ASSERT_EQ(1u, views.size());
    EXPECT_NE(std::string::npos, views[0].find("display=ok mode=0 ")) << views[0];
    const NV_VIEW_TARGET_INFO view = ViewOf(views[0]);
    EXPECT_EQ(1u, view.count);
    ExpectPrimaryTarget(view, 0x4);
    EXPECT_EQ(0u, view.target[1].deviceMask);
    EXPECT_EQ(std::vector<std::wstring>{L"Mode=0 Display=0x4 0x0"}, Log());
    EXPECT_EQ(Arrangement::Single, Current().Active());
    EXPECT_EQ("HDMI", Current().ActiveFirst());
}

// `failures` is the number of SetView refusals queued and `calls` the number of tries made before
// giving up. They are equal in each case, so no refusal is left over for the next one.
struct FailedApplyCase
{
    const char* what;
    int pattern;
    int failures;
    size_t calls;
    std::vector<std::wstring> log;
};

TEST_F(NvidiaApplyTest, ViewThatCannotBeSetFailsThePattern)
{
    // A clone has no preparatory step, so its Mode line comes before the five refusals. The
    // extended case below logs no Mode line, because its primary-alone step gives up after two
    // tries and the dual view is never reached.
    const std::vector<std::wstring> cloneLog = {L"Mode=1 Display=0x1 0x4", L"SetView error:-1",
                                                L"SetView error:-1",       L"SetView error:-1",
                                                L"SetView error:-1",       L"SetView error:-1"};
    const FailedApplyCase cases[] = {
        {"clone refused every time", 2, 5, 5, cloneLog},
        {"primary alone refused twice", 4, 2, 2, {L"SetView error:-1", L"SetView error:-1"}},
        {"no such pattern", 5, 0, 0, {}},
        {"negative index", -1, 0, 0, {}},
    };
    for (const FailedApplyCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Notebook nb;
        if (c.failures > 0)
        {
            nb.FailNext("NvAPI_SetView", c.failures, -1);
        }
        Prepare(nb);
        // There are five patterns, 0 to 4, so 5 is the first index past the end. It and -1 fail
        // with the same result, 1, but without a driver call or a log line.
        EXPECT_EQ(1, m_Ctrl->ApplyPattern(c.pattern));
        EXPECT_EQ(c.calls, Calls("NvAPI_SetView").size());
        EXPECT_EQ(c.log, Log());
        // A failed pattern must leave the notebook as it was, with the LCD alone.
        EXPECT_EQ(Arrangement::Single, Current().Active());
        EXPECT_EQ("LCD", Current().ActiveFirst());
    }
}

TEST_F(NvidiaApplyTest, SetViewTellsTopLevelWindowsUnlessSwitchedOff)
{
    // Broadcasts go to top-level windows only, so this is a popup without a parent. It need not be
    // visible to receive them.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"nvidia display change listener", WS_POPUP, 0, 0, 1, 1,
                                    nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    for (const bool broadcast : {true, false})
    {
        SCOPED_TRACE(broadcast ? "broadcast on" : "broadcast off");
        MSG msg;
        // Removes messages left in the queue. Otherwise one from the first pass or from another
        // program could look like a broadcast in the pass where it is off.
        while (::PeekMessageW(&msg, window, WM_DISPLAYCHANGE, WM_DISPLAYCHANGE, PM_REMOVE))
        {
        }
        NvidiaProbe ctrl;
        Notebook nb;
        nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).SetActive(Arrangement::Single, "LCD");
        Use(nb, broadcast);
        ASSERT_EQ(1, ctrl.Init());
        ASSERT_EQ(0, ctrl.ApplyPattern(2));

        // The stand-in posts from this thread, so the message is queued by now.
        const bool told = ::PeekMessageW(&msg, window, WM_DISPLAYCHANGE, WM_DISPLAYCHANGE, PM_REMOVE) != 0;
        EXPECT_EQ(broadcast, told);
        if (told)
        {
            // WM_DISPLAYCHANGE carries the colour depth in wParam and the size in lParam, width in
            // the low word and height in the high word: 1366 x 768 is 0x03000556.
            EXPECT_EQ(32u, msg.wParam);
            EXPECT_EQ(static_cast<LPARAM>(MAKELPARAM(1366, 768)), msg.lParam);
        }
    }
    ::DestroyWindow(window);
}

TEST_F(NvidiaTest, TestModeNeverCallsNvApi)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).SetActive(Arrangement::Single, "HDMI");
    Use(nb);
    // The settings differ from the notebook on purpose. They describe a clone, pattern 2, while
    // the notebook shows the HDMI alone, so the pattern found below reveals which source was read.
    WriteSetting(ini::kConnectedDispArray, L"Display0", L"1");
    WriteSetting(ini::kConnectedDispArray, L"Display1", L"4");
    WriteSetting(ini::kActiveDispConfig, ini::kDisplayConfig, L"2");
    WriteSetting(ini::kActiveDispArray, L"Display0", L"0");
    WriteSetting(ini::kActiveDispArray, L"Display1", L"1");
    g_TestMode = 1;

    NvidiaProbe probe;
    ASSERT_EQ(1, probe.Init());
    EXPECT_EQ(5, probe.GetPatternCount());
    EXPECT_EQ(2, probe.FindActivePattern());
    // Applying reports success but does nothing: the journal stays empty and the notebook keeps
    // its single HDMI.
    EXPECT_EQ(0, probe.ApplyPattern(3));
    EXPECT_EQ(0, probe.IsDdcUnsupported());
    EXPECT_TRUE(ReadJournal(m_Notebook).empty());
    EXPECT_EQ(Arrangement::Single, Current().Active());
}

// Where nvapi64.dll is looked for, shown by a copy of this program in a folder of its own: beside
// the program, then in the system folder, and never in the current folder or on PATH. The first
// library found is taken; one without nvapi_QueryInterface is no NVAPI.
TEST_F(NvidiaTest, LibraryComesOnlyFromTheProgramsFolderOrTheSystemFolder)
{
    const std::wstring good = OwnFolder() + kNvApiLibrary;
    // A library that loads but does not export nvapi_QueryInterface, to tell a library that was
    // found from one that is usable.
    const std::wstring noExport = OwnFolder() + L"nvapi-noexport\\" + kNvApiLibrary;
    const struct
    {
        const char* what;
        const std::wstring* beside; // each a library copied in as nvapi64.dll, or null
        const std::wstring* system;
        const std::wstring* planted; // in the current folder, which is also first on PATH
        bool ready;
    } cases[] = {
        {"nowhere", nullptr, nullptr, nullptr, false},
        {"beside, without the export", &noExport, nullptr, nullptr, false},
        {"only in the current folder and on PATH", nullptr, nullptr, &good, false},
        {"in the system folder", nullptr, &good, &noExport, true},
        {"beside first, then the system folder", &noExport, &good, nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder install;
        testing_support::TempFolder planted;
        if (c.beside != nullptr)
        {
            ASSERT_TRUE(::CopyFileW(c.beside->c_str(), (install.Path() + kNvApiLibrary).c_str(), FALSE));
        }
        if (c.planted != nullptr)
        {
            ASSERT_TRUE(::CopyFileW(c.planted->c_str(), (planted.Path() + kNvApiLibrary).c_str(), FALSE));
        }
        std::unique_ptr<testing_support::PlacedFile> system;
        if (c.system != nullptr)
        {
            system = std::make_unique<testing_support::PlacedFile>(*c.system, testing_support::SystemDir() +
                                                                                  kNvApiLibrary);
            ASSERT_TRUE(system->Placed());
        }
        Use(LcdOtherHdmi());
        ForgetHistory();

        EXPECT_EQ(0u, RunChild(install.Path(), L"NvidiaChild.InitOnce", planted.Path()));
        if (c.ready)
        {
            // A working Init logs its reads as well, so only the lines about initialisation are
            // compared.
            EXPECT_EQ(std::vector<std::wstring>{L"Init:1"}, LogOf({L"NvAPI_Initialize", L"Init:"}));
            EXPECT_FALSE(Calls("NvAPI_Initialize").empty());
        }
        else
        {
            // -2 is NVAPI's status for a library that was not found. It is also reported for a
            // library without the export, and each of the five tries logs it.
            std::vector<std::wstring> expected(5, L"NvAPI_Initialize error:-2");
            expected.push_back(L"Init:0");
            EXPECT_EQ(expected, Log());
            EXPECT_TRUE(ReadJournal(m_Notebook).empty());
        }
    }
}

// nvapi_QueryInterface is asked for NvAPI_Initialize first and for the other entries only once it
// has succeeded (the stand-in, like a driver, hands them out only then); what was not found is asked
// for again by a later Init. Each case runs two Inits in a fresh copy of this program.
TEST_F(NvidiaTest, EntriesAreAskedForOnceNvApiIsInitialized)
{
    // The id is the one for NvAPI_Initialize. The six below are compared in order too, so asking
    // for them in a different sequence fails the test.
    const std::string init = "nvapi_QueryInterface 0x0150e828 -> ";
    const std::vector<std::string> entries = {
        "nvapi_QueryInterface 0xe5ac921f -> found", "nvapi_QueryInterface 0x9abdd40d -> found",
        "nvapi_QueryInterface 0x1730bfc9 -> found", "nvapi_QueryInterface 0x4eca2c10 -> found",
        "nvapi_QueryInterface 0xd6b99d89 -> found", "nvapi_QueryInterface 0x0957d7b6 -> found"};
    // Takes the first list by value, so the shared lists can be joined into several cases without
    // being changed.
    const auto then = [](std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> failedFiveTimes(5, "NvAPI_Initialize -> -1");
    std::vector<std::string> notFoundFiveTimes;
    for (int i = 0; i < 5; ++i)
    {
        notFoundFiveTimes.push_back(init + "null");
    }
    // What was found is kept from one Init to the next. In the first case the second Init only
    // initialises again, which makes 2 + 6 + 1 = 9 lines. In the second the entry for
    // NvAPI_Initialize is not asked for twice, though every try of the first Init failed. In the
    // third it was never found, so the second Init asks again.
    const struct
    {
        const char* what;
        const char* fault; // the next five calls of it fail
        std::vector<std::string> calls;
        std::vector<std::wstring> inits;
    } cases[] = {
        {"initialised at once",
         nullptr,
         then(then({init + "found", "NvAPI_Initialize -> 0"}, entries), {"NvAPI_Initialize -> 0"}),
         {L"Init:1", L"Init:1"}},
        {"initialisation failing five times",
         "NvAPI_Initialize",
         then(then(then({init + "found"}, failedFiveTimes), {"NvAPI_Initialize -> 0"}), entries),
         {L"Init:0", L"Init:1"}},
        {"no initialisation handed out at first",
         "nvapi_QueryInterface",
         then(then(notFoundFiveTimes, {init + "found", "NvAPI_Initialize -> 0"}), entries),
         {L"Init:0", L"Init:1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Entries found earlier in this process would hide the queries, so each case starts a new
        // process with its own copy of the library beside it.
        testing_support::TempFolder install;
        ASSERT_TRUE(::CopyFileW((OwnFolder() + kNvApiLibrary).c_str(),
                                (install.Path() + kNvApiLibrary).c_str(), FALSE));
        Notebook nb = LcdOtherHdmi();
        if (c.fault != nullptr)
        {
            nb.FailNext(c.fault, 5, -1);
        }
        Use(nb);
        ForgetHistory();

        EXPECT_EQ(0u, RunChild(install.Path(), L"NvidiaChild.InitTwice"));
        std::vector<std::string> calls;
        for (const std::string& line : ReadJournal(m_Notebook))
        {
            // Both functions are collected in one pass because their order relative to each other
            // is what is being checked; two calls of Calls would lose it.
            if (line.rfind("nvapi_QueryInterface ", 0) == 0 || line.rfind("NvAPI_Initialize ", 0) == 0)
            {
                calls.push_back(line);
            }
        }
        EXPECT_EQ(c.calls, calls);
        EXPECT_EQ(c.inits, LogOf({L"Init:"}));
    }
}

// Runs Init `times` times in a copy of this program started by RunChild, each result logged as "Init:%d".
void InitInChild(int times)
{
    wchar_t logPath[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(kChildLogVariable, logPath, MAX_PATH);
    // Length 0 means the variable is unset, as in an ordinary run of the whole program. A length
    // of MAX_PATH or more means the path did not fit and the buffer cannot be used.
    if (length == 0 || length >= MAX_PATH)
    {
        GTEST_SKIP() << "runs only as a copy started by RunChild";
    }
    CDebugLog* log = CDebugLog::GetInstance();
    log->SetPath(logPath);
    log->SetFileOutput(1);
    for (int i = 0; i < times; ++i)
    {
        // A new object for each round, so whatever the second Init still knows about the library
        // is held outside the object.
        CDisplayCtrlNvidia ctrl;
        log->Write(L"Init:%d", ctrl.Init());
    }
    // Closing the file completes the log before the process ends and the parent reads it.
    log->Close();
}

// The parent selects this test and the next by name in RunChild's filter, so a rename has to be
// made there too. They check nothing themselves; the parent judges the log and the journal.
TEST(NvidiaChild, InitOnce)
{
    InitInChild(1);
}

TEST(NvidiaChild, InitTwice)
{
    InitInChild(2);
}
} // namespace
