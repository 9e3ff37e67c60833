// The real installer under Wine: silent install, what it leaves, and silent uninstall.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
constexpr DWORD kDeadline = 60000;
constexpr wchar_t kInstallDir[] = L"C:\\Program Files\\Tovari\\Panelhop\\";
constexpr wchar_t kSettingsDir[] = L"C:\\users\\Public\\Documents\\Tovari\\Pivra\\";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TovariPanelhop";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper";
constexpr wchar_t kSenderName[] = L"Tovari Panelhop Hotkey";

std::wstring SetupPath()
{
    return BinDir() + L"..\\installer\\" + PANELHOP_SETUP_NAME;
}

std::wstring RegString(const wchar_t* key, const wchar_t* value)
{
    wchar_t data[512] = {};
    DWORD size = sizeof(data);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    {
        return L"<missing>";
    }
    return data;
}

bool KeyExists(const wchar_t* key)
{
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
    {
        return false;
    }
    ::RegCloseKey(handle);
    return true;
}

DWORD RunSetup(const std::wstring& program, const std::wstring& arguments)
{
    ChildProcess setup;
    if (!setup.Start(program, arguments))
    {
        return static_cast<DWORD>(-1);
    }
    return setup.Wait(kDeadline);
}

void Uninstall()
{
    if (!FileExists(std::wstring(kInstallDir) + L"Uninstall.exe"))
    {
        return;
    }
    RunSetup(std::wstring(kInstallDir) + L"Uninstall.exe", L"/S");
    // The uninstaller hands over to a copy of itself in the temporary folder and returns.
    WaitUntil([] { return !FileExists(std::wstring(kInstallDir) + L"Uninstall.exe"); }, kDeadline);
}

class InstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Uninstall();
        m_SavedSettings = ReadFileBytes(SettingsFile());
        m_HadSettings = FileExists(SettingsFile());
    }
    void TearDown() override
    {
        Uninstall();
        if (m_HadSettings)
        {
            HANDLE file =
                ::CreateFileW(SettingsFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            ::WriteFile(file, m_SavedSettings.data(), static_cast<DWORD>(m_SavedSettings.size()), &written,
                        nullptr);
            ::CloseHandle(file);
        }
        else
        {
            ::DeleteFileW(SettingsFile().c_str());
        }
    }
    static std::wstring SettingsFile() { return std::wstring(kSettingsDir) + L"Switch.ini"; }

    std::string m_SavedSettings;
    bool m_HadSettings = false;
};
} // namespace

TEST_F(InstallerTest, SilentInstallAndUninstallOnACleanMachine)
{
    ::DeleteFileW(SettingsFile().c_str());
    ASSERT_TRUE(FileExists(SetupPath())) << "built by the installer target";
    ASSERT_EQ(0u, RunSetup(SetupPath(), L"/S"));

    for (const wchar_t* file : {L"Switch.exe", L"Pivra.exe", L"PanelhopKey.exe", L"Uninstall.exe"})
    {
        EXPECT_TRUE(FileExists(std::wstring(kInstallDir) + file)) << file;
    }
    for (const wchar_t* standIn :
         {L"atipdlxx.dll", L"nvapi64.dll", L"Qorrin.exe", L"WiDiApp.exe", L"probe.exe"})
    {
        EXPECT_FALSE(FileExists(std::wstring(kInstallDir) + standIn)) << standIn;
    }
    EXPECT_EQ(L"Tovari Panelhop", RegString(kUninstallKey, L"DisplayName"));
    EXPECT_EQ(L"Tovari", RegString(kUninstallKey, L"Publisher"));
    EXPECT_EQ(PANELHOP_VERSION, RegString(kUninstallKey, L"DisplayVersion"));
    EXPECT_NE(std::wstring::npos, RegString(kUninstallKey, L"QuietUninstallString").find(L"/S"));
    EXPECT_EQ(L"\"C:\\Program Files\\Tovari\\Panelhop\\Pivra.exe\"", RegString(kRunKey, L"Pivra"));
    EXPECT_EQ(L"\"C:\\Program Files\\Tovari\\Panelhop\\PanelhopKey.exe\"",
              RegString(kRunKey, L"PanelhopKey"));

    // A commented default Switch.ini, UTF-16LE with its mark.
    const std::string settings = ReadFileBytes(SettingsFile());
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ('\xFF', settings[0]);
    EXPECT_EQ('\xFE', settings[1]);
    EXPECT_EQ(3000u, ::GetPrivateProfileIntW(L"Option", L"TimerInterval_Push", 0, SettingsFile().c_str()));
    EXPECT_EQ(1u, ::GetPrivateProfileIntW(L"Option", L"ShowDlg", 0, SettingsFile().c_str()));
    EXPECT_EQ(1u, ::GetPrivateProfileIntW(L"Option", L"DisplayConfigApi", 0, SettingsFile().c_str()));

    // The relay and the sender run after the installation.
    EXPECT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline));
    EXPECT_NE(nullptr, WaitForWindow(kSenderName, kSenderName, kDeadline));

    // The log is the user's too.
    ASSERT_TRUE(WriteUtf16File(std::wstring(kSettingsDir) + L"Switch.log", L"log line\r\n"));
    Uninstall();
    EXPECT_FALSE(FileExists(std::wstring(kInstallDir) + L"Switch.exe"));
    EXPECT_FALSE(FileExists(std::wstring(kInstallDir) + L"Pivra.exe"));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_EQ(L"<missing>", RegString(kRunKey, L"Pivra"));
    EXPECT_EQ(L"<missing>", RegString(kRunKey, L"PanelhopKey"));
    EXPECT_TRUE(WaitUntil([] { return ::FindWindowW(kRelayName, kRelayName) == nullptr; }, kDeadline));
    EXPECT_TRUE(WaitUntil([] { return ::FindWindowW(kSenderName, kSenderName) == nullptr; }, kDeadline));
    EXPECT_TRUE(FileExists(SettingsFile()));
    EXPECT_TRUE(FileExists(std::wstring(kSettingsDir) + L"Switch.log"));
    ::DeleteFileW((std::wstring(kSettingsDir) + L"Switch.log").c_str());
}

TEST_F(InstallerTest, KeepsTheUsersSettings)
{
    const std::wstring mine = L"[Option]\r\nTimerInterval_Push=777\r\nDebugPrint=1\r\n";
    ASSERT_TRUE(WriteUtf16File(SettingsFile(), mine));
    const std::string before = ReadFileBytes(SettingsFile());
    ASSERT_EQ(0u, RunSetup(SetupPath(), L"/S"));
    EXPECT_EQ(before, ReadFileBytes(SettingsFile()));
    Uninstall();
    EXPECT_EQ(before, ReadFileBytes(SettingsFile()));
}
