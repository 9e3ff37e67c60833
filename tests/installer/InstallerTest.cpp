// The real installer under Wine: silent install and what it leaves, upgrades over running
// programs, files in use (as programs of another user's session hold them), the silent
// uninstaller, and the sender left out.
#include "hotkey/HotKeyText.h"
#include "switch/common/UniqueHandle.h"
#include "tests/installer/Setup.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <wrl/client.h>

#include <algorithm>
#include <sstream>
#include <utility>

using namespace installer_test;
using namespace testing_support;

namespace
{
constexpr DWORD kRestartNeeded = 3010; // ERROR_SUCCESS_REBOOT_REQUIRED, as deployment tools read it
constexpr wchar_t kSettingsDir[] = L"C:\\users\\Public\\Documents\\Tovari\\Pivra\\";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TovariPanelhop";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";
constexpr wchar_t kShortcut[] =
    L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Panelhop Key.lnk";
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper";
constexpr wchar_t kSenderName[] = L"Tovari Panelhop Hotkey";
constexpr const wchar_t* kInstalledFiles[] = {L"Switch.exe", L"Pivra.exe", L"PanelhopKey.exe",
                                              L"Uninstall.exe"};
constexpr char kOldMark[] = "an older version";
constexpr wchar_t kOverlayName[] = L"Tovari Panelhop Module";
constexpr UINT kPushButton = WM_APP + 1;
constexpr wchar_t kProviderKey[] =
    L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";

// A program of the installation that shows a box and has no window of its own: Switch with its
// sound hint after a switch that involved HDMI (test mode, LCD alone, one press picks HDMI), and
// Panelhop Key with its box about a key it cannot use (it shows that at once). Both settings
// hold ShowDlg=1, which answering the box must leave alone.
struct BoxCase
{
    const char* name;
    const wchar_t* settings;
    const wchar_t* program;
    const wchar_t* boxText; // a text of the box
    bool pressToShow;
};

const BoxCase kBoxCases[] = {
    {"SoundHint",
     L"[Option]\r\nTestMode=1\r\nShowDlg=1\r\nTimerInterval_Push=300\r\nTimerInterval_Switch=300\r\n"
     L"TimerInterval_NMEnd=50\r\nTimerInterval_CheckWinP=50\r\n"
     L"[ConnectedDispArray]\r\nDisplay0=1\r\nDisplay1=4\r\n[ActiveDispConfig]\r\nDisplayConfig=3\r\n"
     L"[ActiveDispArray]\r\nDisplay0=0\r\nDisplay1=0\r\n",
     L"Switch.exe", L"Don't show this again", true},
    {"KeyItCannotUse", L"[Option]\r\nShowDlg=1\r\n[Hotkey]\r\nKey=Shift\r\n", L"PanelhopKey.exe", L"Shift",
     false},
};

// Joins without a separator because kInstallDir already ends in a backslash, which other code here
// strips to get the folder itself.
std::wstring Installed(const wchar_t* file)
{
    return std::wstring(kInstallDir) + file;
}

// Returns a marker instead of an empty string on failure, so an absent value differs from an empty
// one. A value that does not fit 512 characters with its closing zero, or has an unsuitable type,
// also reads as "<missing>".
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
    // Asks for the 64-bit view of the registry whatever the bitness of the test program.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
    {
        return false;
    }
    ::RegCloseKey(handle);
    return true;
}

// Waits for the program and returns its exit code. A failed start gives 0xFFFFFFFF, which matches
// neither 0 nor kRestartNeeded, so the callers' comparisons fail as they should.
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments)
{
    ChildProcess process;
    if (!process.Start(program, arguments))
    {
        return static_cast<DWORD>(-1);
    }
    return process.Wait(kDeadline);
}

// Without an uninstaller there is nothing to remove and the result is 0, so SetUp and TearDown can
// call this in any state. Otherwise the uninstaller's own code comes back, which may be
// kRestartNeeded.
DWORD Uninstall()
{
    return FileExists(Installed(L"Uninstall.exe")) ? RunProgram(Installed(L"Uninstall.exe"), L"/S") : 0;
}

// Replaces the whole file. The result is false when it cannot be opened for writing, as happens
// while a program runs from it or FileInUse holds it.
bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The file as the build made it.
bool IsTheBuilt(const wchar_t* file)
{
    const std::string installed = ReadFileBytes(Installed(file));
    // The check for emptiness keeps two empty reads from counting as a match.
    return !installed.empty() && installed == ReadFileBytes(BinDir() + file);
}

// The limited query right is enough to read the path. A process that has ended or cannot be opened
// gives "", which equals no installed path.
std::wstring ImagePath(DWORD processId)
{
    UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    return process && ::QueryFullProcessImageNameW(process.get(), 0, path, &size) ? path : L"";
}

// The processes running a program of the installation.
std::vector<ProcessEntry> RunningInstalled(const wchar_t* file)
{
    // The search goes by file name alone, so copies running from other folders are dropped by
    // comparing full paths. Case is ignored, as Windows does for paths.
    std::vector<ProcessEntry> found = FindProcesses(file);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const ProcessEntry& p)
                               { return _wcsicmp(ImagePath(p.id).c_str(), Installed(file).c_str()) != 0; }),
                found.end());
    return found;
}

