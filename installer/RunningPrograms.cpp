#include "installer/RunningPrograms.h"

#include "switch/common/UniqueHandle.h"

#include <shlwapi.h>
#include <strsafe.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace
{
// The programs' own windows: the overlay, the relay and the sender.
constexpr const wchar_t* kProgramWindows[] = {L"Tovari Panelhop Module", L"Tovari Panelhopper",
                                              L"Tovari Panelhop Hotkey"};
// Dialogs and message boxes: the sound hint, the information dialog, Panelhop Key's boxes. OK is
// the way out of each.
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr DWORD kAskAgain = 100; // ms

// `folder`\`file`, the folder in its long form as Windows names a running program's image.
bool ProgramPath(const wchar_t* folder, const wchar_t* file, wchar_t (&path)[MAX_PATH])
{
    wchar_t full[MAX_PATH] = {};
    const DWORD length = ::GetFullPathNameW(folder, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
    {
        return false;
    }
    wchar_t longForm[MAX_PATH] = {};
    const DWORD longLength = ::GetLongPathNameW(full, longForm, MAX_PATH);
    const wchar_t* base = longLength > 0 && longLength < MAX_PATH ? longForm : full;
    return SUCCEEDED(::StringCchCopyW(path, MAX_PATH, base)) && ::PathAppendW(path, file);
}

// The processes whose image is one of the program files of the folder, in any session.
std::vector<DWORD> RunningFrom(const wchar_t* folder)
{
    std::vector<DWORD> found;
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
    {
        return found;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry))
    {
        for (const wchar_t* file : kProgramFiles)
        {
            wchar_t program[MAX_PATH] = {};
            if (_wcsicmp(entry.szExeFile, file) != 0 || !ProgramPath(folder, file, program))
            {
                continue;
            }
            UniqueKernelHandle process(
                ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
            wchar_t image[MAX_PATH] = {};
            DWORD size = MAX_PATH;
            if (process && ::QueryFullProcessImageNameW(process.get(), 0, image, &size) &&
                _wcsicmp(image, program) == 0)
            {
                found.push_back(entry.th32ProcessID);
            }
        }
    }
    return found;
}

BOOL CALLBACK AskWindowToEnd(HWND window, LPARAM context)
{
    const auto& programs = *reinterpret_cast<const std::vector<DWORD>*>(context);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (std::find(programs.begin(), programs.end(), processId) == programs.end())
    {
        return TRUE;
    }
    wchar_t windowClass[64] = {};
    ::GetClassNameW(window, windowClass, 64);
    if (wcscmp(windowClass, kDialogClass) == 0)
    {
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(window, IDOK)));
        return TRUE;
    }
    for (const wchar_t* programWindow : kProgramWindows)
    {
        if (wcscmp(windowClass, programWindow) == 0)
        {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    return TRUE;
}

// Windows keeps the file of a running program from being written.
bool InUse(const wchar_t* path)
{
    UniqueFile file(::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    const DWORD error = ::GetLastError();
    return !file && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool ProgramsFree(const wchar_t* folder)
{
    for (const wchar_t* file : kProgramFiles)
    {
        wchar_t path[MAX_PATH] = {};
        if (ProgramPath(folder, file, path) && InUse(path))
        {
            return false;
        }
    }
    return true;
}
} // namespace

int EndRunningPrograms(const wchar_t* folder, DWORD waitMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + waitMs;
    for (;;)
    {
        // Only this session's windows are listed: another session's programs cannot be asked.
        std::vector<DWORD> running = RunningFrom(folder);
        if (!running.empty())
        {
            ::EnumWindows(AskWindowToEnd, reinterpret_cast<LPARAM>(&running));
        }
        if (ProgramsFree(folder))
        {
            return 1;
        }
        if (::GetTickCount64() >= deadline)
        {
            return 0;
        }
        ::Sleep(kAskAgain);
    }
}
