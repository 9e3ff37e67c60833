#include "switch/common/DebugLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::wstring TempPath(const wchar_t* name)
{
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

std::vector<unsigned char> ReadBytes(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return bytes;
    }
    unsigned char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + read);
    }
    ::CloseHandle(file);
    return bytes;
}
} // namespace

TEST(DebugLog, FirstLineGetsMarkAndOneLineEnd)
{
    const std::wstring path = TempPath(L"panelhop-smoke.log");
    ::DeleteFileW(path.c_str());
    {
        CDebugLog log;
        log.SetPath(path.c_str());
        log.SetFileOutput(1);
        log.Write(L"WM_CREATE");
        log.Write(L"count:%d %s\r\n", 5, L"x");
    }
    const auto bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xFE, bytes[1]);
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    EXPECT_EQ(L'[', text[0]);
    EXPECT_NE(std::wstring::npos, text.find(L"]WM_CREATE\r\n["));
    EXPECT_NE(std::wstring::npos, text.find(L"]count:5 x\r\n"));
    EXPECT_EQ(text.size(), text.find(L"]count:5 x\r\n") + 12);
    ::DeleteFileW(path.c_str());
}
