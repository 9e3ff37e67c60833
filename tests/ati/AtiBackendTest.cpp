// The ATI back-end against the stand-in library in bin/, driven through the simulated notebook.
#include "switch/common/DebugLog.h"
#include "switch/display/DispCtrlAti.h"

#include "standins/notebook/Notebook.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <strsafe.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kChildLogVariable[] = L"PANELHOP_ATI_CHILD_LOG";

// Opens the model's state to the tests.
class TestAti : public CDisplayCtrlAti
{
public:
    using CDisplayCtrlAti::m_ActiveDispArray;
    using CDisplayCtrlAti::m_ActiveDispConfig;
    using CDisplayCtrlAti::m_ConnectedDispArray;
};

// GetTempPathW ends its result with a backslash, so the name is simply appended.
std::wstring TempPath(const std::wstring& name)
{
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

// Widens char by char without decoding, which is right for ASCII only. That is enough for its one
// use, test names, which are C++ identifiers.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The log as lines without their time prefix.
std::vector<std::wstring> ReadLog(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    // Write sharing is needed because the logger may still hold the file open for writing while a
    // test reads it.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // A log that was never created reads as no lines, so counts on it give 0 instead of failing
    // the test here.
    if (file == INVALID_HANDLE_VALUE)
    {
        return lines;
    }
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
    {
        bytes.append(buffer, read);
    }
    ::CloseHandle(file);
    if (bytes.size() < 2)
    {
        return lines;
    }
    // The first two bytes are skipped and the rest is taken as 16-bit characters. The division
    // drops an odd last byte.
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos)
        {
            // A last line without a line break is still returned. Text that ends in a line break
            // gives no extra empty line, because start then equals the size.
            end = text.size();
        }
        std::wstring line = text.substr(start, end - start);
        // Only the first bracket ends the prefix, so later ones survive: a stamped
        // m_ConnectedDispArray[2]=4 keeps its index. A line without a prefix but with a bracket in
        // its text would lose its beginning.
        const size_t stamp = line.find(L']');
        lines.push_back(stamp == std::wstring::npos ? line : line.substr(stamp + 1));
        start = end + 2;
    }
    return lines;
}

// Both parameters deduce the same Line, so a bare literal does not compile and callers wrap it in
// std::string or std::wstring. The whole line must match.
template <typename Line> int Count(const std::vector<Line>& lines, const Line& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

int CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that does not scan the line.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// The block the library must receive for an arrangement, built byte by byte.
std::string SetBlockHex(unsigned code, unsigned mask0, unsigned mask1)
{
    unsigned char block[64] = {};
    const auto put = [&](int offset, unsigned value)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Lowest byte first: code 5 at offset 4 becomes 05 00 00 00. Bytes that no put call
            // reaches stay zero and are compared too.
            block[offset + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    put(0, 64);
    put(4, code);
    put(8, mask0);
    put(12, mask1);
    put(36, 2);
    return HexBytes(block, sizeof(block));
}

// Gives each test its own notebook file and a fresh log, and puts the global state back
// afterwards: the logger, the environment variable and g_TestMode.
class AtiBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The running test's name is part of the file name, so one test's notebook and journal are
        // not mistaken for another's.
        m_Notebook =
            TempPath(L"panelhop-ati-" +
                     Widen(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L".ini");
        ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", m_Notebook.c_str());
        ClearJournal(m_Notebook);
        // Unlike the notebook, the log has the same name in each test, so RestartLog must remove
        // what an earlier one left.
        m_LogPath = TempPath(L"panelhop-ati-tests.log");
        RestartLog();
        g_TestMode = 0;
    }

    void TearDown() override
    {
        // Closed before the delete, since Windows refuses to delete a file that is open without
        // delete sharing.
        CDebugLog::GetInstance()->Close();
        CDebugLog::GetInstance()->SetFileOutput(0);
        ::DeleteFileW(m_LogPath.c_str());
        ::DeleteFileW(m_Notebook.c_str());
        ClearJournal(m_Notebook);
        ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", nullptr);
        g_TestMode = 0;
    }

    // Empties the log in the middle of a test, so that a loop can expect exactly one line per
    // case. The old file is closed and deleted before output is switched on again.
    void RestartLog()
    {
        CDebugLog* log = CDebugLog::GetInstance();
        log->Close();
        ::DeleteFileW(m_LogPath.c_str());
        log->SetPath(m_LogPath.c_str());
        log->SetFileOutput(1);
    }

    // LCD on bit 0 and HDMI on bit 2 (connected mask 0x5), the LCD alone active. The patterns are then
    // 0 LCD alone, 1 HDMI alone, 2 clone, 3 extended LCD primary, 4 extended HDMI primary.
    static Notebook LcdAndHdmi()
    {
        // Ati takes the bit number first and the type code second, so the HDMI display sits on bit
        // 2 with code 4. Broadcasting is off so that applying a pattern does not send a display
        // change to the desktop's windows.
        Notebook nb;
        nb.Add(Display::Lcd("LCD").Ati(0, 1)).Add(Display::Hdmi("HDMI").Ati(2, 4));
        nb.SetActive(Arrangement::Single, "LCD").SetBroadcast(false);
        return nb;
    }

    // Call it before creating the back-end whose calls are to be counted. A failed assertion here
    // marks the test as failed but returns only from Save, so the caller runs on.
    void Save(const Notebook& nb)
    {
        ASSERT_TRUE(nb.Save(m_Notebook));
        ClearJournal(m_Notebook);
    }

    std::vector<std::wstring> Log() const { return ReadLog(m_LogPath); }
    std::vector<std::string> Journal() const { return ReadJournal(m_Notebook); }

    std::wstring m_Notebook;
    std::wstring m_LogPath;
};
} // namespace