// The program a shortcut starts.
std::wstring ShortcutTarget(const wchar_t* path)
{
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // CoUninitialize must balance only a successful CoInitializeEx, and S_FALSE for an already
    // initialized thread counts as success. Being declared before the two COM pointers, this guard
    // runs after they have released their objects.
    ScopeExit uninitialize(
        [com]
        {
            if (SUCCEEDED(com))
            {
                ::CoUninitialize();
            }
        });
    Microsoft::WRL::ComPtr<IShellLinkW> link;
    Microsoft::WRL::ComPtr<IPersistFile> file;
    wchar_t target[MAX_PATH] = {};
    // The shell link reads its file through IPersistFile, the second interface of the same object.
    // If any step fails, target stays empty and the caller's comparison fails.
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))) &&
        SUCCEEDED(link.As(&file)) && SUCCEEDED(file->Load(path, STGM_READ)))
    {
        link->GetPath(target, MAX_PATH, nullptr, 0);
    }
    return target;
}

using Rename = std::pair<std::wstring, std::wstring>; // from, to ("" deletes)

// What Windows will do at the next restart: pairs of "\??\" paths, a target of "" deletes and a
// target with "!" replaces.
std::vector<Rename> PendingRenames()
{
    std::vector<Rename> renames;
    DWORD size = 0;
    // The first call only asks for the size in bytes. It fails when the value does not exist,
    // which means that nothing is waiting for the restart.
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, RRF_RT_REG_MULTI_SZ, nullptr,
                       nullptr, &size) != ERROR_SUCCESS)
    {
        return renames;
    }
    // The extra element stays zero, so wcslen in the walk below finds an end even at the last
    // entry.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1);
    ::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, RRF_RT_REG_MULTI_SZ, nullptr,
                   data.data(), &size);
    const auto plain = [](std::wstring path)
    {
        if (!path.empty() && path[0] == L'!')
        {
            path.erase(0, 1);
        }
        return path.rfind(L"\\??\\", 0) == 0 ? path.substr(4) : path;
    };
    std::vector<std::wstring> entries;
    // An empty string is a valid target here, so the walk cannot stop at the first one as with
    // other string lists. It runs to the end of the data, and the + 1 steps over each closing
    // zero.
    for (const wchar_t* entry = data.data(); entry < data.data() + size / sizeof(wchar_t);
         entry += wcslen(entry) + 1)
    {
        entries.push_back(plain(entry));
    }
    // The list's own closing zero shows up as one more empty entry. A single delete reads as
    // "C:\a", "", "": the first two make the pair, and the third has no partner and is left out.
    for (size_t i = 0; i + 1 < entries.size(); i += 2)
    {
        renames.emplace_back(entries[i], entries[i + 1]);
    }
    return renames;
}

// Both sides must match, ignoring case, so {file, ""} finds only a delete of the file and not a
// move of it.
bool Pending(const Rename& rename)
{
    const std::vector<Rename> renames = PendingRenames();
    return std::any_of(renames.begin(), renames.end(),
                       [&](const Rename& r)
                       {
                           return _wcsicmp(r.first.c_str(), rename.first.c_str()) == 0 &&
                                  _wcsicmp(r.second.c_str(), rename.second.c_str()) == 0;
                       });
}

// The first entry of the restart's list that names the program folder or a file in it; "" for none.
std::wstring PendingInTheProgramFolder()
{
    // The folder itself is listed without the closing backslash, so it needs its own comparison.
    const std::wstring folder(kInstallDir, wcslen(kInstallDir) - 1);
    for (const Rename& rename : PendingRenames())
    {
        for (const std::wstring& path : {rename.first, rename.second})
        {
            // The prefix test keeps the backslash, so a neighbouring folder whose name merely
            // begins the same way does not match.
            if (_wcsicmp(path.c_str(), folder.c_str()) == 0 ||
                _wcsnicmp(path.c_str(), kInstallDir, wcslen(kInstallDir)) == 0)
            {
                return path;
            }
        }
    }
    return L"";
}

// Holds a program file open as a running program of another user's session does: it cannot be
// written, deleted or asked to end from this session.
class FileInUse
{
public:
    // Sharing only reads makes every attempt to open the file for writing or deleting fail, and
    // renaming needs delete access too. Reading still works, so the tests can compare the file's
    // bytes while it is held.
    explicit FileInUse(const std::wstring& path)
        : m_File(
              ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    bool Held() const { return static_cast<bool>(m_File); }
    // Lets go before the object ends, for tests that go on with the file free.
    void Release() { m_File.reset(); }

private:
    UniqueFile m_File;
};

// A program run as this user without the Administrators group, as a standard user's program runs
// where UAC is off: Windows elevates nothing then, whatever the program's manifest asks for. Ended
// at the end of the scope if it still runs.
class StandardUserProcess
{
public:
    StandardUserProcess() = default;
    StandardUserProcess(const StandardUserProcess&) = delete;
    StandardUserProcess& operator=(const StandardUserProcess&) = delete;
    ~StandardUserProcess()
    {
        if (m_Process && ::WaitForSingleObject(m_Process.get(), 0) == WAIT_TIMEOUT)
        {
            ::TerminateProcess(m_Process.get(), 1);
        }
    }
    bool Start(const std::wstring& program, const std::wstring& arguments)
    {
        HANDLE raw = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY,
                                &raw))
        {
            return false;
        }
        UniqueKernelHandle token(raw);
        BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
        DWORD size = sizeof(administrators);
        ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
        SID_AND_ATTRIBUTES denied = {administrators, 0};
        HANDLE restricted = nullptr;
        if (!::CreateRestrictedToken(token.get(), 0, 1, &denied, 0, nullptr, 0, nullptr, &restricted))
        {
            return false;
        }
        UniqueKernelHandle standardUser(restricted);
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (!::CreateProcessAsUserW(standardUser.get(), program.c_str(), commandLine.data(), nullptr, nullptr,
                                    FALSE, 0, nullptr, nullptr, &startup, &info))
        {
            return false;
        }
        m_Process.reset(info.hProcess);
        ::CloseHandle(info.hThread);
        m_Id = info.dwProcessId;
        return true;
    }
    DWORD Id() const { return m_Id; }
    // The exit code, or STILL_ACTIVE when it has not ended within the time.
    DWORD Wait(DWORD timeoutMs)
    {
        DWORD code = STILL_ACTIVE;
        if (m_Process && ::WaitForSingleObject(m_Process.get(), timeoutMs) == WAIT_OBJECT_0)
        {
            ::GetExitCodeProcess(m_Process.get(), &code);
        }
        return code;
    }

