// Uninstall.exe: removes Tovari Panelhop, the settings and the log excepted.
//     Uninstall.exe [/S]
// It does the work itself and returns when it is done, because deployment tools wait for the
// process they start (NSIS's own uninstaller hands over to a copy of itself and returns at once).
// Exit code 0; ERROR_SUCCESS_REBOOT_REQUIRED (3010) when files or the folder in use go at the next
// restart; 1 when the user says no; ERROR_ELEVATION_REQUIRED (740) without administrator rights,
// before anything changes; the Windows error code of what stays when something cannot be removed
// (ERROR_DIR_NOT_EMPTY, 145, for a program folder that holds files not ours).
#include "installer/RunningPrograms.h"
#include "installer/UninstallResource.h"
#include "switch/common/UniqueHandle.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <strsafe.h>

namespace
{
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TovariPanelhop";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValues[] = {L"Pivra", L"PanelhopKey"};
// What a setup run while programs were in use left beside them for the next restart to move into
// place; gone now, so that the restart does not bring the programs back.
constexpr const wchar_t* kStaged[] = {L"Switch.exe.new", L"Pivra.exe.new", L"PanelhopKey.exe.new",
                                      L"Uninstall.exe.new"};
constexpr wchar_t kSenderShortcut[] = L"Panelhop Key.lnk";
constexpr wchar_t kUninstaller[] = L"Uninstall.exe";
constexpr int EXIT_CANCELLED = 1;           // as the setup answers a cancel
constexpr int EXIT_NOT_ADMINISTRATOR = 740; // ERROR_ELEVATION_REQUIRED, which MinGW's headers lack

HINSTANCE g_Instance;
bool g_Silent;

// Shows a text of the string table, its %1 and %2 replaced by the inserts when it has them.
int Say(UINT textId, UINT type, const wchar_t* first = nullptr, const wchar_t* second = nullptr)
{
    if (g_Silent)
    {
        return IDYES;
    }
    wchar_t caption[100] = {};
    wchar_t format[512] = {};
    wchar_t text[1024] = {};
    ::LoadStringW(g_Instance, IDS_UNINSTALL_CAPTION, caption, 100);
    ::LoadStringW(g_Instance, textId, format, 512);
    if (first == nullptr)
    {
        ::StringCchCopyW(text, 1024, format);
    }
    else
    {
        const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(first),
                                     reinterpret_cast<DWORD_PTR>(second != nullptr ? second : L"")};
        ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format, 0, 0, text, 1024,
                         reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts)));
    }
    return ::MessageBoxW(nullptr, text, caption, type | MB_SETFOREGROUND);
}

// What the removal leaves: what goes at the next restart, and the first thing that stays.
struct Outcome
{
    bool atRestart = false;
    bool leftInFolder = false; // a file of ours is deleted in place at the restart
    wchar_t stays[MAX_PATH] = {};
    DWORD staysError = ERROR_SUCCESS;

    void Stays(const wchar_t* path, DWORD error)
    {
        if (staysError == ERROR_SUCCESS)
        {
            ::StringCchCopyW(stays, MAX_PATH, path);
            staysError = error;
        }
    }
};

bool Missing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A running program's file can be moved but not deleted. It moves to the temporary folder and goes
// from there at the next restart, so that the program folder goes now and a new installation
// before the restart is not touched by it. 1 when it moved.
int MoveAwayUntilRestart(const wchar_t* path)
{
    wchar_t temp[MAX_PATH] = {};
    wchar_t away[MAX_PATH] = {};
    if (::GetTempPathW(MAX_PATH, temp) == 0 || ::GetTempFileNameW(temp, L"pnh", 0, away) == 0)
    {
        return 0;
    }
    if (!::MoveFileExW(path, away, MOVEFILE_REPLACE_EXISTING)) // another volume, or held open
    {
        ::DeleteFileW(away);
        return 0;
    }
    ::MoveFileExW(away, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return 1;
}

// Deletes a file now, or at the next restart when a program still runs from it. Where the file
// cannot be moved away it is deleted in place at the restart, and a setup run before then takes
// its own restart path (it sees the pending delete).
void RemoveFile(const wchar_t* path, Outcome* outcome)
{
    if (::DeleteFileW(path))
    {
        return;
    }
    const DWORD error = ::GetLastError();
    if (Missing(error))
    {
        return;
    }
    if (MoveAwayUntilRestart(path))
    {
        outcome->atRestart = true;
    }
    else if (::MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    {
        outcome->atRestart = true;
        outcome->leftInFolder = true;
    }
    else
    {
        outcome->Stays(path, error);
    }
}

// The program folder goes now; at the restart when it is in use (the current folder of a Command
// Prompt, say) or still holds our files until then; it stays when it holds files that are not ours.
void RemoveFolder(const wchar_t* folder, Outcome* outcome)
{
    if (::RemoveDirectoryW(folder))
    {
        return;
    }
    const DWORD error = ::GetLastError();
    if (Missing(error))
    {
        return;
    }
    if (error == ERROR_DIR_NOT_EMPTY && !outcome->leftInFolder)
    {
        outcome->Stays(folder, error);
    }
    else if (::MoveFileExW(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    {
        outcome->atRestart = true;
    }
    else
    {
        outcome->Stays(folder, error);
    }
}

// The text Windows has for an error code, in the user's language, without its line end.
void SystemText(DWORD error, wchar_t (&text)[256])
{
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 256,
                     nullptr);
    for (size_t n = wcslen(text); n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n'); --n)
    {
        text[n - 1] = L'\0';
    }
}

void RemoveEntries()
{
    for (const wchar_t* value : kRunValues)
    {
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRunKey, value);
    }
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKey);
    wchar_t programs[MAX_PATH] = {};
    wchar_t shortcut[MAX_PATH] = {};
    if (SUCCEEDED(
            ::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs)) &&
        SUCCEEDED(::StringCchPrintfW(shortcut, MAX_PATH, L"%s\\%s", programs, kSenderShortcut)))
    {
        ::DeleteFileW(shortcut);
    }
}

// The program folder: where the setup put the programs, else this program's own folder.
void InstallFolder(const wchar_t* self, wchar_t* folder, DWORD size)
{
    DWORD bytes = size * sizeof(wchar_t);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr, folder,
                       &bytes) == ERROR_SUCCESS &&
        folder[0] != L'\0')
    {
        ::PathRemoveBackslashW(folder);
        return;
    }
    ::StringCchCopyW(folder, size, self);
    ::PathRemoveFileSpecW(folder);
}

