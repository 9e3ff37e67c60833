// Damaged settings: Switch.ini files no editor should have produced, against the accessor, the
// pattern model in test mode, the forbidden-window list and the only two writes the program makes;
// damaged registry values for the vendor detection.
#include "switch/coexist/ForbiddenWindow.h"
#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "switch/common/UniqueHandle.h"
#include "switch/display/DispCtrlNvidia.h"
#include "switch/display/GraphicsProvider.h"
#include "tests/reliability/Campaign.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <strsafe.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end()); // the ANSI files here hold ASCII only
}

// Bytes that are no INI file: every value 0-255, NULs, brackets and equals signs among them.
std::string Junk(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string AnsiLines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
    {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string Utf16(const std::wstring& text)
{
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

struct SettingsCase
{
    const char* name;
    std::function<std::string()> bytes;
    int testMode; // IsTestMode, -1 when the case does not fix it
    int patterns; // offered by the model in test mode, -1 when the case does not fix it
};

const SettingsCase kSettingsCases[] = {
    {"BinaryJunk", [] { return Junk(4096, 1); }, 0, 0},
    {"JunkThenSettings",
     []
     {
         return Junk(2048, 2) + "\r\n" +
                AnsiLines({"[Option]", "TestMode=1", "[ConnectedDispArray]", "Display0=1", "Display1=4"});
     },
     -1, -1},
    {"VeryLongLinesAndValues",
     []
     {
         return AnsiLines({"[Option]", "TestMode=1"}) + "TimerInterval_Push=" + std::string(100000, '9') +
                "\r\n" + std::string(70000, 'K') + "=1\r\nResolutionWhileNoneDDC1=1024.0768" +
                std::string(10000, 'x') + "\r\n[MASKResolutionLCD]\r\n00=" + std::string(5000, '8') +
                "\r\n[ConnectedDispArray]\r\nDisplay0=1\r\nDisplay1=" + std::string(3000, '4') + "\r\n";
     },
     1, 1},
    {"ValuesWithSigns",
     []
     {
         return AnsiLines({"[Option]", "TestMode=+1", "DebugPrint=-1", "WiDiSupport=-1", "ShowDlg=+0",
                           "TimerInterval_Push=-3000", "TimerInterval_Click=+50", "LastSwitch=-1700000000",
                           "ResolutionWhileNoneDDC1=-1024.-0768", "ResolutionWhileNoneDDC2=+800.+600",
                           "[MASKResolutionLCD]", "00=-1280.0768", "[ConnectedDispArray]", "Display0=-1",
                           "Display1=+4", "[ActiveDispArray]", "Display0=-2147483648"});
     },
     -1, -1},
    {"HugeNumbers",
     []
     {
         return AnsiLines({"[Option]", "TestMode=4294967297", "WiDiSupport=4294967297",
                           "TimerInterval_Push=99999999999999999999", "LastSwitch=99999999999999999999999999",
                           "ResolutionWhileNoneDDC1=99999999999.99999999999", "[ConnectedDispArray]",
                           "Display0=4294967297", "Display1=2147483648", "[ActiveDispConfig]",
                           "DisplayConfig=2147483651", "[ActiveDispArray]", "Display0=99999",
                           "Display1=-99999"});
     },
     -1, -1},
    {"ZeroAndNegativeIntervals",
     []
     {
         return AnsiLines({"[Option]", "TimerInterval_Push=0", "TimerInterval_Click=-1",
                           "TimerInterval_MouseMove=0", "TimerInterval_GetCurPos=-1",
                           "TimerInterval_CheckWinP=0", "TimerInterval_Switch=-1", "TimerInterval_NMEnd=0",
                           "TimerInterval_Info=-1", "TimerInterval_RetryWC=0",
                           "TimerInterval_Resolution=-1"});
     },
     0, 0},
    // Test sections naming kinds and slots the model does not have: only the D-SUB of slot 3 is real.
    {"TestSlotsOutOfRange",
     []
     {
         return AnsiLines({"[Option]", "TestMode=1", "[ConnectedDispArray]", "Display0=-1", "Display1=5",
                           "Display2=4294967295", "Display3=2", "[ActiveDispConfig]", "DisplayConfig=7",
                           "[ActiveDispArray]", "Display0=-3", "Display1=100"});
     },
     1, 1},
    {"Utf16WithJapanese",
     []
     {
         return Utf16(L"[Option]\r\nTestMode=1\r\n[ConnectedDispArray]\r\nDisplay0=1\r\nDisplay1=2\r\n"
                      L"[ClassName]\r\n00=\r\n[WindowName]\r\n00=プロジェクション オプション\r\n");
     },
     1, 5},
    {"Utf16WithoutMark",
     []
     {
         const std::string marked = Utf16(L"[Option]\r\nTestMode=1\r\n");
         return marked.substr(2);
     },
     -1, -1},
    {"Utf8WithMark",
     [] {
         return "\xEF\xBB\xBF" + AnsiLines({"[Option]", "TestMode=1", "DebugPrint=1"});
     },
     -1, -1},
    {"RepeatedKeysAndSections",
     []
     {
         return AnsiLines({"[Option]", "TestMode=1", "TestMode=0", "[ConnectedDispArray]", "Display0=1",
                           "Display0=4", "Display1=2", "[Option]", "TestMode=0", "[ConnectedDispArray]",
                           "Display1=4"});
     },
     -1, -1},
    {"BrokenSyntax",
     []
     {
         return AnsiLines({"[Option", "TestMode", "=1", "[]", "=", "[[Option]]", "TestMode==1", ";TestMode=1",
                           "[ConnectedDispArray]]", "Display0 = 1 ", "\tDisplay1\t=\t4"});
     },
     -1, -1},
    {"NulsInsideValues",
     []
     {
         static constexpr char kText[] = "[Option]\r\nTestMode=1\0\0\0=7\r\nDebugPrint=\0\r\n";
         return std::string(kText, sizeof(kText) - 1);
     },
     -1, -1},
};

class BadSettingsTest : public ::testing::TestWithParam<SettingsCase>
{
protected:
    void SetUp() override
    {
        g_TestMode = 0;
        m_Ini->SetDefaultPath();
        ASSERT_EQ(m_Settings.Path(), m_Ini->GetPath());
    }
    void TearDown() override { g_TestMode = 0; }

    campaign::SettingsGuard m_Settings;
    IniCtrl* m_Ini = IniCtrl::GetInstance();
};

TEST_P(BadSettingsTest, ReadsStayInRangeAndOnlyTheTwoWritesChangeAnything)
{
    const SettingsCase& c = GetParam();
    const std::string bytes = c.bytes();
    ASSERT_TRUE(campaign::WriteBytes(m_Settings.Path(), bytes));

    // Every getter answers within its range; reading changes nothing in the file.
    for (int yesNo :
         {m_Ini->IsTestMode(), m_Ini->IsDsubExtendMask(), m_Ini->IsShowDlg(), m_Ini->IsDebugPrint()})
    {
        EXPECT_TRUE(yesNo == 0 || yesNo == 1) << yesNo;
    }
    const int widi = m_Ini->GetWiDiSupport();
    EXPECT_TRUE(widi >= 0 && widi <= 2) << widi;
    const int displayConfig = m_Ini->GetDisplayConfigApi();
    EXPECT_TRUE(displayConfig >= 0 && displayConfig <= 2) << displayConfig;
    if (c.testMode != -1)
    {
        EXPECT_EQ(c.testMode, m_Ini->IsTestMode());
    }
    for (int which : {1, 2})
    {
        DWORD width = 1024;
        DWORD height = 768;
        m_Ini->GetNoDdcResolution(which, width, height);
        EXPECT_TRUE((width == 1024 && height == 768) || (width != 0 && height != 0))
            << width << "x" << height;
    }
    ResolutionPair masks[IniCtrl::kMaskCount + 1] = {};
    masks[IniCtrl::kMaskCount] = {0xABCD, 0xABCD};
    m_Ini->ReadLcdMask(IniCtrl::kMaskCount, masks);
    EXPECT_EQ(IniCtrl::kMaskCount, m_Ini->ReadConnectMask(IniCtrl::kMaskCount, masks));
    EXPECT_EQ(0xABCDu, masks[IniCtrl::kMaskCount].width); // nothing written past the count
    m_Ini->GetLastSwitch();
    // The waits that carry a chosen switch to its end always end, whatever the file holds.
    for (UINT wait :
         {m_Ini->GetTimerClick(), m_Ini->GetTimerSwitch(), m_Ini->GetTimerNMEnd(), m_Ini->GetTimerRetryWC()})
    {
        EXPECT_TRUE(wait >= 1 && wait <= USER_TIMER_MAXIMUM) << wait;
    }
    const auto before = campaign::SettingsValues(m_Settings.Path());

    // The model built from the test sections, whatever they hold.
    g_TestMode = 1;
    CDisplayCtrlNvidia ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_TRUE(campaign::ModelIsSane(ctrl));
    if (c.patterns != -1)
    {
        EXPECT_EQ(c.patterns, ctrl.GetPatternCount());
    }
    EXPECT_EQ(0, ctrl.ApplyPattern(0));
    EXPECT_EQ(bytes, testing_support::ReadFileBytes(m_Settings.Path())) << "reading changed the file";

    // The program's two writes land, and every other value reads as before.
    m_Ini->SetLastSwitch(1700000000);
    m_Ini->SetShowDlg(0);
    EXPECT_EQ(1700000000, m_Ini->GetLastSwitch());
    EXPECT_EQ(0, m_Ini->IsShowDlg());
    const auto after = campaign::SettingsValues(m_Settings.Path());
    for (const auto& [key, value] : before)
    {
        if (!campaign::IsWrittenByTheProgram(key))
        {
            EXPECT_EQ(value, after.at(key)) << Narrow(key.first) << "/" << Narrow(key.second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Campaign, BadSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// A wait of 0, or a negative one (beyond the longest window timer), would keep a chosen switch or
// the end of the program waiting forever: those four waits read as their default then. The push
// and mouse waits (0: the overlay waits for a click) and the checks that 0 switches off keep the
// value as stored.
TEST(SettingsWaits, WaitsThatWouldNeverEndReadAsTheDefault)
{
    campaign::SettingsGuard settings;
    IniCtrl* ini = IniCtrl::GetInstance();
    ini->SetDefaultPath();
    struct Case
    {
        const wchar_t* key;
        UINT (IniCtrl::*getter)() const;
        UINT byDefault;
        bool zeroSwitchesOff;
    };
    const Case cases[] = {
        {L"TimerInterval_Push", &IniCtrl::GetTimerPush, 3000, true},
        {L"TimerInterval_Click", &IniCtrl::GetTimerClick, 100, false},
        {L"TimerInterval_MouseMove", &IniCtrl::GetTimerMouseMove, 12000, true},
        {L"TimerInterval_Switch", &IniCtrl::GetTimerSwitch, 4000, false},
        {L"TimerInterval_NMEnd", &IniCtrl::GetTimerNMEnd, 100, false},
        {L"TimerInterval_RetryWC", &IniCtrl::GetTimerRetryWC, 1000, false},
        {L"TimerInterval_GetCurPos", &IniCtrl::GetTimerGetCurPos, 1000, true},
        {L"TimerInterval_CheckWinP", &IniCtrl::GetTimerCheckWinP, 200, true},
        {L"TimerInterval_Info", &IniCtrl::GetTimerInfo, 5000, true},

    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.key));
        const auto read = [&](const wchar_t* stored)
        {
            ::WritePrivateProfileStringW(ini::kOption, c.key, stored, settings.Path().c_str());
            return (ini->*c.getter)();
        };
        EXPECT_EQ(1u, read(L"1"));
        EXPECT_EQ(2147483647u, read(L"2147483647"));
        EXPECT_EQ(c.zeroSwitchesOff ? 0u : c.byDefault, read(L"0"));
        EXPECT_EQ(c.zeroSwitchesOff ? static_cast<UINT>(-1) : c.byDefault, read(L"-1"));
        EXPECT_EQ(c.zeroSwitchesOff ? 2147483648u : c.byDefault, read(L"2147483648"));
    }
}

class SettingsPlaceTest : public ::testing::Test
{
protected:
    void TearDown() override { IniCtrl::GetInstance()->SetDefaultPath(); }
    campaign::SettingsGuard m_Settings;
    IniCtrl* m_Ini = IniCtrl::GetInstance();
};

// A read-only file, a folder that is missing, and a folder that cannot be made because a file has
// its name: reads give what is there (or the defaults), writes fail quietly and harm nothing.
TEST_F(SettingsPlaceTest, ReadOnlyFileAndMissingOrUnwritableFolder)
{
    const std::string text = AnsiLines({"[Option]", "DebugPrint=1", "ShowDlg=1", "LastSwitch=5"});
    ASSERT_TRUE(campaign::WriteBytes(m_Settings.Path(), text));
    ASSERT_TRUE(::SetFileAttributesW(m_Settings.Path().c_str(), FILE_ATTRIBUTE_READONLY));
    m_Ini->SetDefaultPath();
    m_Ini->SetLastSwitch(1700000000);
    m_Ini->SetShowDlg(0);
    // Wine running as root lets the write through the read-only mark; Windows refuses it. Either
    // way the file holds the old values or exactly the two new ones, and nothing else changed.
    const std::string written = AnsiLines({"[Option]", "DebugPrint=1", "ShowDlg=0", "LastSwitch=1700000000"});
    const std::string now = testing_support::ReadFileBytes(m_Settings.Path());
    EXPECT_TRUE(now == text || now == written) << now;
    EXPECT_EQ(1, m_Ini->IsDebugPrint());
    ::SetFileAttributesW(m_Settings.Path().c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::wstring missing =
        campaign::UniqueTempFile(L"panelhop-rely-missing-", L"") + L"\\Pivra\\Switch.ini";
    const std::wstring blocker = campaign::UniqueTempFile(L"panelhop-rely-file-", L"");
    ASSERT_TRUE(campaign::WriteBytes(blocker, "not a folder"));
    for (const std::wstring& path : {missing, blocker + L"\\Switch.ini"})
    {
        m_Ini->SetPath(path.c_str());
        EXPECT_EQ(0, m_Ini->IsDebugPrint());
        EXPECT_EQ(1, m_Ini->IsShowDlg());
        EXPECT_EQ(3000u, m_Ini->GetTimerPush());
        m_Ini->SetLastSwitch(1700000000);
        m_Ini->SetShowDlg(0);
        EXPECT_EQ(0, m_Ini->GetLastSwitch());
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(path.c_str()));
    }
    EXPECT_EQ("not a folder", testing_support::ReadFileBytes(blocker));
    ::DeleteFileW(blocker.c_str());

    // The model in test mode over a settings file that cannot exist: no displays, nothing offered.
    m_Ini->SetPath(missing.c_str());
    g_TestMode = 1;
    CDisplayCtrlNvidia ctrl;
    ASSERT_EQ(1, ctrl.Init());
    EXPECT_EQ(0, ctrl.GetPatternCount());
    EXPECT_TRUE(campaign::ModelIsSane(ctrl));
    g_TestMode = 0;
}

// One hundred forbidden entries of over-long values: all are read (cut to their buffer), the
// hundredth still counts, and the log line naming it stays one line.
TEST_F(SettingsPlaceTest, HundredForbiddenWindowEntries)
{
    std::wstring text = L"[ClassName]\r\n";
    for (int i = 0; i < 99; ++i)
    {
        text += (i < 10 ? L"0" : L"") + std::to_wstring(i) + L"=PanelhopNoSuchClass" +
                std::wstring(300, L'c') + std::to_wstring(i) + L"\r\n";
    }
    text += L"99=PanelhopRelyForbidden\r\n[WindowName]\r\n";
    for (int i = 0; i < 99; ++i)
    {
        text += (i < 10 ? L"0" : L"") + std::to_wstring(i) + L"=窓" + std::wstring(400, L'w') + L"\r\n";
    }
    ASSERT_TRUE(campaign::WriteUtf16(m_Settings.Path(), text));
    m_Ini->SetDefaultPath();
    EXPECT_EQ(1, CheckForbiddenWindow());

    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PanelhopRelyForbidden";
    ASSERT_NE(0, ::RegisterClassW(&wc));
    HWND window = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    wc.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
    const std::wstring logPath = campaign::UniqueTempFile(L"panelhop-rely-", L".log");
    CDebugLog* log = CDebugLog::GetInstance();
    log->Close();
    log->SetPath(logPath.c_str());
    log->SetFileOutput(1);
    EXPECT_EQ(0, CheckForbiddenWindow());
    log->SetFileOutput(0);
    log->Close();
    ::DestroyWindow(window);
    ::UnregisterClassW(wc.lpszClassName, wc.hInstance);
    const std::vector<std::wstring> lines = testing_support::ReadLogLines(logPath);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"Class=PanelhopRelyForbidden Window=", lines[0]);
    ::DeleteFileW(logPath.c_str());
}

// Damaged ProviderName values the detection has not met elsewhere: huge, only zeros, full-width
// letters, 64-bit numbers, no type at all.
class ProviderValueTest : public ::testing::Test
{
protected:
    static constexpr wchar_t kKey[] =
        L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";
    static constexpr wchar_t kValue[] = L"ProviderName";

    void SetUp() override
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                                                   KEY_READ | KEY_WRITE, nullptr, &key, nullptr));
        m_Key.reset(key);
        DWORD size = 0;
        if (::RegQueryValueExW(key, kValue, nullptr, &m_Type, nullptr, &size) == ERROR_SUCCESS)
        {
            m_Saved.resize(size);
            ::RegQueryValueExW(key, kValue, nullptr, &m_Type, m_Saved.data(), &size);
            m_HadValue = true;
        }
    }
    void TearDown() override
    {
        if (m_HadValue)
        {
            ::RegSetValueExW(m_Key.get(), kValue, 0, m_Type, m_Saved.data(),
                             static_cast<DWORD>(m_Saved.size()));
        }
        else
        {
            ::RegDeleteValueW(m_Key.get(), kValue);
        }
    }

    UniqueRegKey m_Key;
    DWORD m_Type = REG_NONE;
    std::vector<BYTE> m_Saved;
    bool m_HadValue = false;
};

TEST_F(ProviderValueTest, DamagedValuesGiveAVendorOrUnknownNeverMore)
{
    const auto text = [](const std::wstring& s)
    {
        const BYTE* b = reinterpret_cast<const BYTE*>(s.c_str());
        return std::vector<BYTE>(b, b + (s.size() + 1) * sizeof(wchar_t));
    };
    struct Case
    {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        GraphicsProvider expected;
    };
    const Case cases[] = {
        {"64 KB string", REG_SZ, text(L"NVIDIA" + std::wstring(32000, L'x')), PROVIDER_UNKNOWN},
        {"64 KB of zeros", REG_BINARY, std::vector<BYTE>(65536, 0), PROVIDER_UNKNOWN},
        {"240 zero bytes", REG_BINARY, std::vector<BYTE>(240, 0), PROVIDER_UNKNOWN},
        {"empty string", REG_SZ, text(L""), PROVIDER_UNKNOWN},
        {"full-width letters", REG_SZ, text(L"ＮＶＩＤＩＡ"), PROVIDER_UNKNOWN},
        {"64-bit number", REG_QWORD, {'i', 0, 'n', 0, 't', 0, 'e', 0}, PROVIDER_UNKNOWN}, // "inte"
        {"no type", REG_NONE, text(L"ATI"), PROVIDER_ATI},
        {"every byte 0xFF", REG_BINARY, std::vector<BYTE>(240, 0xFF), PROVIDER_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(m_Key.get(), kValue, 0, c.type, c.data.data(),
                                                  static_cast<DWORD>(c.data.size())))
            << c.name;
        EXPECT_EQ(c.expected, DetectGraphicsProvider()) << c.name;
    }
}
} // namespace
