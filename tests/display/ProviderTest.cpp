/*
 * Checks how the display provider name in the registry decides which controller is built, and what
 * happens when that controller cannot initialise. The first fixture writes the name under the
 * first adapter key, then either calls DetectGraphicsProvider directly or starts
 * provider_probe.exe and reads its exit code and log; the separate process is needed because the
 * factory can end the one it runs in. The second fixture leaves the factory out: it installs a
 * controller in g_DisplayCtrl, describes the hardware in a notebook file named by an environment
 * variable, and calls InitDisplayCtrl. The registry value and the probe's log path are shared
 * between tests, so these tests must run one after another.
 */
#include "standins/displayconfig/DisplayConfigStandIn.h"
#include "standins/notebook/Notebook.h"
#include "switch/common/Names.h"
#include "switch/common/UniqueHandle.h"
#include "switch/display/DispCtrlNvidia.h"
#include "switch/display/DispCtrlWindows.h"
#include "switch/display/GraphicsProvider.h"
#include "tests/display/DisplayFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kClassKey[] =
    L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}";
constexpr wchar_t kValue[] = L"ProviderName";

// The byte count includes the terminator only when asked: "ATI" gives 8 bytes with it and 6
// without. The length comes from the string's size, so embedded NULs, as in a multi-string, are
// kept.
std::vector<BYTE> Text(const std::wstring& text, bool terminated = true)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
}

// Any failure to open counts as absent, so a key that denies reading is reported like one that is
// missing.
bool KeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

// The adapter keys of the prefix belong to the test while it runs: keys it had to create are
// removed afterwards, and a value that was there comes back. Switch.ini is empty unless a test
// writes it.
class ProviderTest : public ::testing::Test
{
protected:
    const displaytest::SettingsFile m_Settings;
    const std::wstring m_First = std::wstring(kClassKey) + L"\\0000";
    const std::wstring m_Second = std::wstring(kClassKey) + L"\\0001";
    // These two must be member initialisers: they run before SetUp, which creates the first key
    // and would make it look as if it had been there. They also depend on m_First and m_Second
    // being declared above them, because members are initialised in declaration order.
    bool m_FirstExisted = KeyExists(m_First);
    bool m_SecondExisted = KeyExists(m_Second);
    // Type and raw bytes are kept together so that TearDown can put the value back exactly,
    // whatever its type was.
    DWORD m_SavedType = REG_NONE;
    std::vector<BYTE> m_Saved;
    bool m_HadValue = false;

    void SetUp() override
    {
        // Open creates the key if it is absent, so every test starts with the first adapter key in
        // place.
        UniqueRegKey key(Open(m_First));
        ASSERT_TRUE(key);
        DWORD size = 0;
        // With no data pointer the query returns only the type and the byte count; the second call
        // then fills a buffer of just that size.
        if (::RegQueryValueExW(key.get(), kValue, nullptr, &m_SavedType, nullptr, &size) == ERROR_SUCCESS)
        {
            m_Saved.resize(size);
            ::RegQueryValueExW(key.get(), kValue, nullptr, &m_SavedType, m_Saved.data(), &size);
            m_HadValue = true;
        }
    }

    // A key the test created is deleted whole, so no value needs restoring and the method returns
    // early. A key that was there before stays, and only its provider value is written back or
    // removed. The results of the deletions are not checked, because a test may never have created
    // the second key or may already have deleted the first.
    void TearDown() override
    {
        if (!m_SecondExisted)
        {
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_Second.c_str());
        }
        if (!m_FirstExisted)
        {
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_First.c_str());
            return;
        }
        UniqueRegKey key(Open(m_First));
        if (m_HadValue)
        {
            ::RegSetValueExW(key.get(), kValue, 0, m_SavedType, m_Saved.data(),
                             static_cast<DWORD>(m_Saved.size()));
        }
        else
        {
            ::RegDeleteValueW(key.get(), kValue);
        }
    }

    // Opens the key or creates it, and hands ownership to the wrapper. On failure the handle is
    // still null, which callers detect by testing the wrapper.
    static UniqueRegKey Open(const std::wstring& path)
    {
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                          &key, nullptr);
        return UniqueRegKey(key);
    }

    // ASSERT macros return from the function they stand in, so a failure here ends only this
    // helper. It is recorded, but the calling test goes on with the old value in the registry.
    static void SetValue(const std::wstring& path, DWORD type, const std::vector<BYTE>& data)
    {
        UniqueRegKey key(Open(path));
        ASSERT_TRUE(key);
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegSetValueExW(key.get(), kValue, 0, type, data.data(), static_cast<DWORD>(data.size())));
    }

    void SetProvider(const std::wstring& name) const { SetValue(m_First, REG_SZ, Text(name)); }
};