TEST_F(AtiBackend, TypeCodesOfConnectedDisplaysBecomeDisplayKinds)
{
    // Only the HDMI display's code changes, so the result shows in slot 2, the slot of its bit.
    // Code 5, for example, must give DISP_DSUB there, and an unknown code such as 9 leaves the
    // slot empty without making Init fail.
    const struct
    {
        INT32 code;
        DisplayType expected;
    } cases[] = {{1, DISP_LCD},  {2, DISP_DSUB}, {3, DISP_TV},   {4, DISP_HDMI}, {5, DISP_DSUB},
                 {6, DISP_HDMI}, {7, DISP_NONE}, {8, DISP_HDMI}, {0, DISP_NONE}, {9, DISP_NONE}};
    for (const auto& c : cases)
    {
        Notebook nb = LcdAndHdmi();
        nb.Find("HDMI")->atiType = c.code;
        Save(nb);
        RestartLog();
        TestAti ati;
        ASSERT_EQ(1, ati.Init()) << c.code;
        EXPECT_EQ(DISP_LCD, ati.m_ConnectedDispArray[0]) << c.code;
        EXPECT_EQ(DISP_NONE, ati.m_ConnectedDispArray[1]) << c.code;
        EXPECT_EQ(c.expected, ati.m_ConnectedDispArray[2]) << c.code;
        EXPECT_EQ(DISP_NONE, ati.m_ConnectedDispArray[3]) << c.code;

        // Only the bits of the mask are asked for their type.
        const auto journal = Journal();
        EXPECT_EQ(1, Count(journal, std::string("GetConnectedDisplays 0 -> 0 mask=0x5"))) << c.code;
        EXPECT_EQ(1, CountStarting(journal, "EnumDisplays 0 0 -> 1")) << c.code;
        EXPECT_EQ(1, CountStarting(journal, "EnumDisplays 0 2 -> 1")) << c.code;
        // Together with the two counts above, a total of two proves that bits 1 and 3, absent from
        // mask 0x5, were not asked for.
        EXPECT_EQ(2, CountStarting(journal, "EnumDisplays ")) << c.code;
        const auto log = Log();
        EXPECT_EQ(1, Count(log, std::wstring(L"ATIDL_GetConnectedDisplays:ret=0x0"))) << c.code;
        EXPECT_EQ(1, Count(log, std::wstring(L"ConnectedDisplay:0x5"))) << c.code;
        EXPECT_EQ(1, Count(log, L"m_ConnectedDispArray[2]=" + std::to_wstring(c.expected))) << c.code;
    }
}

