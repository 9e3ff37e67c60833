/*
 * Writes lines through CDebugLog to a temporary file, then reads the file back as raw bytes or as
 * UTF-16 text and compares it. ParsePrefix checks the form of each time prefix, and Messages uses
 * it on every line before handing back the rest. The fixture sets the path and switches file
 * output on, so a test can write at once; the tests at the end use logs of their own to check a
 * missing folder, the defaults and the shared instance.
 */
#include "switch/common/DebugLog.h"

#include "switch/common/UniqueHandle.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

using testfiles::TempFile;

namespace
{
constexpr size_t kPrefixLength = 21; // "[2026/12/18 14:27:45]"

// A FILETIME counts units of 100 ns, so dividing by 10,000,000 gives whole seconds and drops the
// milliseconds. Local times are treated alike on both sides of a comparison, so the time zone does
// not matter.
ULONGLONG ToSeconds(const SYSTEMTIME& time)
{
    FILETIME file = {};
    ::SystemTimeToFileTime(&time, &file);
    return ((static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime) / 10000000ULL;
}

// Checks "[YYYY/MM/DD hh:mm:ss]" at the start of a line and returns its time in seconds.
ULONGLONG ParsePrefix(const std::wstring& line)
{
    EXPECT_GE(line.size(), kPrefixLength);
    // The expectation above records a failure but does not leave the function, so this return
    // keeps the indexes below inside the line.
    if (line.size() < kPrefixLength)
    {
        return 0;
    }
    // A 'd' stands for any digit; every other character must be in the line exactly as it is here.
    const std::wstring form = L"[dddd/dd/dd dd:dd:dd]";
    for (size_t i = 0; i < form.size(); ++i)
    {
        if (form[i] == L'd')
        {
            EXPECT_TRUE(std::iswdigit(line[i])) << "position " << i;
        }
        else
        {
            EXPECT_EQ(form[i], line[i]) << "position " << i;
        }
    }
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(std::stoi(line.substr(1, 4)));
    time.wMonth = static_cast<WORD>(std::stoi(line.substr(6, 2)));
    time.wDay = static_cast<WORD>(std::stoi(line.substr(9, 2)));
    time.wHour = static_cast<WORD>(std::stoi(line.substr(12, 2)));
    time.wMinute = static_cast<WORD>(std::stoi(line.substr(15, 2)));
    time.wSecond = static_cast<WORD>(std::stoi(line.substr(18, 2)));
    return ToSeconds(time);
}

// The file's text after its mark, without the time prefix of each CR LF line.
std::vector<std::wstring> Messages(const wchar_t* path)
{
    const std::wstring text = testfiles::ReadUtf16(path);
    std::vector<std::wstring> messages;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(L"\r\n", start);
        // The CR LF stays part of the message, so the tests can check the line end too. A last
        // line without one is taken up to the end of the text.
        end = end == std::wstring::npos ? text.size() : end + 2;
        const std::wstring line = text.substr(start, end - start);
        // Called for its checks; the time is not needed here.
        ParsePrefix(line);
        messages.push_back(line.substr(kPrefixLength));
        start = end;
    }
    return messages;
}

// Members are destroyed in reverse order, so the log object is gone before the file object it
// writes to.
class DebugLogTest : public ::testing::Test
{
protected:
    TempFile m_File{L"debuglog.log"};
    CDebugLog m_Log;

    void SetUp() override
    {
        m_Log.SetPath(m_File.Path());
        m_Log.SetFileOutput(1);
    }
};
} // namespace

TEST_F(DebugLogTest, FirstLineStartsWithMarkAndLocalTimePrefix)
{
    SYSTEMTIME before = {};
    ::GetLocalTime(&before);
    m_Log.Write(L"WM_CREATE");
    SYSTEMTIME after = {};
    ::GetLocalTime(&after);

    const std::vector<unsigned char> bytes = testfiles::ReadBytes(m_File.Path());
    // 2 bytes of mark, then 21 prefix characters and 11 of message (9 letters, CR LF) at 2 bytes
    // each: 66 bytes.
    ASSERT_EQ(2 + (kPrefixLength + 11) * 2, bytes.size());
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xFE, bytes[1]);
    const std::wstring text = testfiles::ReadUtf16(m_File.Path());
    // Starts at the closing bracket, which shows that nothing stands between prefix and message.
    EXPECT_EQ(L"]WM_CREATE\r\n", text.substr(kPrefixLength - 1));
    const ULONGLONG stamp = ParsePrefix(text);
    // The comparison is in whole seconds, with one second of room at the lower end.
    EXPECT_GE(stamp, ToSeconds(before) - 1);
    EXPECT_LE(stamp, ToSeconds(after));
}