struct NameCase
{
    const wchar_t* name;
    GraphicsProvider expected;
};
} // namespace

TEST_F(ProviderTest, ProviderNames)
{
    // The rows describe a prefix match that ignores case: "NVidia Corp" is recognised, but a
    // leading space, a word in front or a name one letter short ("NVIDI") is not. The empty name
    // still stores a value, holding just a terminator, unlike the missing value in
    // MissingValueOrKey.
    const NameCase cases[] = {
        {L"ATI Technologies Inc.", PROVIDER_ATI},
        {L"Intel Corporation", PROVIDER_INTEL},
        {L"intel corporation", PROVIDER_INTEL},
        {L"NVIDIA", PROVIDER_NVIDIA},
        {L"nvidia", PROVIDER_NVIDIA},
        {L"NVidia Corp", PROVIDER_NVIDIA},
        {L"ati", PROVIDER_ATI},
        {L"Advanced Micro Devices, Inc.", PROVIDER_UNKNOWN},
        {L" NVIDIA", PROVIDER_UNKNOWN},
        {L"The NVIDIA Corporation", PROVIDER_UNKNOWN},
        {L"Microsoft", PROVIDER_UNKNOWN},
        {L"NVIDI", PROVIDER_UNKNOWN},
        {L"", PROVIDER_UNKNOWN},
        {L"ＮＶＩＤＩＡ", PROVIDER_UNKNOWN}, // only A-Z are folded
    };
    for (const NameCase& c : cases)
    {
        SetProvider(c.name);
        EXPECT_EQ(c.expected, DetectGraphicsProvider()) << c.name;
    }
}

TEST_F(ProviderTest, ValueOfAnyTypeIsReadAsText)
{
    struct Case
    {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        GraphicsProvider expected;
    };
    // The stored type has no influence on the expected result; the bytes and their number do. "odd
    // byte count" has 9 bytes, four whole characters and the low half of the "l", so "intel"
    // matches only if the absent high byte reads as zero. At the upper limit, 6 + 114 = 120
    // characters with a terminator take 242 bytes and are rejected, while the same text without
    // one takes 240 and is accepted.
    const Case cases[] = {
        {"expandable string", REG_EXPAND_SZ, Text(L"Intel"), PROVIDER_INTEL},
        {"binary without terminator", REG_BINARY, Text(L"nvidia", false), PROVIDER_NVIDIA},
        {"multi-string", REG_MULTI_SZ, Text(std::wstring(L"ATI") + L'\0' + L"other"), PROVIDER_ATI},
        {"number", REG_DWORD, {'a', 0, 't', 0}, PROVIDER_UNKNOWN}, // "at"
        {"odd byte count", REG_BINARY, {'i', 0, 'n', 0, 't', 0, 'e', 0, 'l'}, PROVIDER_INTEL},
        {"no bytes", REG_BINARY, {}, PROVIDER_UNKNOWN},
        // 119 characters and the terminator fill the 240 bytes exactly.
        {"longest that fits", REG_SZ, Text(L"NVIDIA" + std::wstring(113, L'x')), PROVIDER_NVIDIA},
        {"longer than the buffer", REG_SZ, Text(L"NVIDIA" + std::wstring(114, L'x')), PROVIDER_UNKNOWN},
        {"240 bytes without terminator", REG_BINARY, Text(L"NVIDIA" + std::wstring(114, L'x'), false),
         PROVIDER_NVIDIA},
    };
    for (const Case& c : cases)
    {
        SetValue(m_First, c.type, c.data);
        EXPECT_EQ(c.expected, DetectGraphicsProvider()) << c.name;
    }
}

TEST_F(ProviderTest, OnlyTheFirstAdapterDecides)
{
    SetProvider(L"Advanced Micro Devices, Inc.");
    // The second key says NVIDIA during both checks, so a detector that moved on after an unknown
    // first adapter would return PROVIDER_NVIDIA here.
    SetValue(m_Second, REG_SZ, Text(L"NVIDIA"));
    EXPECT_EQ(PROVIDER_UNKNOWN, DetectGraphicsProvider());
    SetProvider(L"Intel Corporation");
    EXPECT_EQ(PROVIDER_INTEL, DetectGraphicsProvider());
}

