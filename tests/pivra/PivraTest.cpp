// Pivra under Wine: the real relay, a window of the test standing in for its target, and the probe
// program standing in for the programs it starts.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// The two messages the relay acts on. OtherAppMessagesGoToTheDefaultProcedure sends it the values
// right next to both and expects no push and no start, so a change here must be followed in that
// list.
constexpr UINT MESSAGE_RELAY_SWITCH = WM_APP + 0x13E;
constexpr UINT MESSAGE_RELAY_WIRELESS = WM_APP + 0x141;
constexpr UINT MESSAGE_PUSH_BUTTON = WM_APP + 1;
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper";
// Upper bound for every wait below, so a relay that hangs or never starts fails the test instead
// of blocking it.
constexpr DWORD kDeadline = 10000;

// A top-level window with a given class and title that counts the pushes it receives.
class TargetWindow
{
public:
    TargetWindow(const wchar_t* windowClass, const wchar_t* title)
    {
        // The class is never unregistered. When a later test uses the same name, registering it
        // again fails and the class already there, with the same procedure and instance, serves
        // the new window.
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = windowClass;
        ::RegisterClassW(&wc);
        // Without WS_VISIBLE the window stays hidden, but it can still be found by class and
        // title. Messages that arrive during creation come before the user data is set, so Proc
        // sees a null self and passes them on.
        m_Window = ::CreateWindowExW(0, windowClass, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     wc.hInstance, nullptr);
        ::SetWindowLongPtrW(m_Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~TargetWindow() { ::DestroyWindow(m_Window); }
    int Pushes() const { return m_Pushes; }
    int Others() const { return m_Others; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<TargetWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // A push counts only with both parameters zero; any other message from WM_APP up lands in
        // m_Others, so a push carrying 7 and 9 would show there.
        if (self != nullptr && message >= WM_APP)
        {
            (message == MESSAGE_PUSH_BUTTON && wParam == 0 && lParam == 0 ? self->m_Pushes
                                                                          : self->m_Others)++;
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    HWND m_Window = nullptr;
    // Proc runs on the thread that created the window, so the counts need no lock but move only
    // while the test handles its messages.
    int m_Pushes = 0;
    int m_Others = 0;
};

struct RelayCase
{
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    UINT message;
    const wchar_t* targetClass;
    const wchar_t* targetTitle;
    // Both the name given to the copied probe and the stem of its start record, such as
    // Switch.exe.started.
    const wchar_t* program;
};

const RelayCase kCases[] = {
    {"Switch", MESSAGE_RELAY_SWITCH, L"Tovari Panelhop Module", L"Tovari Panelhop Module", L"Switch.exe"},
    {"Qorrin", MESSAGE_RELAY_WIRELESS, L"Tovari Wireless Display Connect Disconnect Controller",
     L"Tovari Wireless Display Connect Disconnect Module", L"Qorrin.exe"},
};

class PivraTest : public ::testing::TestWithParam<RelayCase>
{
protected:
    // A failed ASSERT leaves only this function, not the test that called it; m_RelayWindow may
    // then still be null, which TearDown allows for.
    void StartRelay(bool withProgram)
    {
        ASSERT_TRUE(m_Folder.AddProgram(L"Pivra.exe", L"Pivra.exe"));
        if (withProgram)
        {
            ASSERT_TRUE(m_Folder.AddProgram(L"probe.exe", GetParam().program));
        }
        ASSERT_TRUE(m_Relay.Start(m_Folder.Path() + L"Pivra.exe"));
        m_RelayWindow = WaitForWindow(kRelayName, kRelayName, kDeadline);
        ASSERT_NE(nullptr, m_RelayWindow);
    }
    // Sent rather than posted, so the relay has finished with it when the call returns.
    void Relay(UINT message)
    {
        // Starts at 1 so that the 0 checked below must have come from the relay's answer.
        DWORD_PTR result = 1;
        ASSERT_NE(0, ::SendMessageTimeoutW(m_RelayWindow, message, 0, 0, SMTO_NORMAL, kDeadline, &result));
        EXPECT_EQ(0u, result);
    }
    std::wstring StartRecord() const { return m_Folder.Path() + GetParam().program + L".started"; }

    void TearDown() override
    {
        if (m_RelayWindow != nullptr)
        {
            ::PostMessageW(m_RelayWindow, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(0u, m_Relay.Wait(kDeadline));
    }

    // Declared before m_Relay and therefore destroyed after it, since the relay runs from this
    // folder.
    TempFolder m_Folder;
    ChildProcess m_Relay;
    HWND m_RelayWindow = nullptr;
};
} // namespace

TEST_P(PivraTest, PushesTheRunningTargetAndStartsNothing)
{
    // The target has to exist before the first message, or the relay would take the path that
    // starts the program.
    TargetWindow target(GetParam().targetClass, GetParam().targetTitle);
    StartRelay(true);
    // Posting returns at once, so the count is awaited.
    ASSERT_NE(0, ::PostMessageW(m_RelayWindow, GetParam().message, 7, 9)); // parameters are ignored
    EXPECT_TRUE(WaitUntil([&] { return target.Pushes() == 1; }, kDeadline));
    Relay(GetParam().message);
    EXPECT_TRUE(WaitUntil([&] { return target.Pushes() == 2; }, kDeadline));
    EXPECT_EQ(0, target.Others());
    EXPECT_FALSE(FileExists(StartRecord()));
}

TEST_P(PivraTest, StartsTheProgramFromItsOwnFolderWhenTheTargetIsMissing)
{
    // No TargetWindow is made here, which is what sends the relay to the program file.
    StartRelay(true);
    Relay(GetParam().message);
    ASSERT_TRUE(WaitUntil([&] { return FileExists(StartRecord()); }, kDeadline));
    // The record can exist before it is fully written; waiting for two lines also keeps the
    // indexing of lines[0] and lines[1] within bounds.
    ASSERT_TRUE(WaitUntil([&] { return SplitLines(ReadUtf8File(StartRecord())).size() >= 2; }, kDeadline));
    const auto lines = SplitLines(ReadUtf8File(StartRecord()));
    const std::wstring folder = m_Folder.Path();
    // The working directory is the relay's folder (the system may drop the trailing backslash).
    EXPECT_EQ(0, _wcsicmp(folder.substr(0, folder.size() - 1).c_str(),
                          lines[0].back() == L'\\' ? lines[0].substr(0, lines[0].size() - 1).c_str()
                                                   : lines[0].c_str()));
    EXPECT_NE(std::wstring::npos, lines[1].find(GetParam().program));
}

TEST_P(PivraTest, DoesNothingWhenTheProgramFileIsMissing)
{
    StartRelay(false);
    Relay(GetParam().message);
    // Relay returned only after the message was handled, so the relay has outlived the failed
    // start.
    EXPECT_TRUE(m_Relay.Running());
    EXPECT_FALSE(FileExists(StartRecord()));
}

INSTANTIATE_TEST_SUITE_P(Targets, PivraTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RelayCase>& info) { return info.param.name; });

TEST(PivraRelay, OtherAppMessagesGoToTheDefaultProcedure)
{
    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"Pivra.exe", L"Pivra.exe"));
    // Both programs and a target are in place, so a message wrongly acted on would leave a start
    // record or a push.
    ASSERT_TRUE(folder.AddProgram(L"probe.exe", L"Switch.exe"));
    ASSERT_TRUE(folder.AddProgram(L"probe.exe", L"Qorrin.exe"));
    TargetWindow target(L"Tovari Panelhop Module", L"Tovari Panelhop Module");
    ChildProcess relay;
    ASSERT_TRUE(relay.Start(folder.Path() + L"Pivra.exe"));
    HWND window = WaitForWindow(kRelayName, kRelayName, kDeadline);
    ASSERT_NE(nullptr, window);
    for (UINT message : {WM_APP, WM_APP + 1, WM_APP + 0x13D, WM_APP + 0x13F, WM_APP + 0x140, WM_APP + 0x142})
    {
        DWORD_PTR result = 1;
        EXPECT_NE(0, ::SendMessageTimeoutW(window, message, 0, 0, SMTO_NORMAL, kDeadline, &result));
        EXPECT_EQ(0u, result) << message;
    }
    // A stray push might be posted, and would be counted only once this thread dispatches it;
    // reading zero without pumping would prove nothing.
    PumpFor(200);
    EXPECT_EQ(0, target.Pushes());
    EXPECT_FALSE(FileExists(folder.Path() + L"Switch.exe.started"));
    EXPECT_FALSE(FileExists(folder.Path() + L"Qorrin.exe.started"));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, relay.Wait(kDeadline));
}

TEST(PivraRelay, SecondRelayEndsWithZeroAndLeavesTheFirstAlone)
{
    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"Pivra.exe", L"Pivra.exe"));
    ChildProcess first;
    ASSERT_TRUE(first.Start(folder.Path() + L"Pivra.exe"));
    HWND window = WaitForWindow(kRelayName, kRelayName, kDeadline);
    ASSERT_NE(nullptr, window);

    ChildProcess second;
    ASSERT_TRUE(second.Start(folder.Path() + L"Pivra.exe"));
    EXPECT_EQ(0u, second.Wait(kDeadline));
    EXPECT_TRUE(first.Running());
    // The same handle as before shows that the first relay's window was neither replaced nor
    // closed.
    EXPECT_EQ(window, ::FindWindowW(kRelayName, kRelayName));

    // The window is hidden, disabled and never activates.
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_FALSE(::IsWindowEnabled(window));
    // The mask drops other style bits, so the check demands these four and tolerates extras.
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_EQ(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
              exStyle & (WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, first.Wait(kDeadline));
}