TEST_F(AtiBackend, BitsAboveTheSlotsAndRefusedIndexesLeaveSlotsEmpty)
{
    Notebook nb = LcdAndHdmi();
    nb.Add(Display::Dsub("CRT").Ati(5, 2));
    // 0x80000025 sets bits 0, 2, 5 and 31. The last two lie above the four slots and must be
    // ignored, even though a display really exists on bit 5.
    nb.Override("GetConnectedDisplays", "mask", 0x80000025);
    // The single failure hits the first EnumDisplays call, so this relies on the bits being asked
    // in rising order.
    nb.FailNext("EnumDisplays", 1, 0); // the LCD's index answers "no display"
    Save(nb);
    TestAti ati;
    ASSERT_EQ(1, ati.Init());
    EXPECT_EQ(DISP_NONE, ati.m_ConnectedDispArray[0]);
    EXPECT_EQ(DISP_NONE, ati.m_ConnectedDispArray[1]);
    EXPECT_EQ(DISP_HDMI, ati.m_ConnectedDispArray[2]);
    EXPECT_EQ(DISP_NONE, ati.m_ConnectedDispArray[3]);
    const auto journal = Journal();
    EXPECT_EQ(1, Count(journal, std::string("EnumDisplays 0 0 -> 0")));
    EXPECT_EQ(1, Count(journal, std::string("EnumDisplays 0 2 -> 1 type=4")));
    // Bits 0 and 2 account for both calls. Bits 5 and 31 are dropped before the library is asked.
    EXPECT_EQ(2, CountStarting(journal, "EnumDisplays "));
    EXPECT_EQ(1, Count(Log(), std::wstring(L"ConnectedDisplay:0x80000025")));
    // Only HDMI alone is left to offer.
    EXPECT_EQ(1, ati.GetPatternCount());
}

TEST_F(AtiBackend, ArrangementCodesReadBackAsConfigs)
{
    // Active masks 1 and 4: LCD and HDMI. Patterns: 2 clone, 3 extended LCD primary.
    const struct
    {
        // The code alone picks the config: 1 and 5 extend, 2 and 6 clone, 3 single, and others
        // give 0. Code 3 matches no pattern here because two displays are still reported, while a
        // single pattern holds one.
        INT32 code;
        PatternConfig config;
        int activePattern;
    } cases[] = {{1, CONFIG_EXTEND, 3},
                 {2, CONFIG_CLONE, 2},
                 {3, CONFIG_SINGLE, -1},
                 {4, 0, -1},
                 {5, CONFIG_EXTEND, 3},
                 {6, CONFIG_CLONE, 2},
                 {0, 0, -1},
                 {7, 0, -1}};
    for (const auto& c : cases)
    {
        Notebook nb = LcdAndHdmi();
        // The clone arrangement supplies the masks 1 and 4. The override replaces only the config
        // code, so the slots stay 0 and 2 in each case.
        nb.SetActive(Arrangement::Clone, "LCD", "HDMI").Override("ATIDL_GetActiveDisplays", "config", c.code);
        Save(nb);
        RestartLog();
        TestAti ati;
        ASSERT_EQ(1, ati.Init()) << c.code;
        EXPECT_EQ(c.config, ati.m_ActiveDispConfig) << c.code;
        EXPECT_EQ(0, ati.m_ActiveDispArray[0]) << c.code;
        EXPECT_EQ(2, ati.m_ActiveDispArray[1]) << c.code;
        EXPECT_EQ(c.activePattern, ati.FindActivePattern()) << c.code;

        // The library was handed a zeroed block.
        EXPECT_EQ(1, CountStarting(Journal(), "ATIDL_GetActiveDisplays 0 " + std::string(128, '0') + " -> 0"))
            << c.code;
        const auto log = Log();
        EXPECT_EQ(1, Count(log, std::wstring(L"ATIDL_GetActiveDisplays:ret=0x0"))) << c.code;
        EXPECT_EQ(1, Count(log, L"ActiveConfig:" + std::to_wstring(c.code))) << c.code;
        EXPECT_EQ(1, Count(log, std::wstring(L"ActiveDisplay:1 4"))) << c.code;
    }
}