private:
    UniqueKernelHandle m_Process;
    DWORD m_Id = 0;
};

class InstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(SetupPath())) << "built by the installer target";
        // Clears what an aborted run may have left. The restart list is saved only after this, so
        // entries added by this removal count as found and are not undone later.
        Uninstall();
        m_HadSettings = FileExists(SettingsFile());
        m_SavedSettings = ReadFileBytes(SettingsFile());
        m_SavedRenames = PendingRenames();
    }
    // The order matters: the uninstaller runs first because it can add restart entries, and
    // ForgetTheRestart comes last to take those off as well.
    void TearDown() override
    {
        Uninstall();
        if (m_HadSettings)
        {
            WriteBytes(SettingsFile(), m_SavedSettings);
        }
        else
        {
            ::DeleteFileW(SettingsFile().c_str());
        }
        ::DeleteFileW(LogFile().c_str());
        ForgetTheRestart();
    }
    static std::wstring SettingsFile() { return std::wstring(kSettingsDir) + L"Switch.ini"; }
    static std::wstring LogFile() { return std::wstring(kSettingsDir) + L"Switch.log"; }

    // Ends the relay and the sender the setup started, and waits until their files are free.
    static void EndTheStartedPrograms()
    {
        // Both windows are awaited first because the setup may return before its programs are up.
        // Otherwise the check below could find no process, succeed, and let them start afterwards.
        ASSERT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline));
        ASSERT_NE(nullptr, WaitForWindow(kSenderName, kSenderName, kDeadline));
        // The close request is repeated on every round, and the wait ends only when the processes
        // are gone: a window disappears earlier than the lock on the program file.
        ASSERT_TRUE(WaitUntil(
            []
            {
                for (const wchar_t* name : {kSenderName, kRelayName})
                {
                    if (HWND window = ::FindWindowW(name, nullptr))
                    {
                        ::PostMessageW(window, WM_CLOSE, 0, 0);
                    }
                }
                return RunningInstalled(L"Pivra.exe").empty() && RunningInstalled(L"PanelhopKey.exe").empty();
            },
            kDeadline));
    }

    // An installation of an older version, none of its programs running.
    static void InstallAnOlderVersion()
    {
        ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
        ASSERT_NO_FATAL_FAILURE(EndTheStartedPrograms());
        for (const wchar_t* file : kInstalledFiles)
        {
            // Bytes after the image change the file, not the program.
            ASSERT_TRUE(WriteBytes(Installed(file), ReadFileBytes(Installed(file)) + kOldMark)) << file;
        }
    }
    // An installation of an older version whose programs run in this session.
    void RunAnOlderInstallation()
    {
        ASSERT_NO_FATAL_FAILURE(InstallAnOlderVersion());
        ASSERT_TRUE(m_OldRelay.Start(Installed(L"Pivra.exe")));
        ASSERT_TRUE(m_OldSender.Start(Installed(L"PanelhopKey.exe")));
        ASSERT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline));
        ASSERT_NE(nullptr, WaitForWindow(kSenderName, kSenderName, kDeadline));
    }
    static bool IsOld(const wchar_t* file)
    {
        const std::string bytes = ReadFileBytes(Installed(file));
        return bytes.size() > sizeof(kOldMark) &&
               bytes.compare(bytes.size() - (sizeof(kOldMark) - 1), std::string::npos, kOldMark) == 0;
    }

    // The box of the case, shown by the installed program: started here unless it already runs
    // (the setup starts Panelhop Key, which shows its box at once). Null when no box came.
    static HWND ShowTheBox(const BoxCase& c, ChildProcess& started)
    {
        const std::vector<ProcessEntry> running = RunningInstalled(c.program);
        DWORD id = running.empty() ? 0 : running[0].id;
        if (id == 0)
        {
            if (!started.Start(Installed(c.program)))
            {
                return nullptr;
            }
            id = started.Id();
        }
        if (c.pressToShow)
        {
            HWND overlay = WaitForWindow(kOverlayName, kOverlayName, kDeadline);
            if (overlay == nullptr)
            {
                return nullptr;
            }
            ::PostMessageW(overlay, kPushButton, 0, 0);
        }
        return WaitForDialogWith(id, c.boxText, kDeadline);
    }
    ChildProcess m_OldRelay;
    ChildProcess m_OldSender;

