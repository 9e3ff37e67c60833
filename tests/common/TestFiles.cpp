/*
 * Gives tests a scratch path in the temp folder, plus whole-file reads and writes through Win32
 * handles. ReadUtf16 builds on ReadBytes, so a file that cannot be opened gives empty text.
 */
#include "tests/common/TestFiles.h"

#include "switch/common/UniqueHandle.h"

namespace testfiles
{
TempFile::TempFile(const wchar_t* name)
{
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    m_Path = std::wstring(dir) + L"panelhop-" + name;
    ::DeleteFileW(m_Path.c_str());
}

TempFile::~TempFile()
{
    ::DeleteFileW(m_Path.c_str());
}

bool Exists(const wchar_t* path)
{
    return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

std::vector<unsigned char> ReadBytes(const wchar_t* path)
{
    std::vector<unsigned char> bytes;
    // Sharing write access lets the read succeed while another handle has the file open for
    // writing.
    UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file)
    {
        return bytes;
    }
    unsigned char buffer[4096];
    DWORD read = 0;
    // At end of file ReadFile succeeds with a count of zero, so the count has to end the loop.
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + read);
    }
    return bytes;
}

void WriteBytes(const wchar_t* path, const std::vector<unsigned char>& bytes)
{
    UniqueFile file(
        ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring ReadUtf16(const wchar_t* path)
{
    const std::vector<unsigned char> bytes = ReadBytes(path);
    // Skips the mark FF FE. The loop takes whole pairs, so FF FE 41 00 42 gives "A" and drops the
    // odd byte.
    size_t start = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    std::wstring text;
    for (size_t i = start; i + 1 < bytes.size(); i += 2)
    {
        text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return text;
}
} // namespace testfiles