TEST_F(AtiBackend, ActiveMasksGiveTheirHighestBitAndOutOfModelSlotsBreakNothing)
{
    // Init runs once, so the connected displays and the five patterns stay fixed. Each case then
    // changes only what ReadActiveDisplays returns to the same object.
    Save(LcdAndHdmi().SetActive(Arrangement::Clone, "LCD", "HDMI"));
    TestAti ati;
    ASSERT_EQ(1, ati.Init());
    ASSERT_EQ(5, ati.GetPatternCount());

    const struct
    {
        // In 0x84 bits 7 and 2 are set and 7 wins, so HDMI on bit 2 is no longer seen as active.
        // In 0x6 bits 2 and 1 are set, which gives slot 2.
        UINT32 mask0;
        UINT32 mask1;
        int slot0;
        int slot1;
        int activePattern; // the clone of slots 0 and 2, in either order
        int lcdAloneInvolvesHdmi;
    } cases[] = {
        {0x6, 0x1, 2, 0, 2, 1},          // two bits: the higher one
        {0x1, 0x84, 0, 7, -1, 0},        // a bit beyond the four slots is kept as it is, and holds no display
        {0x80000000, 0x5, 31, 2, -1, 1}, // the top bit
        {0x0, 0x0, 9, 9, -1, 0},         // a zero mask leaves its entry alone
    };
    for (const auto& c : cases)
    {
        Notebook nb = LcdAndHdmi().SetActive(Arrangement::Clone, "LCD", "HDMI");
        nb.Override("ATIDL_GetActiveDisplays", "mask0", c.mask0)
            .Override("ATIDL_GetActiveDisplays", "mask1", c.mask1);
        Save(nb);
        // 9 is no valid slot and no result of the other cases, so it shows whether an entry was
        // written. With a zero mask it stays, and the lookups below must cope with it.
        ati.m_ActiveDispArray[0] = 9;
        ati.m_ActiveDispArray[1] = 9;
        ASSERT_EQ(0, ati.ReadActiveDisplays()) << c.mask0;
        EXPECT_EQ(c.slot0, ati.m_ActiveDispArray[0]) << c.mask0;
        EXPECT_EQ(c.slot1, ati.m_ActiveDispArray[1]) << c.mask0;
        EXPECT_EQ(c.activePattern, ati.FindActivePattern()) << c.mask0;
        // Pattern 0 is the LCD alone, so a 1 here can come only from HDMI being active at the
        // moment. Pattern 1 contains HDMI itself and gives 1 whatever is active.
        EXPECT_EQ(c.lcdAloneInvolvesHdmi, ati.InvolvesHdmi(0)) << c.mask0;
        EXPECT_EQ(1, ati.InvolvesHdmi(1)) << c.mask0;
        // Starting from -1 proves that both values are written. The types belong to the pattern,
        // so a strange active slot must not change them.
        DisplayType first = -1;
        DisplayType second = -1;
        ati.GetPatternDisplayTypes(2, &first, &second);
        EXPECT_EQ(DISP_LCD, first);
        EXPECT_EQ(DISP_HDMI, second);
    }
}

