#include "switch/common/IniCtrl.h"

#include "switch/common/Names.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>
#include <strsafe.h>

#include <string>
#include <vector>

using testfiles::TempFile;

namespace
{
// Each test works on its own file through the process-wide accessor.
class IniCtrlTest : public ::testing::Test
{
protected:
    TempFile m_File{L"settings.ini"};
    IniCtrl* m_Ini = IniCtrl::GetInstance();

    // The shared object keeps its path from one test to the next, so it has to be set again each
    // time; otherwise a test would read the file of the one before.
    void SetUp() override { m_Ini->SetPath(m_File.Path()); }

    // The file as the platform writes it (a new file is ANSI there).
    void Set(const wchar_t* section, const wchar_t* key, const wchar_t* value)
    {
        // A null value deletes the key, which the no-DDC cases use to clear what the case before
        // them wrote. A failed assertion here leaves this helper, not the test that called it.
        ASSERT_TRUE(::WritePrivateProfileStringW(section, key, value, m_File.Path()));
    }
    void SetOption(const wchar_t* key, const wchar_t* value) { Set(ini::kOption, key, value); }
    std::wstring PlatformString(const wchar_t* section, const wchar_t* key)
    {
        wchar_t value[300] = {};
        ::GetPrivateProfileStringW(section, key, L"<none>", value, 300, m_File.Path());
        return value;
    }
};
} // namespace

// Found by argument lookup, so beside the type's own namespace.
bool operator==(const ResolutionPair& a, const ResolutionPair& b)
{
    return a.width == b.width && a.height == b.height;
}
std::ostream& operator<<(std::ostream& out, const ResolutionPair& p)
{
    return out << p.width << "x" << p.height;
}

// Reading must work without a file and must not create one, which the last line checks. This is
// also the one place where all defaults stand together.
TEST_F(IniCtrlTest, NoFileGivesEveryDefault)
{
    ASSERT_FALSE(testfiles::Exists(m_File.Path()));
    EXPECT_EQ(0, m_Ini->IsDebugPrint());
    EXPECT_EQ(0, m_Ini->IsTestMode());
    EXPECT_EQ(0, m_Ini->GetWiDiSupport());
    EXPECT_EQ(0, m_Ini->GetDisplayConfigApi());
    EXPECT_EQ(0, m_Ini->IsDsubExtendMask());
    EXPECT_EQ(0u, m_Ini->GetFixedCloneMode());
    EXPECT_EQ(1, m_Ini->IsShowDlg());
    EXPECT_EQ(0, m_Ini->GetLastSwitch());
    EXPECT_EQ(3000u, m_Ini->GetTimerPush());
    EXPECT_EQ(100u, m_Ini->GetTimerClick());
    EXPECT_EQ(12000u, m_Ini->GetTimerMouseMove());
    EXPECT_EQ(1000u, m_Ini->GetTimerGetCurPos());
    EXPECT_EQ(200u, m_Ini->GetTimerCheckWinP());
    EXPECT_EQ(4000u, m_Ini->GetTimerSwitch());
    EXPECT_EQ(100u, m_Ini->GetTimerNMEnd());
    EXPECT_EQ(5000u, m_Ini->GetTimerInfo());
    EXPECT_EQ(1000u, m_Ini->GetTimerRetryWC());
    EXPECT_EQ(0u, m_Ini->GetTimerResolution());

    ResolutionPair lcd[IniCtrl::kMaskCount];
    ResolutionPair connect[IniCtrl::kMaskCount];
    for (int i = 0; i < IniCtrl::kMaskCount; ++i)
    {
        // Filled with 7 first, so the zeros expected below must come from the read and not from
        // the array's earlier content.
        lcd[i] = connect[i] = {7, 7};
    }
    m_Ini->ReadLcdMask(IniCtrl::kMaskCount, lcd);
    EXPECT_EQ(IniCtrl::kMaskCount, m_Ini->ReadConnectMask(IniCtrl::kMaskCount, connect));
    for (int i = 0; i < IniCtrl::kMaskCount; ++i)
    {
        EXPECT_EQ((ResolutionPair{0, 0}), lcd[i]) << i;
        EXPECT_EQ((ResolutionPair{0, 0}), connect[i]) << i;
    }

    // Width and height go in as well as out: with no entry for the adapter the caller's values
    // stay.
    DWORD width = 1024;
    DWORD height = 768;
    m_Ini->GetNoDdcResolution(1, width, height);
    EXPECT_EQ(1024u, width);
    EXPECT_EQ(768u, height);

    wchar_t name[16] = {};
    EXPECT_EQ(0u, m_Ini->ReadString(ini::kClassName, L"00", L"", name, 16));
    EXPECT_STREQ(L"", name);
    EXPECT_FALSE(testfiles::Exists(m_File.Path()));
}

