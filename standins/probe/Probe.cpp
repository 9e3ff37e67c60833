// A program that only records how it was started: copied under the name of the program a test
// expects to be launched (Switch.exe, Qorrin.exe, Pivra.exe). It appends its working directory
// and its own path to "<own path>.started" and ends.
#include <windows.h>
#include <strsafe.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    wchar_t self[MAX_PATH] = {};
    wchar_t directory[MAX_PATH] = {};
    wchar_t record[MAX_PATH + 16] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::GetCurrentDirectoryW(MAX_PATH, directory);
    ::StringCchPrintfW(record, MAX_PATH + 16, L"%s.started", self);

    wchar_t line[2 * MAX_PATH + 8] = {};
    ::StringCchPrintfW(line, 2 * MAX_PATH + 8, L"%s\n%s\n", directory, self);
    char utf8[4 * MAX_PATH + 16] = {};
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