TEST_F(AtiBackend, ApplyWritesTheBlockAndTheNotebookFollows)
{
    const struct
    {
        // The two extended patterns differ only in the order of the masks: 3 sends 1 then 4, and 4
        // sends 4 then 1, which makes HDMI the primary. Single patterns leave the second mask 0.
        int pattern;
        unsigned code;
        unsigned mask0;
        unsigned mask1;
        Arrangement arrangement;
        const char* first;
        const char* second;
    } cases[] = {
        {0, 3, 1, 0, Arrangement::Single, "LCD", ""},     {1, 3, 4, 0, Arrangement::Single, "HDMI", ""},
        {2, 2, 1, 4, Arrangement::Clone, "LCD", "HDMI"},  {3, 5, 1, 4, Arrangement::Extend, "LCD", "HDMI"},
        {4, 5, 4, 1, Arrangement::Extend, "HDMI", "LCD"},
    };
    for (const auto& c : cases)
    {
        Notebook nb = LcdAndHdmi();
        nb.SetActive(Arrangement::Clone, "LCD", "HDMI");
        // The starting arrangement must differ from the one applied, or the notebook would look
        // right even if nothing had been changed. The clone case therefore starts from the LCD
        // alone.
        if (c.pattern == 2)
        {
            nb.SetActive(Arrangement::Single, "LCD");
        }
        Save(nb);
        RestartLog();
        TestAti ati;
        ASSERT_EQ(1, ati.Init()) << c.pattern;
        ASSERT_EQ(5, ati.GetPatternCount());
        // Init has made its read calls by now. The apply may add exactly one to this number, so
        // re-reading the state inside ApplyPattern would fail the test.
        const size_t readCalls = Journal().size();
        EXPECT_EQ(0, ati.IsDdcUnsupported());
        EXPECT_EQ(readCalls, Journal().size()) << "IsDdcUnsupported asks nothing";

        EXPECT_EQ(0, ati.ApplyPattern(c.pattern)) << c.pattern;
        const auto journal = Journal();
        ASSERT_EQ(readCalls + 1, journal.size()) << c.pattern;
        EXPECT_EQ("ATIDL_SetActiveDisplays 0 " + SetBlockHex(c.code, c.mask0, c.mask1) + " -> 0",
                  journal.back());
        const auto log = Log();
        wchar_t expected[96] = {};
        ::StringCchPrintfW(expected, 96, L"PatternIndex=%d Config=%u Disp0=%u Disp1=%u", c.pattern, c.code,
                           c.mask0, c.mask1);
        EXPECT_EQ(1, Count(log, std::wstring(expected))) << c.pattern;
        EXPECT_EQ(1, Count(log, std::wstring(L"ATIDL_SetActiveDisplays complete"))) << c.pattern;

        Notebook after;
        ASSERT_TRUE(after.Load(m_Notebook));
        EXPECT_EQ(c.arrangement, after.Active()) << c.pattern;
        EXPECT_EQ(c.first, after.ActiveFirst()) << c.pattern;
        EXPECT_EQ(c.second, after.ActiveSecond()) << c.pattern;

        // The next run finds the arrangement it made.
        TestAti next;
        ASSERT_EQ(1, next.Init());
        EXPECT_EQ(c.pattern, next.FindActivePattern());
    }
}

TEST_F(AtiBackend, FailedReadsAreTriedFiveTimesAndLoggedOnce)
{
    const struct
    {
        const char* function;
        // Five failures use up the five tries and Init gives 0. With four, the fifth try succeeds
        // and Init gives 1. The library is called five times either way.
        int failures;
        INT32 status;
        int initResult;
        // Only the status of the last try is logged, so four failures followed by a success leave
        // just ret=0x0. The status -3 is printed as unsigned 32-bit hex, 0xfffffffd.
        const wchar_t* statusLine; // once
        const wchar_t* baseLine;   // the base's failure line, or null
    } cases[] = {
        {"GetConnectedDisplays", 5, 0x21, 0, L"ATIDL_GetConnectedDisplays:ret=0x21",
         L"接続ディスプレイタイプ一覧の作成に失敗しました"},
        {"GetConnectedDisplays", 4, 0x21, 1, L"ATIDL_GetConnectedDisplays:ret=0x0", nullptr},
        {"ATIDL_GetActiveDisplays", 5, -3, 0, L"ATIDL_GetActiveDisplays:ret=0xfffffffd",
         L"アクティブなディスプレイパターンが見つかりませんでした"},
        {"ATIDL_GetActiveDisplays", 4, -3, 1, L"ATIDL_GetActiveDisplays:ret=0x0", nullptr},
    };
    for (const auto& c : cases)
    {
        Save(LcdAndHdmi().FailNext(c.function, c.failures, c.status));
        RestartLog();
        TestAti ati;
        EXPECT_EQ(c.initResult, ati.Init()) << c.function << c.failures;
        EXPECT_EQ(5, CountStarting(Journal(), std::string(c.function) + " 0")) << c.function << c.failures;
        const auto log = Log();
        EXPECT_EQ(1, Count(log, std::wstring(c.statusLine))) << c.function << c.failures;
        // Keeps the text up to and including the equals sign. Counting lines with that start,
        // whatever their status, proves that the earlier tries logged nothing.
        const std::wstring prefix =
            std::wstring(c.statusLine).substr(0, std::wstring(c.statusLine).find(L'=') + 1);
        EXPECT_EQ(1, static_cast<int>(std::count_if(log.begin(), log.end(),
                                                    [&](const std::wstring& l)
                                                    { return l.rfind(prefix, 0) == 0; })))
            << c.function << c.failures;
        if (c.baseLine != nullptr)
        {
            EXPECT_EQ(1, Count(log, std::wstring(c.baseLine))) << c.function;
        }
    }
    // A failed connected-display read ends Init before the arrangement is asked for.
    Save(LcdAndHdmi().FailNext("GetConnectedDisplays", 5, 1));
    TestAti ati;
    EXPECT_EQ(0, ati.Init());
    EXPECT_EQ(0, CountStarting(Journal(), "ATIDL_GetActiveDisplays"));
}