private:
    // Does what the restart would do with the files this test left for it, less the moves, and
    // takes the test's entries off the list.
    void ForgetTheRestart()
    {
        for (const Rename& rename : PendingRenames())
        {
            // An entry that was not in the saved list comes from this test. Its source may be a
            // file or a folder, so both calls are made and the one of the wrong kind simply fails.
            if (std::find(m_SavedRenames.begin(), m_SavedRenames.end(), rename) == m_SavedRenames.end())
            {
                ::DeleteFileW(rename.first.c_str());
                ::RemoveDirectoryW(rename.first.c_str());
            }
        }
        std::wstring value;
        for (const Rename& rename : m_SavedRenames)
        {
            // The zero is added as a character because a string literal would end at it; the value
            // needs one after every path.
            value += L"\\??\\" + rename.first + L'\0';
            // A delete is written as an empty string, just its zero. The replace mark goes in
            // front of every other target because PendingRenames has stripped it.
            value += (rename.second.empty() ? L"" : L"!\\??\\" + rename.second) + L'\0';
        }
        // With nothing to restore the value is removed altogether, which PendingRenames reads as
        // an empty list.
        if (value.empty())
        {
            ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue);
            return;
        }
        // One more zero closes the whole list, and the size passed on is in bytes and includes it.
        value += L'\0';
        ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, REG_MULTI_SZ, value.data(),
                          static_cast<DWORD>(value.size() * sizeof(wchar_t)));
    }

    bool m_HadSettings = false;
    std::string m_SavedSettings;
    std::vector<Rename> m_SavedRenames;
};
} // namespace

TEST_F(InstallerTest, SilentInstallAndUninstallOnACleanMachine)
{
    ::DeleteFileW(SettingsFile().c_str());
    ChildProcess setup;
    ASSERT_TRUE(setup.Start(SetupPath(), L"/S"));
    ASSERT_EQ(0u, setup.Wait(kDeadline));

    for (const wchar_t* file : kInstalledFiles)
    {
        EXPECT_TRUE(IsTheBuilt(file)) << file;
    }
    for (const wchar_t* notShipped : {L"atipdlxx.dll", L"nvapi64.dll", L"Qorrin.exe", L"WiDiApp.exe",
                                      L"probe.exe", L"UserStart.exe", L"CloseRunning.exe"})
    {
        EXPECT_FALSE(FileExists(Installed(notShipped))) << notShipped;
    }
    EXPECT_EQ(L"Tovari Panelhop", RegString(kUninstallKey, L"DisplayName"));
    EXPECT_EQ(L"Tovari", RegString(kUninstallKey, L"Publisher"));
    EXPECT_EQ(PANELHOP_VERSION, RegString(kUninstallKey, L"DisplayVersion"));
    EXPECT_EQ(L"\"C:\\Program Files\\Tovari\\Panelhop\\Uninstall.exe\" /S",
              RegString(kUninstallKey, L"QuietUninstallString"));
    EXPECT_EQ(L"\"C:\\Program Files\\Tovari\\Panelhop\\Pivra.exe\"", RegString(kRunKey, L"Pivra"));
    EXPECT_EQ(L"\"C:\\Program Files\\Tovari\\Panelhop\\PanelhopKey.exe\"",
              RegString(kRunKey, L"PanelhopKey"));
    EXPECT_EQ(0, _wcsicmp(Installed(L"PanelhopKey.exe").c_str(), ShortcutTarget(kShortcut).c_str()))
        << "the Start menu entry starts the sender";
    DWORD estimatedKb = 0;
    DWORD size = sizeof(estimatedKb);
    ::RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, L"EstimatedSize", RRF_RT_REG_DWORD, nullptr,
                   &estimatedKb, &size);
    size_t installedBytes = 0;
    for (const wchar_t* file : kInstalledFiles)
    {
        installedBytes += ReadFileBytes(Installed(file)).size();
    }
    EXPECT_NEAR(static_cast<double>(installedBytes) / 1024, estimatedKb, 8) << "the size Windows shows";

    // A commented default Switch.ini, UTF-16LE with its mark, with the default key.
    const std::string settings = ReadFileBytes(SettingsFile());
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ('\xFF', settings[0]);
    EXPECT_EQ('\xFE', settings[1]);
    EXPECT_EQ(3000u, ::GetPrivateProfileIntW(L"Option", L"TimerInterval_Push", 0, SettingsFile().c_str()));
    EXPECT_EQ(1u, ::GetPrivateProfileIntW(L"Option", L"ShowDlg", 0, SettingsFile().c_str()));
    EXPECT_EQ(1u, ::GetPrivateProfileIntW(L"Option", L"DisplayConfigApi", 0, SettingsFile().c_str()));
    wchar_t key[64] = {};
    ::GetPrivateProfileStringW(L"Hotkey", L"Key", L"", key, 64, SettingsFile().c_str());
    EXPECT_STREQ(kDefaultHotKey, key);

    // The relay and the sender run after the installation, started by the shell, not by the setup.
    EXPECT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline));
    EXPECT_NE(nullptr, WaitForWindow(kSenderName, kSenderName, kDeadline));
    for (const wchar_t* program : {L"Pivra.exe", L"PanelhopKey.exe"})
    {
        const std::vector<ProcessEntry> running = RunningInstalled(program);
        ASSERT_EQ(1u, running.size()) << program;
        EXPECT_NE(setup.Id(), running[0].parentId) << program;
    }

    // The log is the user's too.
    ASSERT_TRUE(WriteUtf16File(LogFile(), L"log line\r\n"));
    EXPECT_EQ(0u, Uninstall());
    EXPECT_FALSE(FileExists(kInstallDir)) << "the program folder is gone";
    EXPECT_FALSE(FileExists(kShortcut));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_EQ(L"<missing>", RegString(kRunKey, L"Pivra"));
    EXPECT_EQ(L"<missing>", RegString(kRunKey, L"PanelhopKey"));
    EXPECT_EQ(nullptr, ::FindWindowW(kRelayName, kRelayName));
    EXPECT_EQ(nullptr, ::FindWindowW(kSenderName, kSenderName));
    EXPECT_TRUE(FileExists(SettingsFile()));
    EXPECT_TRUE(FileExists(LogFile()));
}