// A number outside the range gives 0 and is not cut to the nearest limit: 3 becomes 0, not 2. For
// the yes/no keys only the value 1 means yes, so ShowDlg, which is 1 when missing, becomes 0 for
// "2" and "yes".
TEST_F(IniCtrlTest, RangesAndYesNoKeys)
{
    struct Case
    {
        const wchar_t* key;
        const wchar_t* value;
        // The getters in the table share one signature, so a single member pointer type can call
        // them all.
        int (IniCtrl::*getter)() const;
        int expected;
    };
    const Case cases[] = {
        {ini::kWiDiSupport, L"1", &IniCtrl::GetWiDiSupport, 1},
        {ini::kWiDiSupport, L"2", &IniCtrl::GetWiDiSupport, 2},
        {ini::kWiDiSupport, L"3", &IniCtrl::GetWiDiSupport, 0},
        {ini::kWiDiSupport, L"7", &IniCtrl::GetWiDiSupport, 0},
        {ini::kWiDiSupport, L"-1", &IniCtrl::GetWiDiSupport, 0},
        {ini::kDisplayConfigApi, L"1", &IniCtrl::GetDisplayConfigApi, 1},
        {ini::kDisplayConfigApi, L"2", &IniCtrl::GetDisplayConfigApi, 2},
        {ini::kDisplayConfigApi, L"3", &IniCtrl::GetDisplayConfigApi, 0},
        {ini::kDisplayConfigApi, L"-1", &IniCtrl::GetDisplayConfigApi, 0},
        {ini::kDisplayConfigApi, L"always", &IniCtrl::GetDisplayConfigApi, 0},
        {ini::kDsubExtendMask, L"1", &IniCtrl::IsDsubExtendMask, 1},
        {ini::kDsubExtendMask, L"2", &IniCtrl::IsDsubExtendMask, 0},
        {ini::kDebugPrint, L"1", &IniCtrl::IsDebugPrint, 1},
        {ini::kDebugPrint, L"true", &IniCtrl::IsDebugPrint, 0},
        {ini::kDebugPrint, L"-1", &IniCtrl::IsDebugPrint, 0},
        {ini::kTestMode, L"1", &IniCtrl::IsTestMode, 1},
        {ini::kTestMode, L"11", &IniCtrl::IsTestMode, 0},
        {ini::kShowDlg, L"0", &IniCtrl::IsShowDlg, 0},
        {ini::kShowDlg, L"2", &IniCtrl::IsShowDlg, 0},
        {ini::kShowDlg, L"yes", &IniCtrl::IsShowDlg, 0},
        {ini::kShowDlg, L"1", &IniCtrl::IsShowDlg, 1},
    };
    for (const Case& c : cases)
    {
        SetOption(c.key, c.value);
        // The inner parentheses are required, because a call binds tighter than ->*.
        EXPECT_EQ(c.expected, (m_Ini->*c.getter)()) << c.key << "=" << c.value;
    }
}

TEST_F(IniCtrlTest, NamesIgnoreCaseAndValuesAreReadAsStored)
{
    Set(L"OPTION", L"timerinterval_push", L"250");
    Set(L"option", L"FIXEDCLONEMODE", L"5");
    Set(L"option", L"TimerInterval_Info", L"-20");
    EXPECT_EQ(250u, m_Ini->GetTimerPush());
    EXPECT_EQ(5u, m_Ini->GetFixedCloneMode());
    // There is no range check on this timer: -20 comes back as the unsigned value 4294967276.
    EXPECT_EQ(static_cast<UINT>(-20), m_Ini->GetTimerInfo());
}