TEST_F(AtiBackend, FailedApplyIsTriedFiveTimesAndEachFailureLogged)
{
    const struct
    {
        // With 7 failures the back-end still stops after 5 calls and returns the library's status,
        // which is also 5. With 3 failures the fourth call succeeds: three calls answer 5, one
        // answers 0, and the result is 0.
        int failures;
        int result;
        int calls;
        Arrangement after;
    } cases[] = {
        {5, 5, 5, Arrangement::Single}, {7, 5, 5, Arrangement::Single}, {3, 0, 4, Arrangement::Clone}};
    for (const auto& c : cases)
    {
        Save(LcdAndHdmi().FailNext("ATIDL_SetActiveDisplays", c.failures, 5));
        RestartLog();
        TestAti ati;
        ASSERT_EQ(1, ati.Init());
        EXPECT_EQ(c.result, ati.ApplyPattern(2)) << c.failures;
        const auto journal = Journal();
        const std::string call = "ATIDL_SetActiveDisplays 0 " + SetBlockHex(2, 1, 4);
        EXPECT_EQ(c.calls - (c.result == 0 ? 1 : 0), Count(journal, call + " -> 5")) << c.failures;
        EXPECT_EQ(c.result == 0 ? 1 : 0, Count(journal, call + " -> 0")) << c.failures;
        const auto log = Log();
        // Unlike reads, each failed try writes its own line, at most five: 7 prepared failures
        // still give 5 lines.
        EXPECT_EQ(std::min(c.failures, 5), Count(log, std::wstring(L"ATIDL_SetActiveDisplays error:0x5")));
        EXPECT_EQ(c.result == 0 ? 1 : 0, Count(log, std::wstring(L"ATIDL_SetActiveDisplays complete")));
        Notebook after;
        ASSERT_TRUE(after.Load(m_Notebook));
        // When the tries run out the LCD stays active alone. The clone appears only in the case
        // that succeeded.
        EXPECT_EQ(c.after, after.Active()) << c.failures;
    }
}

TEST_F(AtiBackend, ApplyRefusesAPatternIndexOutsideTheList)
{
    Save(LcdAndHdmi());
    TestAti ati;
    ASSERT_EQ(1, ati.Init());
    // The list holds indexes 0 to 4, so -1 and the count itself are the nearest values outside it.
    // An unchanged journal shows that they are refused before any library call.
    const size_t calls = Journal().size();
    EXPECT_NE(0, ati.ApplyPattern(-1));
    EXPECT_NE(0, ati.ApplyPattern(ati.GetPatternCount()));
    EXPECT_EQ(calls, Journal().size());
}