TEST_F(DebugLogTest, LaterRunAppendsWithoutSecondMark)
{
    m_Log.Write(L"first run");
    // The first log lets go of the file before the second one opens it, as between two runs. The
    // inner block ends the second log before the bytes are read.
    m_Log.Close();
    {
        CDebugLog second;
        second.SetPath(m_File.Path());
        second.SetFileOutput(1);
        second.Write(L"second run");
    }
    const std::vector<unsigned char> bytes = testfiles::ReadBytes(m_File.Path());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xFE, bytes[1]);
    // A second mark would stand before the second line's '[' and fail the prefix check inside
    // Messages().
    EXPECT_EQ((std::vector<std::wstring>{L"first run\r\n", L"second run\r\n"}), Messages(m_File.Path()));
}

TEST_F(DebugLogTest, NonEmptyFileGetsNoMark)
{
    // The two bytes are one UTF-16LE 'x', so the appended line has to begin at byte 2.
    testfiles::WriteBytes(m_File.Path(), {'x', 0});
    m_Log.Write(L"after");
    const std::vector<unsigned char> bytes = testfiles::ReadBytes(m_File.Path());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ('x', bytes[0]);
    EXPECT_EQ('[', bytes[2]);
}

// A message without a line end gets CR LF. One that already ends in CR LF, LF or CR is written as
// it is.
TEST_F(DebugLogTest, EveryLineEndsOnce)
{
    struct Case
    {
        const wchar_t* message;
        const wchar_t* written;
    };
    const Case cases[] = {
        {L"plain", L"plain\r\n"},
        {L"crlf\r\n", L"crlf\r\n"},
        {L"lf\n", L"lf\n"},
        {L"cr\r", L"cr\r"},
    };
    std::wstring expected;
    for (const Case& c : cases)
    {
        m_Log.Write(c.message);
        expected += c.written;
    }
    // The lines ending in LF or CR alone are not split by the CR LF reader; compare the whole text.
    std::wstring text = testfiles::ReadUtf16(m_File.Path());
    std::wstring stripped;
    for (size_t i = 0; i < text.size();)
    {
        ParsePrefix(text.substr(i));
        i += kPrefixLength;
        const size_t end = text.find_first_of(L"\r\n", i);
        size_t next = end + 1;
        // Takes CR LF as one line end and a lone CR or LF as another. The last message ends in a
        // lone CR, so next can equal the text's size and must be checked before it is used as an
        // index.
        if (text[end] == L'\r' && next < text.size() && text[next] == L'\n')
        {
            ++next;
        }
        stripped += text.substr(i, next - i);
        i = next;
    }
    EXPECT_EQ(expected, stripped);
}

TEST_F(DebugLogTest, ConversionsTakeWideArguments)
{
    // The 64-bit number does not fit in 32 bits, so a shortened argument would show. %s takes a
    // wide string here, and %03x pads 10 to "00a".
    m_Log.Write(L"%d %x %0x %03x %02d %I64d %s", -7, 255, 10, 10, 5, 12345678901234LL, L"テスト");
    EXPECT_EQ((std::vector<std::wstring>{L"-7 ff a 00a 05 12345678901234 テスト\r\n"}),
              Messages(m_File.Path()));
}