// The setting keys of the README's [Option] table with the value the installer writes: the table's
// default, or the value it names as the installer's ("0 (the installer writes 1)").
std::vector<std::pair<std::wstring, std::wstring>> ReadmeOptions()
{
    const std::string readme = ReadFileBytes(PANELHOP_README);
    std::vector<std::pair<std::wstring, std::wstring>> options;
    const size_t table = readme.find("| Key | Default | Meaning |");
    if (table == std::string::npos)
    {
        return options;
    }
    const size_t end = readme.find("\n\n", table);
    std::istringstream rows(readme.substr(table, end - table));
    std::string row;
    while (std::getline(rows, row))
    {
        // | `Key` | default | meaning |
        const size_t keyStart = row.find("| `");
        const size_t keyEnd = row.find("` |", keyStart + 3);
        if (keyStart != 0 || keyEnd == std::string::npos)
        {
            continue;
        }
        const size_t cellEnd = row.find(" |", keyEnd + 3);
        std::string value = row.substr(keyEnd + 4, cellEnd - keyEnd - 4);
        const std::string written = "the installer writes ";
        const size_t installer = value.find(written);
        value = installer != std::string::npos ? value.substr(installer + written.size(), 1)
                                               : value.substr(0, value.find(' '));
        options.emplace_back(std::wstring(row.begin() + 3, row.begin() + static_cast<std::ptrdiff_t>(keyEnd)),
                             std::wstring(value.begin(), value.end()));
    }
    return options;
}

// The Switch.ini the installer writes and the README's settings table agree: every key of the
// table, at the table's default, each under a comment, and no key the table lacks; the hot key too.
TEST_F(InstallerTest, WritesEverySettingAtItsDefaultWithAComment)
{
    const auto readme = ReadmeOptions();
    ASSERT_GE(readme.size(), 20u) << "the README's [Option] table";
    ::DeleteFileW(SettingsFile().c_str());
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));

    std::vector<std::pair<std::wstring, std::wstring>> written;
    std::wstring section;
    std::wstring previous;
    std::wstring hotKey;
    for (const std::wstring& line : SplitLines(ReadUtf16File(SettingsFile())))
    {
        const size_t equals = line.find(L'=');
        if (!line.empty() && line[0] == L'[')
        {
            section = line;
        }
        else if (!line.empty() && line[0] != L';' && equals != std::wstring::npos)
        {
            EXPECT_EQ(L';', previous.empty() ? L' ' : previous[0]) << Utf8(line) << " has no comment";
            if (section == L"[Option]")
            {
                written.emplace_back(line.substr(0, equals), line.substr(equals + 1));
            }
            else if (section == L"[Hotkey]" && line.substr(0, equals) == L"Key")
            {
                hotKey = line.substr(equals + 1);
            }
            else
            {
                ADD_FAILURE() << Utf8(section + L" " + line);
            }
        }
        previous = line;
    }
    auto sorted = [](std::vector<std::pair<std::wstring, std::wstring>> pairs)
    {
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    EXPECT_EQ(sorted(readme), sorted(written));
    EXPECT_EQ(kDefaultHotKey, hotKey);
}

// The interval of 777 differs from the default of 3000, and whole files are compared as bytes, so
// a rewrite that only added entries or changed the encoding would also fail.
TEST_F(InstallerTest, KeepsTheUsersSettings)
{
    const std::wstring mine = L"[Option]\r\nTimerInterval_Push=777\r\nDebugPrint=1\r\n";
    ASSERT_TRUE(WriteUtf16File(SettingsFile(), mine));
    const std::string before = ReadFileBytes(SettingsFile());
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    EXPECT_EQ(before, ReadFileBytes(SettingsFile()));
    EXPECT_EQ(0u, Uninstall());
    EXPECT_EQ(before, ReadFileBytes(SettingsFile()));
}

TEST_F(InstallerTest, UpgradesARunningInstallation)
{
    ASSERT_TRUE(
        WriteUtf16File(SettingsFile(), L"[Option]\r\nDebugPrint=1\r\n[Hotkey]\r\nKey=Ctrl+Alt+F5\r\n"));
    // The Japanese line shows that an upgrade carries the log over byte for byte.
    ASSERT_TRUE(WriteUtf16File(LogFile(), L"[2026/12/18 14:03:12]----アプリケーション開始----\r\n"));
    const std::string settings = ReadFileBytes(SettingsFile());
    const std::string log = ReadFileBytes(LogFile());
    ASSERT_NO_FATAL_FAILURE(RunAnOlderInstallation());

    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    for (const wchar_t* file : kInstalledFiles)
    {
        EXPECT_TRUE(IsTheBuilt(file)) << file;
    }
    // The old processes must have ended, so the windows found next belong to the new programs.
    EXPECT_FALSE(m_OldRelay.Running());
    EXPECT_FALSE(m_OldSender.Running());
    ASSERT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline));
    ASSERT_NE(nullptr, WaitForWindow(kSenderName, kSenderName, kDeadline));
    PumpFor(500); // a second start would have ended by now
    EXPECT_EQ(1u, RunningInstalled(L"Pivra.exe").size());
    EXPECT_EQ(1u, RunningInstalled(L"PanelhopKey.exe").size());
    EXPECT_EQ(settings, ReadFileBytes(SettingsFile()));
    EXPECT_EQ(log, ReadFileBytes(LogFile()));
}