TEST_F(AtiBackend, TestModeNeverTouchesTheLibrary)
{
    Save(LcdAndHdmi());
    // Set before the object is created, so that construction runs in test mode too.
    g_TestMode = 1;
    {
        TestAti ati;
        EXPECT_EQ(1, ati.Init());
        EXPECT_EQ(0, ati.ReadConnectedDisplays());
        EXPECT_EQ(0, ati.ReadActiveDisplays());
        EXPECT_EQ(0, ati.ApplyPattern(0));
        EXPECT_EQ(0, ati.IsDdcUnsupported());
        // GetModuleHandleW finds only modules that are already loaded and loads nothing itself, so
        // null proves the library was not brought in while the object lives.
        EXPECT_EQ(nullptr, ::GetModuleHandleW(kAtiLibraryName));
    }
    // Checked after the block has destroyed the object, so a library call made on the way out
    // would count as well.
    EXPECT_TRUE(Journal().empty());
}

TEST_F(AtiBackend, SuccessfulApplyTellsTopLevelWindowsUnlessSwitchedOff)
{
    // An ordinary hidden top-level window is used because a message-only window would not receive
    // broadcasts.
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"panelhop ati probe", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, probe);
    // Pumps until the marker arrives or the generous deadline passes; true when WM_DISPLAYCHANGE came.
    const auto pump = [&](UINT marker, WPARAM* wParam, LPARAM* lParam)
    {
        ::PostMessageW(probe, marker, 0, 0);
        // The marker is posted after the apply, and posted messages of one kind leave the queue in
        // order. A change posted during the apply therefore comes out first, and its absence is
        // known without waiting for the deadline.
        bool changed = false;
        const ULONGLONG deadline = ::GetTickCount64() + 10000;
        while (::GetTickCount64() < deadline)
        {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                // PeekMessageW returns posted messages only, since sent ones go straight to the
                // window procedure. This therefore sees the change only if it was posted.
                if (msg.message == WM_DISPLAYCHANGE && msg.hwnd == probe)
                {
                    changed = true;
                    *wParam = msg.wParam;
                    *lParam = msg.lParam;
                }
                if (msg.message == marker && msg.hwnd == probe)
                {
                    return changed;
                }
                ::DispatchMessageW(&msg);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        }
        // Reached only if the marker did not arrive within the ten seconds.
        return changed;
    };

    for (const bool on : {true, false})
    {
        Save(LcdAndHdmi().SetBroadcast(on).SetMode(1024, 768, 16));
        TestAti ati;
        ASSERT_EQ(1, ati.Init());
        ASSERT_EQ(0, ati.ApplyPattern(2));
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        EXPECT_EQ(on, pump(WM_APP + 7, &wParam, &lParam));
        if (on)
        {
            // WM_DISPLAYCHANGE carries the colour depth in wParam, and the width and height in the
            // low and high words of lParam, so the values must match the mode saved above.
            EXPECT_EQ(16u, wParam);
            EXPECT_EQ(MAKELPARAM(1024, 768), lParam);
        }
    }
    // A refused apply says nothing either.
    Save(LcdAndHdmi().FailNext("ATIDL_SetActiveDisplays", 5, 5).SetBroadcast(true));
    TestAti ati;
    ASSERT_EQ(1, ati.Init());
    ASSERT_EQ(5, ati.ApplyPattern(2));
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // A different marker number from the one in the loop, so a marker left over from there cannot
    // end this wait early.
    EXPECT_FALSE(pump(WM_APP + 8, &wParam, &lParam));
    ::DestroyWindow(probe);
}