// With UAC on, Windows elevates this program before it starts (its manifest asks for it); with UAC
// off, a standard user's run has only that user's rights and could remove nothing of the setup's.
// The setup asks the same: whether the token counts the account among the Administrators.
bool IsAdministrator()
{
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(administrators);
    BOOL member = FALSE;
    return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           ::CheckTokenMembership(nullptr, administrators, &member) && member;
}

bool SilentSwitch()
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    bool silent = false;
    for (int i = 1; arguments != nullptr && i < count; ++i)
    {
        silent = silent || _wcsicmp(arguments[i], L"/S") == 0;
    }
    ::LocalFree(arguments);
    return silent;
}
} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    g_Instance = instance;
    g_Silent = SilentSwitch();
    // Started from inside the program folder (from Explorer there, or by a script that changed
    // into it), the current folder would keep the program folder from being removed.
    wchar_t systemFolder[MAX_PATH] = {};
    if (::GetSystemDirectoryW(systemFolder, MAX_PATH) > 0)
    {
        ::SetCurrentDirectoryW(systemFolder);
    }
    if (!IsAdministrator())
    {
        Say(IDS_UNINSTALL_NEEDS_ADMIN, MB_OK | MB_ICONSTOP);
        return EXIT_NOT_ADMINISTRATOR;
    }
    if (Say(IDS_UNINSTALL_CONFIRM, MB_YESNO | MB_ICONQUESTION) != IDYES)
    {
        return EXIT_CANCELLED;
    }
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t folder[MAX_PATH] = {};
    InstallFolder(self, folder, MAX_PATH);

    // Programs of another session are not reached: their files stay in use, and go at the restart.
    EndRunningPrograms(folder, kEndWait);
    RemoveEntries();
    Outcome outcome;
    for (const wchar_t* program : kProgramFiles)
    {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(::StringCchPrintfW(path, MAX_PATH, L"%s\\%s", folder, program)))
        {
            RemoveFile(path, &outcome);
        }
    }
    for (const wchar_t* staged : kStaged)
    {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(::StringCchPrintfW(path, MAX_PATH, L"%s\\%s", folder, staged)))
        {
            RemoveFile(path, &outcome);
        }
    }

    // This program, running from the folder, moves out of it and goes from the temporary folder at
    // the next restart, as a matter of course; run from elsewhere, it removes the installed one.
    wchar_t installed[MAX_PATH] = {};
    ::StringCchPrintfW(installed, MAX_PATH, L"%s\\%s", folder, kUninstaller);
    if (_wcsicmp(installed, self) != 0)
    {
        RemoveFile(installed, &outcome);
    }
    else if (!MoveAwayUntilRestart(self))
    {
        if (::MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        {
            outcome.atRestart = true;
            outcome.leftInFolder = true;
        }
        else
        {
            outcome.Stays(self, ::GetLastError());
        }
    }
    RemoveFolder(folder, &outcome);
    // The publisher's folder goes when nothing else of the publisher is left in it.
    wchar_t publisher[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, publisher)) &&
        SUCCEEDED(::StringCchCatW(publisher, MAX_PATH, L"\\Tovari")))
    {
        ::RemoveDirectoryW(publisher);
    }
    // Switch.ini and Switch.log stay: they are the user's.

    if (outcome.staysError != ERROR_SUCCESS)
    {
        wchar_t reason[256] = {};
        SystemText(outcome.staysError, reason);
        Say(IDS_UNINSTALL_STAYS, MB_OK | MB_ICONWARNING, outcome.stays, reason);
        return static_cast<int>(outcome.staysError);
    }
    if (outcome.atRestart)
    {
        Say(IDS_UNINSTALL_AT_RESTART, MB_OK | MB_ICONINFORMATION);
        return ERROR_SUCCESS_REBOOT_REQUIRED;
    }
    Say(IDS_UNINSTALL_DONE, MB_OK | MB_ICONINFORMATION);
    return 0;
}