TEST_F(ProviderTest, MissingValueOrKey)
{
    UniqueRegKey key(Open(m_First));
    ::RegDeleteValueW(key.get(), kValue);
    // Windows keeps a deleted key until its last handle is closed, so the handle is given up
    // before the deletion further down.
    key.reset();
    EXPECT_EQ(PROVIDER_UNKNOWN, DetectGraphicsProvider());
    // The missing value has been checked by now. Only the missing key is skipped, because the
    // fixture could not rebuild everything in a key it did not create.
    if (m_FirstExisted)
    {
        GTEST_SKIP() << "the prefix has its own adapter key; it is not removed";
    }
    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_First.c_str()));
    EXPECT_EQ(PROVIDER_UNKNOWN, DetectGraphicsProvider());
}

namespace
{
std::wstring BinFolder()
{
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    return path.substr(0, path.rfind(L'\\') + 1);
}

// Returns each line's text after its first ']', which removes the prefix in front of the message.
// A line without ']' is kept whole, since npos + 1 is 0. A file that cannot be opened gives an
// empty list, which the callers assert against.
std::vector<std::wstring> LogLines(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file)
    {
        return lines;
    }
    // A single read of at most 32768 characters; a longer log would be cut there. If the read
    // fails, the count stays 0 and no lines result.
    std::wstring text(32768, L'\0');
    DWORD read = 0;
    ::ReadFile(file.get(), &text[0], static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
    text.resize(read / sizeof(wchar_t));
    // Steps over a UTF-16 byte order mark so that it does not become part of the first line.
    size_t start = !text.empty() && text[0] == 0xFEFF ? 1 : 0;
    while (start < text.size())
    {
        size_t end = text.find(L"\r\n", start);
        // A last line without a line break runs to the end of the text, and adding 2 below then
        // ends the loop. A log that ends in a line break yields no extra empty line.
        end = end == std::wstring::npos ? text.size() : end;
        const std::wstring line = text.substr(start, end - start);
        lines.push_back(line.substr(line.find(L']') + 1));
        start = end + 2;
    }
    return lines;
}

// Runs the probe and returns its exit code.
DWORD RunProbe(const std::wstring& log)
{
    // Both paths are quoted because either may contain spaces. CreateProcessW may modify the
    // command line, so it gets the string's own writable buffer.
    std::wstring command = L"\"" + BinFolder() + L"provider_probe.exe\" \"" + log + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info))
    {
        return 0xFFFFFFFF;
    }
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    ::WaitForSingleObject(process.get(), 60000);
    // The wait lasts at most a minute. A probe still running after that yields STILL_ACTIVE (259)
    // instead of an exit code of its own.
    DWORD code = 0xFFFFFFFF;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}
} // namespace

TEST_F(ProviderTest, FactoryCreatesTheVendorsControllerOrEndsTheProcess)
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"panelhop-provider-probe.log";
    struct Case
    {
        const wchar_t* name;
        DWORD exitCode;
        const wchar_t* line;
    };
    const Case cases[] = {
        {L"ATI Technologies Inc.", 20 + PROVIDER_ATI, L"Graphics Provider ATI"},
        {L"Intel Corporation", 20 + PROVIDER_INTEL, L"Graphics Provider Intel"},
        {L"NVIDIA", 20 + PROVIDER_NVIDIA, L"Graphics Provider nVidia"},
        {L"Advanced Micro Devices, Inc.", 1, L"Graphics Provider Unknown"},
    };
    for (const Case& c : cases)
    {
        SetProvider(c.name);
        ::DeleteFileW(log.c_str());
        // The previous log has just been deleted, so the lines read next can only come from this
        // run.
        EXPECT_EQ(c.exitCode, RunProbe(log)) << c.name;
        const std::vector<std::wstring> lines = LogLines(log);
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(c.line, lines[0]);
        if (c.exitCode != 1)
        {
            EXPECT_EQ(1u, lines.size());
            continue;
        }
        ASSERT_EQ(2u, lines.size());
        const std::wstring& where = lines[1];
        // The second line has the form "GraphicsProvider.cpp:57 malloc error". The source line may
        // change, so only the fixed head and tail are compared and the part between them has to be
        // digits.
        const std::wstring file = L"GraphicsProvider.cpp:";
        const std::wstring tail = L" malloc error";
        // Strictly greater, so at least one character is left for the line number and none of the
        // lengths below can wrap. With "57" the text has 21 + 2 + 13 = 36 characters.
        ASSERT_GT(where.size(), file.size() + tail.size());
        EXPECT_EQ(file, where.substr(0, file.size())) << where;
        EXPECT_EQ(tail, where.substr(where.size() - tail.size())) << where;
        const std::wstring line = where.substr(file.size(), where.size() - file.size() - tail.size());
        EXPECT_EQ(std::wstring::npos, line.find_first_not_of(L"0123456789")) << where;
    }
    ::DeleteFileW(log.c_str());
}