// Where the library is looked for, shown by a copy of this program in a folder of its own: beside
// the program, then in the system folder, and never in the current folder or on PATH. The first
// library found is taken, also when it lacks an export.
TEST_F(AtiBackend, LibraryComesOnlyFromTheProgramsFolderOrTheSystemFolder)
{
    enum class Outcome
    {
        NoLibrary,
        NoExport,
        Ready,
    };
    // The two libraries lead to different log lines, so the outcome tells which copy was loaded.
    // The good one makes Init succeed, and the other lacks an export.
    const std::wstring good = testing_support::BinDir() + kAtiLibraryName;
    const std::wstring noEnum = testing_support::BinDir() + L"ati-noenum\\" + kAtiLibraryName;
    const struct
    {
        const char* what;
        const std::wstring* beside; // each a library copied in as atipdlxx.dll, or null
        const std::wstring* system;
        const std::wstring* planted; // in the current folder, which is also first on PATH
        Outcome outcome;
    } cases[] = {
        {"nowhere", nullptr, nullptr, nullptr, Outcome::NoLibrary},
        {"beside, without an export", &noEnum, nullptr, nullptr, Outcome::NoExport},
        {"only in the current folder and on PATH", nullptr, nullptr, &good, Outcome::NoLibrary},
        {"in the system folder", nullptr, &good, &noEnum, Outcome::Ready},
        {"beside first, then the system folder", &noEnum, &good, nullptr, Outcome::NoExport},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder install;
        testing_support::TempFolder planted;
        if (c.beside != nullptr)
        {
            ASSERT_TRUE(::CopyFileW(c.beside->c_str(), (install.Path() + kAtiLibraryName).c_str(), FALSE));
        }
        if (c.planted != nullptr)
        {
            ASSERT_TRUE(::CopyFileW(c.planted->c_str(), (planted.Path() + kAtiLibraryName).c_str(), FALSE));
        }
        // Stays empty unless the case needs a system copy. It is declared outside the if so that
        // the object lives until the child has finished.
        std::unique_ptr<testing_support::PlacedFile> system;
        if (c.system != nullptr)
        {
            system = std::make_unique<testing_support::PlacedFile>(*c.system, testing_support::SystemDir() +
                                                                                  kAtiLibraryName);
            ASSERT_TRUE(system->Placed());
        }
        // The parent lets go of the log and removes it, so that what is read after the run was
        // written by the child alone.
        CDebugLog::GetInstance()->Close();
        ::DeleteFileW(m_LogPath.c_str());
        Save(LcdAndHdmi());

        ::SetEnvironmentVariableW(kChildLogVariable, m_LogPath.c_str());
        // The child inherits the environment, which is how it learns the log path. The variable is
        // set only around this call, so the child test skips itself in a normal run.
        const DWORD exitCode = testing_support::RunCopyOfSelf(install.Path(), L"AtiInstallFolder.*",
                                                              planted.Path(), planted.Path());
        ::SetEnvironmentVariableW(kChildLogVariable, nullptr);
        // Zero is expected even where no library is found, because the child asserts nothing about
        // Init and only logs its result.
        EXPECT_EQ(0u, exitCode);

        const auto log = Log();
        // Each outcome is checked both ways: its own line appears once and the lines of the other
        // two not at all.
        EXPECT_EQ(c.outcome == Outcome::NoLibrary ? 1 : 0, Count(log, std::wstring(L"DLLが見つかりません")));
        EXPECT_EQ(c.outcome == Outcome::NoExport ? 1 : 0,
                  Count(log, std::wstring(L"DLL内部の関数が見つかりません")));
        EXPECT_EQ(c.outcome == Outcome::Ready ? 1 : 0, Count(log, std::wstring(L"Init:1")));
        // The journal gets entries only when the library is usable. One that lacks an export must
        // not be called through the exports it does have.
        EXPECT_EQ(c.outcome == Outcome::Ready, !Journal().empty());
    }
}

// Runs only as the copy started by LibraryComesOnlyFromTheProgramsFolderOrTheSystemFolder.
TEST(AtiInstallFolder, Init)
{
    // A plain TEST, because the fixture's SetUp would point the notebook variable and the log at
    // other files than the parent chose.
    wchar_t logPath[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(kChildLogVariable, logPath, MAX_PATH);
    // Zero means the variable is not set. A value of MAX_PATH or more is the size needed for a
    // path that did not fit, so the buffer must not be used.
    if (length == 0 || length >= MAX_PATH)
    {
        GTEST_SKIP() << "run by LibraryComesOnlyFromTheProgramsFolderOrTheSystemFolder";
    }
    CDebugLog::GetInstance()->SetPath(logPath);
    CDebugLog::GetInstance()->SetFileOutput(1);
    g_TestMode = 0;
    TestAti ati;
    // Init runs before Write, as its argument, so its own failure lines come ahead of this one.
    // The parent looks for Init:1.
    CDebugLog::GetInstance()->Write(L"Init:%d", ati.Init());
    CDebugLog::GetInstance()->Close();
}
