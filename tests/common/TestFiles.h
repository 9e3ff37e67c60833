// Temporary files for the log and settings tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testfiles
{
// A path below %TEMP% that does not exist at construction and is removed at the end of the scope.
class TempFile
{
public:
    explicit TempFile(const wchar_t* name);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const wchar_t* Path() const { return m_Path.c_str(); }

private:
    std::wstring m_Path;
};

bool Exists(const wchar_t* path);
// Every byte of the file; empty when it cannot be read.
std::vector<unsigned char> ReadBytes(const wchar_t* path);
void WriteBytes(const wchar_t* path, const std::vector<unsigned char>& bytes);
// The file as UTF-16LE text, its byte-order mark left out.
std::wstring ReadUtf16(const wchar_t* path);
} // namespace testfiles