TEST_F(DebugLogTest, LongLinesAreCutToTheLineCapacity)
{
    // 256 characters with the terminator: prefix, at most 232 message characters, CR LF.
    const size_t room = CDebugLog::kLineCapacity - 1 - kPrefixLength - 2;
    struct Case
    {
        std::wstring message;
        std::wstring written;
    };
    // With room = 232: 230 characters and CR LF fit exactly and stay as they are. 231 and CR LF
    // make 233, so the LF is cut off, yet the line still ends in one CR LF. 237 are cut to 232 and
    // get a new CR LF.
    const Case cases[] = {
        {std::wstring(300, L'x'), std::wstring(room, L'x') + L"\r\n"},
        {std::wstring(room, L'y'), std::wstring(room, L'y') + L"\r\n"},
        {std::wstring(room - 2, L'z') + L"\r\n", std::wstring(room - 2, L'z') + L"\r\n"},
        // The cut falls between the message's own CR and LF.
        {std::wstring(room - 1, L'w') + L"\r\n", std::wstring(room - 1, L'w') + L"\r\n"},
        {std::wstring(room + 5, L'v') + L"\r\n", std::wstring(room, L'v') + L"\r\n"},
    };
    std::vector<std::wstring> expected;
    for (const Case& c : cases)
    {
        // Passed through "%s", so the format is short and it is the formatted text that gets cut.
        m_Log.Write(L"%s", c.message.c_str());
        expected.push_back(c.written);
    }
    const std::vector<std::wstring> messages = Messages(m_File.Path());
    EXPECT_EQ(expected, messages);
    for (const std::wstring& m : messages)
    {
        // The longest line is 21 + 232 + 2 = 255 characters, which leaves one place for the
        // terminator.
        EXPECT_LE(kPrefixLength + m.size(), static_cast<size_t>(CDebugLog::kLineCapacity - 1));
    }
}

TEST_F(DebugLogTest, FormatLongerThanTheLineIsCutAfterFormatting)
{
    // The 240 letters alone exceed the 232 that fit, so the converted "5tail" falls behind the
    // cut.
    const std::wstring format = std::wstring(240, L'f') + L"%d%s";
    m_Log.Write(format.c_str(), 5, L"tail");
    const size_t room = CDebugLog::kLineCapacity - 1 - kPrefixLength - 2;
    EXPECT_EQ((std::vector<std::wstring>{std::wstring(room, L'f') + L"\r\n"}), Messages(m_File.Path()));
}

// SetUp() has already switched output on once, so this also shows that setting the path and the
// switch does not create the file; that is left to a write.
TEST_F(DebugLogTest, OutputOffCreatesNothing)
{
    m_Log.SetFileOutput(0);
    m_Log.Write(L"dropped %s", L"x");
    EXPECT_FALSE(testfiles::Exists(m_File.Path()));
}

TEST_F(DebugLogTest, LockedFileLosesLinesQuietly)
{
    testfiles::WriteBytes(m_File.Path(), {'o', 0, 'k', 0});
    {
        // Share mode 0 refuses every other open, also one from the same process, until the block
        // ends.
        UniqueFile locked(::CreateFileW(m_File.Path(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(locked);
        m_Log.Write(L"lost");
    }
    // The failed open is final for the run: nothing is written once the lock is gone either.
    m_Log.Write(L"also lost");
    EXPECT_EQ((std::vector<unsigned char>{'o', 0, 'k', 0}), testfiles::ReadBytes(m_File.Path()));
}

// The log does not create the missing folder, and both writes return without harm to the caller.
TEST(DebugLog, MissingFolderLosesLinesQuietly)
{
    TempFile folder(L"no-such-folder");
    const std::wstring path = std::wstring(folder.Path()) + L"\\Switch.log";
    CDebugLog log;
    log.SetPath(path.c_str());
    log.SetFileOutput(1);
    log.Write(L"lost");
    log.Write(L"lost too");
    EXPECT_FALSE(testfiles::Exists(folder.Path()));
}

TEST(DebugLog, DefaultPathIsTheProgramWithExtensionLog)
{
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring expected(module);
    // Only the part after the last dot is exchanged: "C:\t\common.exe" gives "C:\t\common.log".
    expected = expected.substr(0, expected.rfind(L'.')) + L".log";
    CDebugLog log;
    EXPECT_EQ(expected, log.GetPath());
    EXPECT_EQ(0, log.GetFileOutput());
}

TEST(DebugLog, ProcessWideInstanceIsTheStartupPointer)
{
    EXPECT_EQ(CDebugLog::GetInstance(), g_DebugLog);
}
