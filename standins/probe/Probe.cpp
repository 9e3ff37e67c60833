// A program that only records how it was started: copied under the name of the program a test
// expects to be launched (Switch.exe, Qorrin.exe, Pivra.exe). It appends its working directory,
// its own path and the id of the process that started it to "<own path>.started" and ends.
#include <windows.h>
#include <strsafe.h>
#include <tlhelp32.h>

namespace
{
DWORD ParentId()
{
    DWORD parent = 0;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    {
        if (entry.th32ProcessID == ::GetCurrentProcessId())
        {
            parent = entry.th32ParentProcessID;
        }
    }
    ::CloseHandle(snapshot);
    return parent;
}
} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    wchar_t self[MAX_PATH] = {};
    wchar_t directory[MAX_PATH] = {};
    wchar_t record[MAX_PATH + 16] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::GetCurrentDirectoryW(MAX_PATH, directory);
    ::StringCchPrintfW(record, MAX_PATH + 16, L"%s.started", self);

    wchar_t line[2 * MAX_PATH + 24] = {};
    ::StringCchPrintfW(line, 2 * MAX_PATH + 24, L"%s\n%s\n%lu\n", directory, self, ParentId());
    char utf8[6 * MAX_PATH + 72] = {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof(utf8), nullptr, nullptr);
    HANDLE file = ::CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && length > 1)
    {
        DWORD written = 0;
        ::WriteFile(file, utf8, static_cast<DWORD>(length - 1), &written, nullptr);
        ::CloseHandle(file);
    }
    return 0;
}