TEST_F(ProviderTest, DisplayConfigApiDecidesWhenTheFactoryMakesTheWindowsBackEnd)
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"panelhop-provider-probe.log";
    const wchar_t kAmd[] = L"Advanced Micro Devices, Inc.";
    struct Case
    {
        const wchar_t* setting; // nullptr: no such key
        const wchar_t* provider;
        DWORD exitCode;
        const wchar_t* line;
    };
    // Setting 1 selects the Windows back-end only where the vendor is unknown, so Intel keeps its
    // own controller. Setting 2 selects it even for NVIDIA. An absent key, 0, 3, -1 and text all
    // leave the choice to the vendor name, and an unknown vendor then ends the process with code
    // 1.
    const Case cases[] = {
        {nullptr, kAmd, 1, L"Graphics Provider Unknown"},
        {L"0", kAmd, 1, L"Graphics Provider Unknown"},
        {L"1", kAmd, 20 + PROVIDER_WINDOWS, L"Graphics Provider Windows"},
        {L"1", L"Intel Corporation", 20 + PROVIDER_INTEL, L"Graphics Provider Intel"},
        {L"2", L"NVIDIA", 20 + PROVIDER_WINDOWS, L"Graphics Provider Windows"},
        {L"2", kAmd, 20 + PROVIDER_WINDOWS, L"Graphics Provider Windows"},
        {L"3", kAmd, 1, L"Graphics Provider Unknown"},
        {L"-1", kAmd, 1, L"Graphics Provider Unknown"},
        {L"yes", kAmd, 1, L"Graphics Provider Unknown"},
    };
    for (const Case& c : cases)
    {
        // A std::wstring must not be built from a null pointer, so the absent setting is traced
        // under a placeholder.
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.setting ? c.setting : L"<none>")) + " " +
                     ::testing::PrintToString(std::wstring(c.provider)));
        // The probe is another process, so the setting and the provider name must both be stored
        // before it starts.
        m_Settings.Set(ini::kOption, ini::kDisplayConfigApi, c.setting);
        SetProvider(c.provider);
        ::DeleteFileW(log.c_str());
        EXPECT_EQ(c.exitCode, RunProbe(log));
        const std::vector<std::wstring> lines = LogLines(log);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(c.line, lines[0]);
        EXPECT_EQ(c.exitCode == 1 ? 2u : 1u, lines.size());
    }
    ::DeleteFileW(log.c_str());
}

namespace
{
// A vendor back-end whose Init fails (NVAPI refuses to initialise), on a notebook whose Windows
// display configuration shows LCD and HDMI, the LCD alone.
class FallBackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // The process id keeps test processes that run at the same time from overwriting each
        // other's notebook.
        m_Notebook =
            std::wstring(temp) + L"panelhop-fallback-" + std::to_wstring(::GetCurrentProcessId()) + L".ini";
        ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", m_Notebook.c_str());
        g_TestMode = 0;
    }
    void TearDown() override
    {
        // g_DisplayCtrl is global and outlives the fixture. Clearing it after the delete keeps the
        // next test from deleting the same controller again.
        delete g_DisplayCtrl;
        g_DisplayCtrl = nullptr;
        ::DeleteFileW(m_Notebook.c_str());
        ::DeleteFileW(JournalPath(m_Notebook).c_str());
    }
    // Saves a new notebook for the case, with the requested failures armed. The last argument of
    // FailNext is the code that shows up in the log: -1 for NvAPI_Initialize, and
    // ERROR_ACCESS_DENIED, which is 5, for QueryDisplayConfig.
    void Use(bool vendorFails, bool windowsFails)
    {
        Notebook nb;
        nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).SetActive(Arrangement::Single, "LCD");
        nb.SetBroadcast(false);
        if (vendorFails)
        {
            nb.FailNext("NvAPI_Initialize", 5, -1);
        }
        if (windowsFails)
        {
            nb.FailNext("QueryDisplayConfig", 5, ERROR_ACCESS_DENIED);
        }
        ASSERT_TRUE(nb.Save(m_Notebook));
    }

    const displaytest::SettingsFile m_Settings;
    const ScopedDisplayConfigStandIn m_StandIn;
    std::wstring m_Notebook;
};
} // namespace