// The height is read from a fixed position, index 5, and not from behind the dot. "1024.0768" has
// "0768" there and gives 768. In "800.600" index 5 falls on the "00" at the end, so the height is
// 0. Values therefore need four digits and leading zeros, as in "0800.0600".
TEST(ResolutionValue, WidthFromTheStartHeightFromTheSixthCharacter)
{
    struct Case
    {
        const wchar_t* value;
        ResolutionPair expected;
    };
    const Case cases[] = {
        {L"1024.0768", {1024, 768}},
        {L"1280.0800", {1280, 800}},
        {L"800.600", {800, 0}},
        {L"1280", {1280, 0}},
        {L"1280.0000", {1280, 0}},
        {L"0000.0000", {0, 0}},
        {L"", {0, 0}},
        {L"abcd.0768", {0, 768}},
        {L"0800.0600", {800, 600}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, ParseResolutionValue(c.value)) << c.value;
    }
}

// A pair is taken when width and height are both non-zero; otherwise the caller's 1024 x 768
// stays. "1280.0000" lacks a height, and "800.600" parses to a height of 0, so neither is used.
// The number selects the first or second key, and 3 selects none.
TEST_F(IniCtrlTest, NoDdcResolutionNeedsBothParts)
{
    struct Case
    {
        int which;
        const wchar_t* ddc1;
        const wchar_t* ddc2;
        ResolutionPair expected;
    };
    const Case cases[] = {
        {1, L"1280.0000", nullptr, {1024, 768}}, {1, L"1280.1024", nullptr, {1280, 1024}},
        {1, L"0000.0720", nullptr, {1024, 768}}, {2, L"1280.1024", L"1152.0864", {1152, 864}},
        {2, nullptr, L"800.600", {1024, 768}},   {3, L"1280.1024", L"1152.0864", {1024, 768}},
    };
    for (const Case& c : cases)
    {
        SetOption(ini::kNoDdc1, c.ddc1);
        SetOption(ini::kNoDdc2, c.ddc2);
        // Set anew for each case, so a value left by the case before cannot pass for the caller's
        // own.
        ResolutionPair pair = {1024, 768};
        m_Ini->GetNoDdcResolution(c.which, pair.width, pair.height);
        EXPECT_EQ(c.expected, pair) << c.which << " " << (c.ddc1 ? c.ddc1 : L"-") << " "
                                    << (c.ddc2 ? c.ddc2 : L"-");
    }
}

TEST_F(IniCtrlTest, MasksReadKeysZeroToCountLessOne)
{
    // The keys are two digits long, so "5" does not fill entry 5. Key 29 is the last one read, and
    // "30" is there to show that the read stops before it.
    Set(ini::kMaskLcd, L"00", L"1280.0768");
    Set(ini::kMaskLcd, L"01", L"1280");
    Set(ini::kMaskLcd, L"29", L"1920.1080");
    Set(ini::kMaskLcd, L"30", L"1600.0900");
    Set(ini::kMaskLcd, L"5", L"1440.0900"); // not "05"
    Set(ini::kMaskConnect, L"03", L"1366.0768");

    ResolutionPair lcd[IniCtrl::kMaskCount + 1] = {};
    // A guard entry behind the last one: it must still hold 9 x 9 after the read, or the read went
    // past the count.
    lcd[IniCtrl::kMaskCount] = {9, 9};
    m_Ini->ReadLcdMask(IniCtrl::kMaskCount, lcd);
    std::vector<ResolutionPair> expected(IniCtrl::kMaskCount, ResolutionPair{0, 0});
    expected[0] = {1280, 768};
    // A width without a height is kept as 1280 x 0 and not dropped.
    expected[1] = {1280, 0};
    expected[29] = {1920, 1080};
    EXPECT_EQ(expected, std::vector<ResolutionPair>(lcd, lcd + IniCtrl::kMaskCount));
    EXPECT_EQ((ResolutionPair{9, 9}), lcd[IniCtrl::kMaskCount]);

    ResolutionPair connect[4] = {};
    // The result is the number of entries asked for, not of keys found: it is 4 although one key
    // of the four exists.
    EXPECT_EQ(4, m_Ini->ReadConnectMask(4, connect));
    EXPECT_EQ((ResolutionPair{1366, 768}), connect[3]);
    EXPECT_EQ((ResolutionPair{0, 0}), connect[0]);
}

