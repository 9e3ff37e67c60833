#include "switch/display/VendorLibrary.h"

#include <strsafe.h>

#include <cwchar>

namespace
{
// folder + '\' + fileName into path; false when the folder is unknown or the path does not fit.
bool JoinPath(wchar_t (&path)[MAX_PATH], const wchar_t* folder, const wchar_t* fileName)
{
    return folder[0] != L'\0' && SUCCEEDED(::StringCchPrintfW(path, MAX_PATH, L"%s\\%s", folder, fileName));
}

// The program's folder, without its trailing backslash; empty when it cannot be read in full.
void ProgramFolder(wchar_t (&folder)[MAX_PATH])
{
    const DWORD length = ::GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
    {
        folder[0] = L'\0';
        return;
    }
    wchar_t* slash = wcsrchr(folder, L'\\');
    *(slash != nullptr ? slash : folder) = L'\0';
}

void SystemFolder(wchar_t (&folder)[MAX_PATH])
{
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
    {
        folder[0] = L'\0';
    }
}
} // namespace

UniqueModule LoadVendorLibrary(const wchar_t* fileName)
{
    wchar_t folders[2][MAX_PATH] = {};
    ProgramFolder(folders[0]);
    SystemFolder(folders[1]);
    for (const auto& folder : folders)
    {
        wchar_t path[MAX_PATH] = {};
        if (!JoinPath(path, folder, fileName))
        {
            continue;
        }
        // With a full path, the libraries this one needs are looked for beside it first.
        if (HMODULE library = ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
        {
            return UniqueModule(library);
        }
    }
    return UniqueModule();
}