// With UAC off, a standard user's setup or uninstaller runs with that user's rights: it refuses
// before it changes anything, says why (a silent one only by its exit code), and ends with
// ERROR_ELEVATION_REQUIRED.
TEST_F(InstallerTest, RefusesWithoutAdministratorRights)
{
    constexpr DWORD kElevationRequired = 740;
    struct Case
    {
        const wchar_t* arguments;
        bool silent;
    };
    const Case cases[] = {{L"/S", true}, {L"", false}};
    const auto run = [](const std::wstring& program, const Case& c)
    {
        StandardUserProcess process;
        if (!process.Start(program, c.arguments))
        {
            return static_cast<DWORD>(-1);
        }
        if (!c.silent)
        {
            HWND box = WaitForDialogWith(process.Id(), L"needs administrator rights", kDeadline);
            EXPECT_NE(nullptr, box) << "the reason";
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        return process.Wait(kDeadline);
    };

    ::DeleteFileW(SettingsFile().c_str());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(c.arguments));
        EXPECT_EQ(kElevationRequired, run(SetupPath(), c));
        EXPECT_FALSE(FileExists(kInstallDir));
        EXPECT_FALSE(KeyExists(kUninstallKey));
        EXPECT_EQ(L"<missing>", RegString(kRunKey, L"Pivra"));
        EXPECT_FALSE(FileExists(SettingsFile()));
        EXPECT_EQ(L"", PendingInTheProgramFolder());
    }

    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    ASSERT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(c.arguments));
        EXPECT_EQ(kElevationRequired, run(Installed(L"Uninstall.exe"), c));
        for (const wchar_t* file : kInstalledFiles)
        {
            EXPECT_TRUE(IsTheBuilt(file)) << file;
        }
        EXPECT_TRUE(KeyExists(kUninstallKey));
        EXPECT_NE(L"<missing>", RegString(kRunKey, L"Pivra"));
        EXPECT_NE(nullptr, ::FindWindowW(kRelayName, kRelayName)) << "the relay was left running";
    }
}

// A program of this session that shows a box has no window the setup or the uninstaller could
// find by class; found by the file it runs from, its box is answered with OK as its user would.
TEST_F(InstallerTest, UpgradesAndRemovesWhileAProgramShowsABox)
{
    const wchar_t provider[] = L"NVIDIA"; // what Switch's test mode needs to start
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProviderKey, L"ProviderName", REG_SZ,
                                               provider, sizeof(provider)));
    for (const BoxCase& c : kBoxCases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(InstallAnOlderVersion());
        ASSERT_TRUE(WriteUtf16File(SettingsFile(), c.settings));
        ChildProcess older;
        ASSERT_NE(nullptr, ShowTheBox(c, older)) << "the older program's box";

        ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
        for (const wchar_t* file : kInstalledFiles)
        {
            EXPECT_TRUE(IsTheBuilt(file)) << file;
        }
        EXPECT_EQ(L"", PendingInTheProgramFolder());
        EXPECT_FALSE(older.Running());
        EXPECT_EQ(1u, ::GetPrivateProfileIntW(L"Option", L"ShowDlg", 7, SettingsFile().c_str()));

        ChildProcess current;
        ASSERT_NE(nullptr, ShowTheBox(c, current)) << "the new program's box";
        EXPECT_EQ(0u, Uninstall());
        EXPECT_FALSE(FileExists(kInstallDir));
        EXPECT_EQ(L"", PendingInTheProgramFolder());
        EXPECT_TRUE(RunningInstalled(c.program).empty());
        EXPECT_EQ(1u, ::GetPrivateProfileIntW(L"Option", L"ShowDlg", 7, SettingsFile().c_str()));
    }
}

// The silent uninstaller returns only once everything is gone, so a deployment tool can install
// at once.
TEST_F(InstallerTest, InstallsAgainRightAfterASilentUninstall)
{
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    ASSERT_EQ(0u, Uninstall());
    EXPECT_FALSE(FileExists(kInstallDir));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_EQ(L"<missing>", RegString(kRunKey, L"Pivra"));

    // No pause comes before the second setup, so leftovers of the removal would disturb it. Exit
    // code 0 also means that it did not have to wait for a restart.
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    for (const wchar_t* file : kInstalledFiles)
    {
        EXPECT_TRUE(IsTheBuilt(file)) << file;
    }
    EXPECT_TRUE(KeyExists(kUninstallKey));
    EXPECT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline));
    EXPECT_NE(nullptr, WaitForWindow(kSenderName, kSenderName, kDeadline));
    // Leaves time for a surplus second start to end before the processes are counted.
    PumpFor(500);
    EXPECT_EQ(1u, RunningInstalled(L"Pivra.exe").size());
    EXPECT_EQ(1u, RunningInstalled(L"PanelhopKey.exe").size());
}