TEST_F(IniCtrlTest, LastSwitchIsSixtyFourBit)
{
    // 5000000000 is above 2^32 and would come back as 705032704 if only 32 bits were kept. The
    // largest 64-bit value and a negative one cover both ends.
    const LONGLONG values[] = {0, 1766064465LL, 5000000000LL, 9223372036854775807LL, -42};
    for (LONGLONG value : values)
    {
        m_Ini->SetLastSwitch(value);
        EXPECT_EQ(value, m_Ini->GetLastSwitch());
    }
    m_Ini->SetLastSwitch(5000000000LL);
    EXPECT_EQ(L"5000000000", PlatformString(ini::kOption, ini::kLastSwitch));

    struct Case
    {
        const wchar_t* stored;
        LONGLONG expected;
    };
    // Reading skips leading blanks and takes digits up to the first other character; without any
    // digit the result is 0. 4294967296 is 2^32 and would read as 0 if cut to 32 bits.
    const Case cases[] = {{L"abc", 0}, {L"", 0}, {L"12abc", 12}, {L" 77", 77}, {L"4294967296", 4294967296LL}};
    for (const Case& c : cases)
    {
        SetOption(ini::kLastSwitch, c.stored);
        EXPECT_EQ(c.expected, m_Ini->GetLastSwitch()) << c.stored;
    }
}

TEST_F(IniCtrlTest, OurWritesReadBackByThePlatform)
{
    m_Ini->WriteInt(ini::kOption, L"TimerInterval_Push", -5);
    m_Ini->SetShowDlg(0);
    m_Ini->WriteString(ini::kWindowName, L"00", L"プロジェクション オプション");
    // The default of 9 differs from the value written, so a key the platform cannot find would be
    // noticed.
    EXPECT_EQ(
        -5, static_cast<int>(::GetPrivateProfileIntW(ini::kOption, L"TimerInterval_Push", 9, m_File.Path())));
    EXPECT_EQ(L"0", PlatformString(ini::kOption, ini::kShowDlg));
    EXPECT_EQ(L"プロジェクション オプション", PlatformString(ini::kWindowName, L"00"));
    EXPECT_EQ(0, m_Ini->IsShowDlg());
}

TEST_F(IniCtrlTest, NewFileIsUtf16SoJapaneseSurvives)
{
    m_Ini->WriteString(ini::kClassName, L"00", L"日本語のクラス");
    const std::vector<unsigned char> bytes = testfiles::ReadBytes(m_File.Path());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xFE, bytes[1]);
    EXPECT_NE(std::wstring::npos, testfiles::ReadUtf16(m_File.Path()).find(L"00=日本語のクラス"));
    wchar_t value[64] = {};
    // The returned length counts characters without the terminator: the text has 7.
    EXPECT_EQ(7u, m_Ini->ReadString(ini::kClassName, L"00", L"", value, 64));
    EXPECT_STREQ(L"日本語のクラス", value);
}

TEST_F(IniCtrlTest, PlatformWritesReadByUs)
{
    SetOption(ini::kDebugPrint, L"1");
    SetOption(L"TimerInterval_Switch", L"40");
    Set(ini::kClassName, L"07", L"Notepad");
    EXPECT_EQ(1, m_Ini->IsDebugPrint());
    EXPECT_EQ(40u, m_Ini->GetTimerSwitch());
    wchar_t value[16] = {};
    EXPECT_EQ(7u, m_Ini->ReadString(ini::kClassName, L"07", L"", value, 16));
    EXPECT_STREQ(L"Notepad", value);
    // Our write keeps the platform's existing ANSI file and its other keys.
    m_Ini->SetShowDlg(0);
    EXPECT_EQ(L"1", PlatformString(ini::kOption, ini::kDebugPrint));
    EXPECT_EQ(0, m_Ini->IsShowDlg());
}

