// How the installer starts the programs: through the desktop shell under Wine's real shell
// objects, never for the system account, nothing at all when a program is missing, and nothing
// when the shell does not answer in time. The probe
// program stands in for the programs and records its working directory and its parent.
#include "installer/UserStart.h"
#include "switch/common/UniqueHandle.h"
#include "tests/installer/HeldShell.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace
{
constexpr DWORD kDeadline = 10000;
constexpr DWORD kNothingStartsWithin = 1000;

struct StartCase
{
    const char* name;
    bool asSystem;
    bool withMissingProgram;
    int result;
};

const StartCase kCases[] = {
    {"User", false, false, START_DONE},
    {"SystemAccount", true, false, START_NONE_AS_SYSTEM},
    {"MissingProgram", false, true, START_FAILED},
};

// The user this test runs as, or the system account as a silent deployment runs the installer.
std::vector<BYTE> Account(bool system)
{
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (system)
    {
        ::CreateWellKnownSid(WinLocalSystemSid, nullptr, sid.data(), &size);
        return sid;
    }
    HANDLE raw = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw);
    UniqueKernelHandle token(raw);
    std::vector<BYTE> user(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
    ::GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
    ::CopySid(SECURITY_MAX_SID_SIZE, sid.data(), reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    return sid;
}

class UserStartTest : public ::testing::TestWithParam<StartCase>
{
};
} // namespace

TEST_P(UserStartTest, StartsThroughTheUsersShellOrNotAtAll)
{
    const StartCase& c = GetParam();
    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"probe.exe", L"Pivra.exe"));
    ASSERT_TRUE(folder.AddProgram(L"probe.exe", L"PanelhopKey.exe"));
    std::vector<std::wstring> paths = {folder.Path() + L"Pivra.exe", folder.Path() + L"PanelhopKey.exe"};
    if (c.withMissingProgram)
    {
        paths.push_back(folder.Path() + L"Switch.exe");
    }
    std::vector<const wchar_t*> programs;
    for (const std::wstring& path : paths)
    {
        programs.push_back(path.c_str());
    }
    std::vector<BYTE> account = Account(c.asSystem);

    EXPECT_EQ(c.result, StartAsShellUser(account.data(), programs.data(), static_cast<int>(programs.size())));

    for (const wchar_t* name : {L"Pivra.exe", L"PanelhopKey.exe"})
    {
        const std::wstring record = folder.Path() + name + L".started";
        if (c.result != START_DONE)
        {
            PumpFor(kNothingStartsWithin);
            EXPECT_FALSE(FileExists(record)) << name;
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return SplitLines(ReadUtf8File(record)).size() >= 3; }, kDeadline))
            << name;
        const std::vector<std::wstring> lines = SplitLines(ReadUtf8File(record));
        // Started from its own folder, and by the shell rather than by its caller, so with the
        // shell's rights and not the elevated installer's.
        std::wstring directory = lines[0];
        if (directory.back() != L'\\')
        {
            directory += L'\\';
        }
        EXPECT_EQ(0, _wcsicmp(folder.Path().c_str(), directory.c_str())) << lines[0];
        EXPECT_NE(std::to_wstring(::GetCurrentProcessId()), lines[2]) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, UserStartTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// A desktop shell that does not answer: the helper the setup runs, and the call in it, give up
// after their wait and start nothing once the shell answers again; then the shell starts them as
// ever. (Under Wine a held Explorer also holds every program that is just starting its window
// system, so the setup itself cannot be shown here; its wait for the helper is bounded as well.)
TEST(HeldShellStart, GivesUpAndStartsNothingLater)
{
    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"probe.exe", L"Pivra.exe"));
    const std::wstring program = folder.Path() + L"Pivra.exe";
    const wchar_t* programs[] = {program.c_str()};
    std::vector<BYTE> account = Account(false);
    {
        installer_test::HeldShell shell;
        ASSERT_TRUE(shell.Held());
        ChildProcess helper;
        ASSERT_TRUE(helper.Start(BinDir() + L"UserStart.exe", L"\"" + program + L"\""));
        EXPECT_EQ(static_cast<DWORD>(START_NO_ANSWER), helper.Wait(3 * kShellAnswerWait));
        EXPECT_EQ(START_NO_ANSWER, StartAsShellUser(account.data(), programs, 1));
    }
    PumpFor(2 * kNothingStartsWithin);
    EXPECT_FALSE(FileExists(program + L".started"));

    EXPECT_EQ(START_DONE, StartAsShellUser(account.data(), programs, 1));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(program + L".started"); }, kDeadline));
}