TEST_F(FallBackTest, AFailedVendorInitGivesWayToTheWindowsBackEndOnlyWithSettingOne)
{
    const wchar_t kFallBack[] =
        L"グラフィックドライバの初期化に失敗した為、Windowsのディスプレイ構成で続行します。";
    struct Case
    {
        const char* what;
        const wchar_t* setting;
        bool vendorFails;
        bool windowsFails;
        // Selects the controller installed before InitDisplayCtrl; endsWithWindows describes the
        // one found in g_DisplayCtrl afterwards.
        bool startsWithWindows;
        int result;
        bool endsWithWindows;
        std::vector<std::wstring> lines; // in order, among the others
    };
    const std::vector<std::wstring> nvFails(5, L"NvAPI_Initialize error:-1");
    const auto then = [&nvFails](std::vector<std::wstring> more)
    {
        std::vector<std::wstring> lines = nvFails;
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    // The controller is exchanged only if the vendor's fails and the setting is 1. If the Windows
    // back-end then fails too, the result is 0 but the Windows controller stays installed. A
    // failing Windows back-end that was there from the start has no further fall-back.
    const Case cases[] = {
        {"fall-back", L"1", true, false, false, 1, true,
         then({kFallBack, L"Graphics Provider Windows", L"ActiveConfig:3"})},
        {"fall-back that fails too", L"1", true, true, false, 0, true,
         then({kFallBack, L"Graphics Provider Windows", L"QueryDisplayConfig error:5",
               L"接続ディスプレイタイプ一覧の作成に失敗しました"})},
        {"setting 0: no fall-back", L"0", true, false, false, 0, false, nvFails},
        {"no setting: no fall-back", nullptr, true, false, false, 0, false, nvFails},
        {"the vendor works", L"1", false, false, false, 1, false, {L"Connected Outputs:0x3"}},
        {"the Windows back-end itself fails: nothing after it",
         L"1",
         false,
         true,
         true,
         0,
         true,
         {L"QueryDisplayConfig error:5", L"接続ディスプレイタイプ一覧の作成に失敗しました"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Settings.Set(ini::kOption, ini::kDisplayConfigApi, c.setting);
        Use(c.vendorFails, c.windowsFails);
        // InitDisplayCtrl may have replaced the controller of the previous case, so whatever the
        // global holds now is deleted; on a null pointer this does nothing.
        delete g_DisplayCtrl;
        g_DisplayCtrl = c.startsWithWindows ? static_cast<CDisplayCtrl*>(new CDisplayCtrlWindows())
                                            : new CDisplayCtrlNvidia();
        const displaytest::LogCapture log;
        EXPECT_EQ(c.result, InitDisplayCtrl());
        EXPECT_EQ(c.endsWithWindows, dynamic_cast<CDisplayCtrlWindows*>(g_DisplayCtrl) != nullptr);
        const std::vector<std::wstring> lines = log.Lines();
        auto at = lines.begin();
        // Each search starts where the last one matched, so the expected lines must come in this
        // order while other lines may stand between them.
        for (const std::wstring& line : c.lines)
        {
            at = std::find(at, lines.end(), line);
            ASSERT_NE(lines.end(), at) << ::testing::PrintToString(line);
        }
        // The notice belongs to the exchange itself: once when a vendor controller gave way, and
        // not at all when the vendor stayed or the Windows back-end was there from the start.
        EXPECT_EQ(c.endsWithWindows && !c.startsWithWindows ? 1 : 0,
                  std::count(lines.begin(), lines.end(), kFallBack));
        if (c.result == 1 && c.endsWithWindows)
        {
            EXPECT_EQ(5, g_DisplayCtrl->GetPatternCount()); // from the notebook's display configuration
        }
    }
}