// A program file held by another session: nothing changes now, every file is replaced at the next
// restart, and the exit code says so.
TEST_F(InstallerTest, ReplacesEveryProgramAtTheNextRestartWhenOneIsInUse)
{
    ASSERT_NO_FATAL_FAILURE(RunAnOlderInstallation());
    // Held only after the old programs have started; opening a running program for reading is
    // still allowed.
    FileInUse held(Installed(L"PanelhopKey.exe"));
    ASSERT_TRUE(held.Held());

    ASSERT_EQ(kRestartNeeded, RunProgram(SetupPath(), L"/S"));
    for (const wchar_t* file : kInstalledFiles)
    {
        // The mark must still be on all four files, not just the held one: a mix of old and new
        // programs is what this case rules out.
        EXPECT_TRUE(IsOld(file)) << file << " was changed before the restart";
        // The new version waits beside each program under this name, with a restart entry that
        // moves it over the old file.
        const std::wstring staged = Installed(file) + L".new";
        EXPECT_EQ(ReadFileBytes(BinDir() + file), ReadFileBytes(staged)) << file;
        EXPECT_TRUE(Pending({staged, Installed(file)})) << file;
    }
    EXPECT_TRUE(KeyExists(kUninstallKey));
    PumpFor(1000);
    // The old relay was running when the setup began, so a count of 0 shows that it was ended as
    // well as that no new one came up.
    EXPECT_EQ(0u, RunningInstalled(L"Pivra.exe").size()) << "nothing starts before the restart";

    // Removed before the restart: the staged files go too, or the restart would bring them back.
    held.Release();
    // With the file free again the removal completes at once, so the code is 0 and not
    // kRestartNeeded.
    EXPECT_EQ(0u, Uninstall());
    EXPECT_FALSE(FileExists(kInstallDir));
}

TEST_F(InstallerTest, RemovesAProgramInUseAtTheNextRestart)
{
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    FileInUse held(Installed(L"Pivra.exe"));
    ASSERT_TRUE(held.Held());

    EXPECT_EQ(kRestartNeeded, Uninstall());
    // Only the held file has to stay; the others are deleted right away.
    EXPECT_FALSE(FileExists(Installed(L"Switch.exe")));
    EXPECT_FALSE(FileExists(Installed(L"PanelhopKey.exe")));
    EXPECT_FALSE(FileExists(Installed(L"Uninstall.exe")));
    EXPECT_TRUE(Pending({Installed(L"Pivra.exe"), L""}));
    // The folder cannot go while Pivra.exe is still in it, so it has an entry of its own, written
    // without the closing backslash.
    EXPECT_TRUE(Pending({std::wstring(kInstallDir, wcslen(kInstallDir) - 1), L""}));
    // The registry entries and the shortcut do not wait for the restart, so Windows no longer
    // lists the product or starts it.
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_EQ(L"<missing>", RegString(kRunKey, L"Pivra"));
    EXPECT_FALSE(FileExists(kShortcut));
    held.Release();
}

// A program of another session runs from its file until the restart: the file moves out of the
// program folder, the folder goes now, and an installation before the restart is not touched by it.
TEST_F(InstallerTest, InstallsAgainBeforeTheRestartThatRemovesARunningProgram)
{
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    ASSERT_NO_FATAL_FAILURE(EndTheStartedPrograms());
    // A different program is put in place of the relay, so the process has the installed path but
    // does not end on the uninstaller's request, as the check after the removal confirms.
    ASSERT_TRUE(
        ::CopyFileW((BinDir() + L"ProjectionChooser.exe").c_str(), Installed(L"Pivra.exe").c_str(), FALSE));
    ChildProcess otherSession;
    ASSERT_TRUE(otherSession.Start(Installed(L"Pivra.exe")));
    // Waits until the process can be found under its installed path, so that the uninstaller meets
    // it already running.
    ASSERT_TRUE(WaitUntil([] { return !RunningInstalled(L"Pivra.exe").empty(); }, kDeadline));

    EXPECT_EQ(kRestartNeeded, Uninstall());
    EXPECT_TRUE(otherSession.Running());
    EXPECT_FALSE(FileExists(kInstallDir)) << "the program folder goes now";
    // An entry that still named a path in the program folder would hit the files of the next
    // installation at the restart.
    EXPECT_EQ(L"", PendingInTheProgramFolder());

    // Code 0 shows that the new installation is complete now, although the old process still runs
    // from its moved file.
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    for (const wchar_t* file : kInstalledFiles)
    {
        EXPECT_TRUE(IsTheBuilt(file)) << file;
    }
    EXPECT_EQ(L"", PendingInTheProgramFolder()) << "the restart would touch the new installation";
    EXPECT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline));
    // Nothing else ends this process, so the test does it before the fixture cleans up.
    otherSession.Kill();
}

// Started from inside the program folder (from Explorer there, or by a script that changed into
// it), the uninstaller leaves that folder first, and the folder goes; so it does when a copy of
// the uninstaller runs from elsewhere.
TEST_F(InstallerTest, RemovesTheFolderItIsStartedIn)
{
    for (const bool copy : {false, true})
    {
        SCOPED_TRACE(copy ? "a copy" : "the installed one");
        ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
        TempFolder elsewhere;
        ASSERT_TRUE(elsewhere.AddProgram(L"Uninstall.exe", L"Uninstall.exe"));
        ChildProcess uninstaller;
        ASSERT_TRUE(uninstaller.Start(
            copy ? elsewhere.Path() + L"Uninstall.exe" : Installed(L"Uninstall.exe"), L"/S", kInstallDir));
        EXPECT_EQ(0u, uninstaller.Wait(kDeadline));
        EXPECT_FALSE(FileExists(kInstallDir));
        EXPECT_EQ(L"", PendingInTheProgramFolder());
    }
}

// The current folder of another program (a Command Prompt, say) cannot go now: it goes at the
// restart, and the exit code says so.
TEST_F(InstallerTest, RemovesAFolderInUseAtTheNextRestart)
{
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    ChildProcess prompt;
    ASSERT_TRUE(prompt.Start(BinDir() + L"ProjectionChooser.exe", L"", kInstallDir));
    ASSERT_TRUE(WaitUntil([&] { return FindWindowOfProcess(prompt.Id(), L"DisplaySwitchUIWnd") != nullptr; },
                          kDeadline));

    EXPECT_EQ(kRestartNeeded, Uninstall());
    for (const wchar_t* file : kInstalledFiles)
    {
        EXPECT_FALSE(FileExists(Installed(file))) << file;
    }
    EXPECT_TRUE(Pending({std::wstring(kInstallDir, wcslen(kInstallDir) - 1), L""}));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    prompt.Kill();
}

