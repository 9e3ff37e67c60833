// The forbidden-window list against real top-level windows of this test.
#include "switch/coexist/ForbiddenWindow.h"

#include "switch/common/IniCtrl.h"
#include "tests/coexist/TestSupport.h"

#include <gtest/gtest.h>
#include <strsafe.h>

#include <set>
#include <string>
#include <vector>

using coexist_test::LogTail;

namespace
{
struct WindowSpec
{
    std::wstring className;
    std::wstring title;
};

// One ini file, the windows to open and the result to expect: 0 when a listed window is found, 1
// when none is. With writeFile false the file does not exist at all, which differs from a file
// without the sections.
struct ForbiddenCase
{
    const char* name;
    bool writeFile;
    std::wstring ini;
    std::vector<WindowSpec> windows;
    int expected;
    std::wstring logLine; // the "Class=... Window=..." message, or empty when none is expected
};

// The running digits make it visible in a failure message where a text was cut.
std::wstring Digits(int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
    {
        text += static_cast<wchar_t>(L'0' + i % 10);
    }
    return text;
}

// Writes the keys without a gap, because a missing key ends the list. Keys 0 to 98 become
// "00=PhFwAbsent00" to "98=PhFwAbsent98", values that none of the test's windows use. The matching
// line goes last and so still belongs to the [ClassName] section.
std::wstring ClassList(int firstKey, int lastKey, const std::wstring& matching)
{
    std::wstring ini = L"[ClassName]\r\n";
    for (int key = firstKey; key <= lastKey; ++key)
    {
        wchar_t text[8] = {};
        ::StringCchPrintfW(text, 8, L"%02d", key);
        ini += std::wstring(text) + L"=PhFwAbsent" + text + L"\r\n";
    }
    return ini + matching;
}

// The prefix has 8 characters and the digits 251. The value made from it below is 9 longer, so it
// can match the title only when it is cut at exactly 259.
const std::wstring kLongTitle = L"Fw long " + Digits(251); // 259 characters
const std::wstring kLongValue = kLongTitle + L"-cut away"; // longer than the buffer
constexpr size_t kShortLine = 200;                         // messages this short fit in one log line
const std::wstring kJapaneseTitle = L"プロジェクター接続ユーティリティ";

std::vector<ForbiddenCase> Cases()
{
    // The search covers real top-level windows, so these names must be ones that other programs
    // are unlikely to use.
    const WindowSpec a{L"PhFwA", L"Fw A"};
    const WindowSpec b{L"PhFwB", L"Fw B"};
    // A key may stand in one section or in both. In PairsAreByKey, 00 has just a class and 01 just
    // a title, so 01 matches by title alone. In BothNeedTheSameWindow, key 00 finds its class on
    // one window and its title on the other, which is no match.
    return {
        {"MissingFile", false, L"", {a}, 1, L""},
        {"NoSections", true, L"[Option]\r\nDebugPrint=1\r\n", {a}, 1, L""},
        {"GapEndsTheList", true, L"[ClassName]\r\n00=PhFwAbsent\r\n02=PhFwA\r\n", {a}, 1, L""},
        {"ClassOnlyMatchesAnyTitle",
         true,
         L"[ClassName]\r\n00=PhFwA\r\n[WindowName]\r\n00=\r\n",
         {{L"PhFwA", L"whatever it says"}},
         0,
         L"Class=PhFwA Window="},
        {"TitleOnlyMatchesAnyClass", true, L"[WindowName]\r\n00=Fw B\r\n", {b}, 0, L"Class= Window=Fw B"},
        {"BothNeedTheSameWindow",
         true,
         L"[ClassName]\r\n00=PhFwA\r\n[WindowName]\r\n00=Fw B\r\n",
         {a, b},
         1,
         L""},
        {"BothMatchOneWindow",
         true,
         L"[ClassName]\r\n00=PhFwA\r\n[WindowName]\r\n00=Fw A\r\n",
         {a, b},
         0,
         L"Class=PhFwA Window=Fw A"},
        {"PairsAreByKey",
         true,
         L"[ClassName]\r\n00=PhFwAbsent\r\n[WindowName]\r\n01=Fw A\r\n",
         {a},
         0,
         L"Class= Window=Fw A"},
        {"AllHundredKeysAreTested", true, ClassList(0, 98, L"99=PhFwA\r\n"), {a}, 0, L"Class=PhFwA Window="},
        {"NoKeyBeyond99", true, ClassList(0, 99, L"100=PhFwA\r\n"), {a}, 1, L""},
        {"SingleDigitKeyIsNotFound", true, L"[ClassName]\r\n0=PhFwA\r\n", {a}, 1, L""},
        {"LongValueIsCut",
         true,
         L"[WindowName]\r\n00=" + kLongValue + L"\r\n",
         {{L"PhFwA", kLongTitle}},
         0,
         L"Class= Window=" + kLongTitle},
        {"JapaneseTitle",
         true,
         L"[WindowName]\r\n00=" + kJapaneseTitle + L"\r\n",
         {{L"PhFwB", kJapaneseTitle}},
         0,
         L"Class= Window=" + kJapaneseTitle},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ForbiddenCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gives a test its own ini path and keeps track of the windows and classes it creates, so that
// TearDown can remove them before the next case searches.
class ForbiddenWindow : public ::testing::TestWithParam<ForbiddenCase>
{
protected:
    void SetUp() override
    {
        coexist_test::EnableTestLog();
        m_Ini = coexist_test::TempPath(L"forbidden.ini");
        ::DeleteFileW(m_Ini.c_str());
        // IniCtrl is a shared instance, so the path set here stays in force after the test and is
        // set again for the next one.
        IniCtrl::GetInstance()->SetPath(m_Ini.c_str());
    }

    void TearDown() override
    {
        // Windows go first, because a class cannot be unregistered while a window of it still
        // exists.
        for (HWND window : m_Windows)
        {
            ::DestroyWindow(window);
        }
        for (const std::wstring& name : m_Classes)
        {
            ::UnregisterClassW(name.c_str(), ::GetModuleHandleW(nullptr));
        }
        ::DeleteFileW(m_Ini.c_str());
    }

    bool Open(const WindowSpec& wanted)
    {
        // Two windows may share a class, and registering the same name twice fails, so
        // registration runs just for a name that is new to the set.
        if (m_Classes.insert(wanted.className).second)
        {
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = ::DefWindowProcW;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.lpszClassName = m_Classes.find(wanted.className)->c_str();
            if (::RegisterClassW(&windowClass) == 0)
            {
                return false;
            }
        }
        // No parent makes this a top-level window, and without WS_VISIBLE it stays hidden.
        HWND window = ::CreateWindowExW(0, wanted.className.c_str(), wanted.title.c_str(), WS_OVERLAPPED, 0,
                                        0, 100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr)
        {
            return false;
        }
        m_Windows.push_back(window);
        return true;
    }

    std::wstring m_Ini;
    std::set<std::wstring> m_Classes;
    std::vector<HWND> m_Windows;
};

TEST_P(ForbiddenWindow, FindsListedWindows)
{
    const ForbiddenCase& c = GetParam();
    if (c.writeFile)
    {
        ASSERT_TRUE(coexist_test::WriteUtf16File(m_Ini, c.ini));
    }
    for (const WindowSpec& wanted : c.windows)
    {
        ASSERT_TRUE(Open(wanted));
        wchar_t title[300] = {};
        ::GetWindowTextW(m_Windows.back(), title, 300);
        // Confirms that the window holds the whole title, up to 259 characters, before the search
        // relies on it.
        ASSERT_EQ(wanted.title, title);
    }

    // Must be created before the call under test, because it returns only what is logged after
    // this point.
    LogTail log;
    EXPECT_EQ(c.expected, CheckForbiddenWindow());
    if (c.logLine.empty())
    {
        EXPECT_EQ(0, log.CountPrefix(L"Class="));
    }
    else
    {
        const auto messages = log.Messages();
        ASSERT_EQ(1u, messages.size());
        // LongValueIsCut expects 14 + 259 = 273 characters and takes the other branch; the
        // remaining cases that expect a message are short enough to compare in full.
        if (c.logLine.size() < kShortLine)
        {
            EXPECT_EQ(c.logLine, messages[0]);
        }
        else
        {
            // The log cuts a long line; what it keeps is the start of the text.
            EXPECT_GE(messages[0].size(), kShortLine);
            EXPECT_EQ(c.logLine.substr(0, messages[0].size()), messages[0]);
        }
    }
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ForbiddenWindow, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ForbiddenCase>& info) { return info.param.name; });

} // namespace
