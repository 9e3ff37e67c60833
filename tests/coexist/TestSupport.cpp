/*
 * Helpers that write test input files and read back what the code under test logged. EnableTestLog
 * points the shared CDebugLog at one file per test program. A LogTail then remembers the size of
 * that file when it is created, and its methods read from that offset on, so a test sees just the
 * lines logged since. The log must therefore be enabled before a LogTail is made, and the LogTail
 * made before the code under test runs.
 */
#include "tests/coexist/TestSupport.h"

#include "switch/common/DebugLog.h"
#include "switch/common/UniqueHandle.h"

#include <algorithm>

namespace coexist_test
{
namespace
{
// One log per test program, reused by its next run (the log stays open until the process ends).
std::wstring LogPath()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t name[_MAX_FNAME] = {};
    _wsplitpath_s(self, nullptr, 0, nullptr, 0, name, _MAX_FNAME, nullptr, 0);
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"panelhop-" + name + L".log";
}

// A missing file counts as size 0, so a LogTail made before the first log line starts at the
// beginning.
LONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    {
        return 0;
    }
    // The high part is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
} // namespace

std::wstring TempPath(const std::wstring& name)
{
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    // The process id keeps test programs that run at the same time from sharing a file.
    return std::wstring(dir) + L"panelhop-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + name;
}

bool WriteUtf16File(const std::wstring& path, const std::wstring& text)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        return false;
    }
    // The byte order mark identifies the file as UTF-16.
    std::wstring content = L"\xFEFF" + text;
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(content.size() * sizeof(wchar_t));
    // A short write counts as failure too.
    return ::WriteFile(file.get(), content.data(), bytes, &written, nullptr) && written == bytes;
}

void EnableTestLog()
{
    CDebugLog* log = CDebugLog::GetInstance();
    // Runs before each test of a fixture, but the old log may be deleted only once, before output
    // starts; later calls must leave the lines and offsets alone.
    if (log->GetFileOutput() == 1)
    {
        return;
    }
    ::DeleteFileW(LogPath().c_str());
    log->SetPath(LogPath().c_str());
    log->SetFileOutput(1);
}

LogTail::LogTail() : m_Start(FileSize(LogPath())) {}

std::vector<std::wstring> LogTail::Messages() const
{
    std::vector<std::wstring> messages;
    // Write sharing is needed because the logger still has the file open for writing.
    UniqueFile file(::CreateFileW(LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
    {
        return messages;
    }
    LARGE_INTEGER start = {};
    start.QuadPart = m_Start;
    ::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN);
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    {
        bytes.append(buffer, read);
    }
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    // The mark stands at the very start of the file, so it turns up only when the tail begins at
    // offset 0.
    if (!text.empty() && text[0] == L'\xFEFF')
    {
        text.erase(0, 1);
    }
    size_t begin = 0;
    while (begin < text.size())
    {
        size_t end = text.find(L"\r\n", begin);
        if (end == std::wstring::npos)
        {
            // A last line without a line break is still returned; begin then passes the end of the
            // text and the loop stops.
            end = text.size();
        }
        std::wstring line = text.substr(begin, end - begin);
        // "[yyyy/mm/dd hh:mm:ss]" then the message.
        const size_t close = line.find(L']');
        // Cuts at the first bracket, so a later one inside the message is kept. A line without any
        // is returned whole.
        messages.push_back(close == std::wstring::npos ? line : line.substr(close + 1));
        begin = end + 2;
    }
    return messages;
}

int LogTail::Count(const std::wstring& message) const
{
    const auto messages = Messages();
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

int LogTail::CountPrefix(const std::wstring& prefix) const
{
    // The file is read again on each call, so the count includes lines logged since the previous
    // one.
    const auto messages = Messages();
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const std::wstring& m)
                                          { return m.compare(0, prefix.size(), prefix) == 0; }));
}
} // namespace coexist_test