// A file of the user's in the program folder keeps the folder: the uninstaller removes what is
// Panelhop's, says what stays and why, and ends with Windows' code for the reason.
TEST_F(InstallerTest, SaysWhatStays)
{
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    const std::wstring notes = Installed(L"notes.txt");
    ScopeExit removeNotes(
        [&]
        {
            ::DeleteFileW(notes.c_str());
            ::RemoveDirectoryW(kInstallDir);
        });
    ASSERT_TRUE(WriteBytes(notes, "mine"));
    ChildProcess uninstaller;
    ASSERT_TRUE(uninstaller.Start(Installed(L"Uninstall.exe")));
    HWND question =
        WaitForDialogWith(uninstaller.Id(), L"Remove Tovari Panelhop from this computer?", kDeadline);
    ASSERT_NE(nullptr, question);
    ::PostMessageW(question, WM_COMMAND, IDYES, 0);
    HWND box = WaitForDialogWith(uninstaller.Id(), L"could not be removed completely", kDeadline);
    ASSERT_NE(nullptr, box);
    const std::wstring text = ChildTexts(box);
    EXPECT_NE(std::wstring::npos, text.find(std::wstring(kInstallDir, wcslen(kInstallDir) - 1) + L" stays"))
        << Utf8(text);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), uninstaller.Wait(kDeadline));

    for (const wchar_t* file : kInstalledFiles)
    {
        EXPECT_FALSE(FileExists(Installed(file))) << file;
    }
    EXPECT_TRUE(FileExists(notes));
    EXPECT_EQ(L"", PendingInTheProgramFolder());
    EXPECT_FALSE(KeyExists(kUninstallKey));
}

// Where the file could not be moved away, its delete waits in place: a setup run before the
// restart then puts every file in place at the restart, after that delete.
TEST_F(InstallerTest, WaitsForTheRestartThatCompletesAnEarlierRemoval)
{
    ASSERT_EQ(0u, RunProgram(SetupPath(), L"/S"));
    FileInUse held(Installed(L"Pivra.exe"));
    ASSERT_TRUE(held.Held());
    ASSERT_EQ(kRestartNeeded, Uninstall());
    // Released before the setup runs, so the restart it asks for below can only come from the
    // waiting delete and not from a locked file.
    held.Release();

    ASSERT_EQ(kRestartNeeded, RunProgram(SetupPath(), L"/S"));
    const std::vector<Rename> renames = PendingRenames();
    // Gives an entry's position in the list; one that is absent gives the list's length, which is
    // why presence is asserted separately.
    const auto at = [&](const Rename& rename)
    { return std::find(renames.begin(), renames.end(), rename) - renames.begin(); };
    const Rename earlierDelete{Installed(L"Pivra.exe"), L""};
    ASSERT_TRUE(Pending(earlierDelete));
    for (const wchar_t* file : kInstalledFiles)
    {
        const std::wstring staged = Installed(file) + L".new";
        EXPECT_EQ(ReadFileBytes(BinDir() + file), ReadFileBytes(staged)) << file;
        ASSERT_TRUE(Pending({staged, Installed(file)})) << file;
        // The restart works through the list from the top. With the delete at position 0 and the
        // move at 2 the new Pivra.exe stays; the other way round it would be deleted just after
        // being put in place.
        EXPECT_LT(at(earlierDelete), at({staged, Installed(file)})) << file;
    }
    PumpFor(1000);
    EXPECT_EQ(0u, RunningInstalled(L"Pivra.exe").size()) << "nothing starts before the restart";
}

// For notebooks whose maker's key utility sends the press already; an install without the switch
// brings the sender (back), one with it takes it away again.
TEST_F(InstallerTest, LeavesTheSenderOutOnRequest)
{
    struct Step
    {
        const wchar_t* arguments;
        bool sender;
    };
    // The steps build on each other without an uninstall in between: the sender is left out of a
    // fresh installation, added by a plain setup and removed again by the switch.
    for (const Step& step :
         {Step{L"/S /NOPANELHOPKEY", false}, Step{L"/S", true}, Step{L"/S /NOPANELHOPKEY", false}})
    {
        ASSERT_EQ(0u, RunProgram(SetupPath(), step.arguments)) << step.arguments;
        ASSERT_NE(nullptr, WaitForWindow(kRelayName, kRelayName, kDeadline)) << step.arguments;
        // The file, the shortcut, the start entry and the window must agree with the step, so a
        // sender removed only in part fails.
        EXPECT_EQ(step.sender, FileExists(Installed(L"PanelhopKey.exe"))) << step.arguments;
        EXPECT_EQ(step.sender, FileExists(kShortcut)) << step.arguments;
        EXPECT_EQ(step.sender, RegString(kRunKey, L"PanelhopKey") != L"<missing>") << step.arguments;
        // A sender that should come gets the full deadline; one that should not gets only 500,
        // since that wait runs to its end whenever the test passes.
        EXPECT_EQ(step.sender,
                  WaitForWindow(kSenderName, kSenderName, step.sender ? kDeadline : 500) != nullptr)
            << step.arguments;
        EXPECT_TRUE(IsTheBuilt(L"Pivra.exe"));
    }
}
