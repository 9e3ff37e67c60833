// The log as the main command prints it: the note beside the time since the last switch says
// what the number is when Switch had never switched (LastSwitch 0: the seconds since 1970).
#include "tools/demo/SwitchLog.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::TempFolder;
using testing_support::Utf8;
using testing_support::WriteUtf16File;

// The note DigestLog puts beside the one line that holds the marker.
std::wstring NoteBeside(const std::vector<std::wstring>& digest, const std::wstring& marker)
{
    for (const std::wstring& line : digest)
    {
        if (line.find(marker) != std::wstring::npos)
        {
            const size_t gap = line.find(L"  ", line.find(marker));
            return gap == std::wstring::npos ? L"" : line.substr(line.find_first_not_of(L' ', gap));
        }
    }
    ADD_FAILURE() << "no line with " << Utf8(marker);
    return L"";
}

TEST(SwitchLogDigest, SaysWhatTheTimeSinceTheLastSwitchIs)
{
    TempFolder folder;
    const std::wstring path = folder.Path() + L"Switch.log";
    ASSERT_TRUE(WriteUtf16File(path, L"[2027/01/03 00:14:51]----アプリケーション開始----\r\n"
                                     L"[2027/01/03 00:14:51]前回の切り換えからの経過時間:1798935291秒\r\n"
                                     L"[2027/01/03 00:14:56]----アプリケーション終了----\r\n"));
    const SwitchLog log = ReadSwitchLog(path);
    ASSERT_EQ(3u, log.lines.size());

    struct Case
    {
        long long lastSwitch;
        const wchar_t* note;
    };
    const Case kCases[] = {
        {0, L"never switched (LastSwitch is 0): the seconds since 1970"},
        {1798935000, L"seconds since the last switch"},
    };
    for (const Case& c : kCases)
    {
        const std::vector<std::wstring> digest = DigestLog(log, c.lastSwitch);
        EXPECT_EQ(Utf8(c.note), Utf8(NoteBeside(digest, L"経過時間:1798935291秒")))
            << "LastSwitch " << c.lastSwitch;
        EXPECT_EQ(L"Switch starts", NoteBeside(digest, L"開始----"));
    }
}
} // namespace