TEST_F(IniCtrlTest, LongStringIsCutToTheBuffer)
{
    Set(ini::kClassName, L"00", L"ABCDEFGHIJ");
    wchar_t value[5] = {};
    // A buffer of 5 holds 4 characters and the terminator, and the result is the length after the
    // cut, not the 10 characters stored.
    EXPECT_EQ(4u, m_Ini->ReadString(ini::kClassName, L"00", L"", value, 5));
    EXPECT_STREQ(L"ABCD", value);
}

TEST(IniCtrl, DefaultPathIsBelowCommonDocuments)
{
    wchar_t folder[MAX_PATH] = {};
    IniCtrl::GetCommonDocumentsFolder(folder, MAX_PATH);
    EXPECT_STREQ(L"C:\\users\\Public\\Documents", folder);
    IniCtrl* ini = IniCtrl::GetInstance();
    // This changes the path of the shared object and does not put it back; fixture tests are not
    // affected, because their SetUp() sets it again.
    ini->SetDefaultPath();
    EXPECT_EQ(std::wstring(folder) + L"\\Tovari\\Pivra\\Switch.ini", ini->GetPath());
}

namespace
{
enum class Encoding
{
    Ansi,
    Utf8WithMark,
    Utf16WithMark,
};

// One file for the comparison test. The name is shown with a failure, and the default of the last
// field lets a case leave it out.
struct AwkwardFile
{
    const char* name;
    Encoding encoding;
    std::wstring text; // lines end in "\n"; written with CR LF unless the case keeps LF
    bool lfOnly;
    bool cutDiffers = false; // the platform's cut at the product's buffer differs, see the case
};

// Builds the exact bytes of the file, so that its mark, its encoding and its line ends do not
// depend on any profile function under test.
std::vector<unsigned char> Encode(const AwkwardFile& file)
{
    std::wstring text;
    for (wchar_t c : file.text)
    {
        // CR is put before LF here, so the texts in the table can use "\n" alone.
        if (c == L'\n' && !file.lfOnly)
        {
            text += L'\r';
        }
        text += c;
    }
    std::vector<unsigned char> bytes;
    if (file.encoding == Encoding::Utf16WithMark)
    {
        bytes = {0xFF, 0xFE};
        for (wchar_t c : text)
        {
            // Low byte first, as the mark FF FE announces: '0' becomes 30 00.
            bytes.push_back(static_cast<unsigned char>(c & 0xFF));
            bytes.push_back(static_cast<unsigned char>(c >> 8));
        }
        return bytes;
    }
    if (file.encoding == Encoding::Utf8WithMark)
    {
        bytes = {0xEF, 0xBB, 0xBF};
    }
    for (wchar_t c : text) // the cases keep to ASCII
    {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return bytes;
}

// The way the masks were read before: one platform call per key.
std::wstring KeyByKey(const wchar_t* path, const wchar_t* section, const wchar_t* key, DWORD size)
{
    // The size counts the terminator, so a size of 30 gives at most 29 characters.
    std::vector<wchar_t> value(size, L'\0');
    ::GetPrivateProfileStringW(section, key, ini::kNoResolution, value.data(), size, path);
    return value.data();
}

// Uses the same default and the same buffer size as KeyByKey(), so a difference between the two
// can only come from how the key was looked up and cut.
std::wstring FromSection(const ProfileSection& keys, const wchar_t* key, DWORD size)
{
    std::vector<wchar_t> value(size, L'\0');
    keys.GetString(key, ini::kNoResolution, value.data(), size);
    return value.data();
}

// Much longer than the buffer of 30, but short enough for the one of 1000, so the same value is
// compared once cut and once whole.
const std::wstring kLong(400, L'7');
} // namespace

// The masks come from one section read each; what every key gives must be what the platform
// gives key by key, over files that test its rules.
TEST_F(IniCtrlTest, SectionReadAnswersAsKeyByKey)
{
    // Each file tests one rule of the profile format. The lengths around 30 are chosen for the
    // small buffer, which holds 29 characters: 28 and 29 fit, while 28 in double quotes take up 30
    // before the quotes come off. This shows whether the quotes are removed before the cut or
    // after it.
    const AwkwardFile files[] = {
        {"plain", Encoding::Ansi,
         L"[MASKResolutionLCD]\n00=1280.0768\n01=1024.0768\n29=1920.1080\n"
         L"[MASKResolutionConnect]\n03=1366.0768\n",
         false},
        {"duplicates: the first wins", Encoding::Ansi,
         L"[MASKResolutionLCD]\n00=1280.0768\n00=1024.0768\n01=800.0600\n01=\n", false},
        {"names without case, section too", Encoding::Ansi,
         L"[maskresolutionlcd]\n00=1280.0768\n[MASKRESOLUTIONCONNECT]\n01=1024.0768\n", false},
        {"quotes", Encoding::Ansi,
         L"[MASKResolutionLCD]\n00=\"1280.0768\"\n01='1024.0768'\n02=\"800.0600'\n03=\"\n04=\"\"\n"
         L"05='\n06=\"1366\".\"0768\"\n07= \" 1440.0900 \" \n08=1600.0900\"\n",
         false},
        {"blanks around names and values", Encoding::Ansi,
         L"[MASKResolutionLCD]\n  00  =  1280.0768  \n\t01\t=\t1024.0768\t\n02 = 800 . 0600\n03=\n04 =   \n",
         false},
        {"comments and lines without '='", Encoding::Ansi,
         L"[MASKResolutionLCD]\n;00=1280.0768\n00\n00=1024.0768\n01 ; note\n; 02=800.0600\n02=1366.0768 ; "
         L"note\n"
         L"\n=1440.0900\n03=a=b\n",
         false},
        {"missing section", Encoding::Ansi, L"[Option]\nTestMode=1\n[MASKResolutionLCDX]\n00=1280.0768\n",
         false},
        {"empty section and no last line end", Encoding::Ansi,
         L"[MASKResolutionLCD]\n[MASKResolutionConnect]\n00=1280.0768", false},
        {"section twice", Encoding::Ansi,
         L"[MASKResolutionLCD]\n00=1280.0768\n[Option]\nTestMode=1\n[MASKResolutionLCD]\n00=1024.0768\n01="
         L"800.0600\n",
         false},
        {"key numbers written otherwise", Encoding::Ansi,
         L"[MASKResolutionLCD]\n0=1280.0768\n1=1024.0768\n001=800.0600\n30=1366.0768\n05=1440.0900\n", false},
        {"very long values", Encoding::Ansi,
         L"[MASKResolutionLCD]\n00=1280.0768" + kLong + L"\n01=" + kLong + L"\n02=\"" + kLong + L"\"\n" +
             L"03=" + std::wstring(28, L'1') + L"\n04=" + std::wstring(29, L'1') + L"\n05=\"" +
             std::wstring(28, L'1') + L"\"\n07='" + std::wstring(30, L'1') + L"'\n",
         false},
        // Wine drops one more character of a quoted value that fills the buffer exactly; the documented
        // rule (quotes off, then the cut) keeps it. Only the parsed mask must agree there.
        {"quoted value as long as the buffer", Encoding::Ansi,
         L"[MASKResolutionLCD]\n00=\"1280.0768" + std::wstring(20, L'1') + L"\"\n", false, true},
        {"many keys", Encoding::Ansi,
         []
         {
             std::wstring text = L"[MASKResolutionConnect]\n";
             // About 13,000 characters of other keys stand before the one wanted. Key 29 is found
             // only if the section is read to its end, however large it is.
             for (int i = 0; i < 200; ++i)
             {
                 text += L"k" + std::to_wstring(i) + L"=" + std::wstring(60, L'x') + L"\n";
             }
             return text + L"29=1920.1080\n";
         }(),
         false},
        {"LF line ends", Encoding::Ansi, L"[MASKResolutionLCD]\n00=1280.0768\n01 = 1024.0768 \n", true},
        {"UTF-8 with mark", Encoding::Utf8WithMark,
         L"[MASKResolutionLCD]\n00=1280.0768\n[MASKResolutionConnect]\n01=\"1024.0768\"\n", false},
        {"UTF-16 with mark", Encoding::Utf16WithMark,
         L"[MASKResolutionLCD]\n00 = 1280.0768\n00=800.0600\n[MASKResolutionConnect]\n01='1024.0768'\n",
         false},
    };
    const wchar_t* const sections[] = {ini::kMaskLcd, ini::kMaskConnect};
    // The product's buffer, and one that shows every value whole.
    const DWORD sizes[] = {30, 1000};

    for (const AwkwardFile& file : files)
    {
        SCOPED_TRACE(file.name);
        testfiles::WriteBytes(m_File.Path(), Encode(file));
        for (const wchar_t* section : sections)
        {
            ProfileSection keys;
            // The section is read once here, and every name and size below is answered from that
            // one read.
            keys.Read(m_File.Path(), section);
            std::vector<std::wstring> names;
            for (int i = 0; i < IniCtrl::kMaskCount; ++i)
            {
                wchar_t key[8] = {};
                ::StringCchPrintfW(key, 8, L"%02d", i);
                names.push_back(key);
            }
            // Names that are not mask keys: other spellings of a number, blanks around a name,
            // "K199" against the stored "k199", and the empty name, which meets the line that
            // starts with '='.
            for (const wchar_t* other : {L"0", L"001", L"30", L" 00 ", L"k7", L"K199", L""})
            {
                names.push_back(other);
            }
            for (const std::wstring& name : names)
            {
                for (DWORD size : sizes)
                {
                    // Leaves out the small buffer for this one file; the comparison with 1000 is
                    // still made, and so is that of the parsed masks below.
                    if (file.cutDiffers && size == sizes[0])
                    {
                        continue;
                    }
                    EXPECT_EQ(KeyByKey(m_File.Path(), section, name.c_str(), size),
                              FromSection(keys, name.c_str(), size))
                        << section << " [" << name << "] buffer " << size;
                }
            }
        }

        // The same question once more from the outside: the masks as IniCtrl returns them must
        // equal what the platform's value for each key parses to. Missing keys take part too,
        // through the default that KeyByKey() passes.
        ResolutionPair lcd[IniCtrl::kMaskCount] = {};
        ResolutionPair connect[IniCtrl::kMaskCount] = {};
        m_Ini->ReadLcdMask(IniCtrl::kMaskCount, lcd);
        m_Ini->ReadConnectMask(IniCtrl::kMaskCount, connect);
        for (int i = 0; i < IniCtrl::kMaskCount; ++i)
        {
            wchar_t key[8] = {};
            ::StringCchPrintfW(key, 8, L"%02d", i);
            EXPECT_EQ(ParseResolutionValue(KeyByKey(m_File.Path(), ini::kMaskLcd, key, 30).c_str()), lcd[i])
                << i;
            EXPECT_EQ(ParseResolutionValue(KeyByKey(m_File.Path(), ini::kMaskConnect, key, 30).c_str()),
                      connect[i])
                << i;
        }
    }
}

// The start-up answers [Option] from one section read (integers the file lacks or holds as plain
// decimal numbers, and strings); every getter must give what it gives reading key by key, and a
// write must be seen at once.
TEST_F(IniCtrlTest, OptionKeysFromOneReadAnswerAsKeyByKey)
{
    const auto noDdc = [](const IniCtrl& ini, int which)
    {
        ResolutionPair pair = {7, 7};
        ini.GetNoDdcResolution(which, pair.width, pair.height);
        return pair;
    };
    const AwkwardFile files[] = {
        {"no file", Encoding::Ansi, L"", false},
        {"other sections only", Encoding::Ansi, L"[MASKResolutionLCD]\nTestMode=1\nTimerInterval_Push=9\n",
         false},
        {"values in their usual and unusual forms", Encoding::Ansi,
         L"[Option]\ntestmode=1\n TimerInterval_Push = 70 "
         L"\nTimerInterval_Click=-5\nTimerInterval_Switch=12abc\n"
         L"TimerInterval_Info=\"400\"\nTimerInterval_NMEnd=0x20\nTimerInterval_RetryWC=\nDebugPrint\n"
         L";WiDiSupport=2\nDisplayConfigApi=2\nDisplayConfigApi=1\nTimerInterval_GetCurPos=99999999999\n",
         false},
        {"numbers plain and nearly plain", Encoding::Ansi,
         L"[Option]\nTimerInterval_Push=007\nTimerInterval_Click=+5\nTimerInterval_MouseMove= 1 2\n"
         L"TimerInterval_GetCurPos=999999999\nTimerInterval_CheckWinP=2147483648\nTimerInterval_Switch=1e3\n"
         L"TimerInterval_NMEnd=\t40\t\nTimerInterval_Info=5000 ; note\nTimerInterval_RetryWC=\xFF11\n"
         L"TimerInterval_Resolution=4294967297\nFixedCloneMode=1\nShowDlg=0\nLastSwitch= 1700000000 \n"
         L"ResolutionWhileNoneDDC1=\"1280.1024\"\nResolutionWhileNoneDDC2=800.0600 x\n",
         false},
        {"strings where integers are", Encoding::Utf16WithMark,
         L"[Option]\nLastSwitch=-12\nResolutionWhileNoneDDC1=1280\nTimerInterval_Push=abc\nTestMode=1 \n",
         false},
        {"section twice, UTF-16", Encoding::Utf16WithMark,
         L"[Option]\nTimerInterval_Push=50\n[Other]\nx=1\n[Option]\nTimerInterval_Click=60\nFixedCloneMode="
         L"3\n",
         false},
    };
    const auto all = [&noDdc](const IniCtrl& ini)
    {
        return std::vector<UINT>{ini.GetTimerPush(),
                                 ini.GetTimerClick(),
                                 ini.GetTimerMouseMove(),
                                 ini.GetTimerGetCurPos(),
                                 ini.GetTimerCheckWinP(),
                                 ini.GetTimerSwitch(),
                                 ini.GetTimerNMEnd(),
                                 ini.GetTimerInfo(),
                                 ini.GetTimerRetryWC(),
                                 ini.GetTimerResolution(),
                                 ini.GetFixedCloneMode(),
                                 static_cast<UINT>(ini.IsTestMode()),
                                 static_cast<UINT>(ini.IsDebugPrint()),
                                 static_cast<UINT>(ini.IsDsubExtendMask()),
                                 static_cast<UINT>(ini.IsShowDlg()),
                                 static_cast<UINT>(ini.GetWiDiSupport()),
                                 static_cast<UINT>(ini.GetDisplayConfigApi()),
                                 static_cast<UINT>(ini.GetLastSwitch()),
                                 static_cast<UINT>(ini.GetLastSwitch() >> 32),
                                 noDdc(ini, 1).width,
                                 noDdc(ini, 1).height,
                                 noDdc(ini, 2).width,
                                 noDdc(ini, 2).height};
    };
    for (const AwkwardFile& file : files)
    {
        SCOPED_TRACE(file.name);
        ::DeleteFileW(m_File.Path());
        if (!file.text.empty())
        {
            testfiles::WriteBytes(m_File.Path(), Encode(file));
        }
        m_Ini->ForgetOptionKeys();
        const std::vector<UINT> keyByKey = all(*m_Ini);
        m_Ini->ReadOptionKeys();
        EXPECT_EQ(keyByKey, all(*m_Ini));
    }

    m_Ini->ReadOptionKeys();
    m_Ini->SetShowDlg(0);
    EXPECT_EQ(0, m_Ini->IsShowDlg());
    m_Ini->ReadOptionKeys();
    SetOption(L"TimerInterval_Push", L"123"); // another writer: seen once the keys are forgotten
    m_Ini->ForgetOptionKeys();
    EXPECT_EQ(123u, m_Ini->GetTimerPush());
}
