// Panelhop Key under Wine: the key text, the real hot key through the real relay, and a taken key.
#include "hotkey/HotKeyText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper";
constexpr wchar_t kSenderName[] = L"Tovari Panelhop Hotkey";
constexpr DWORD kDeadline = 10000;

struct ParseCase
{
    const wchar_t* text;
    int ok;
    UINT modifiers;
    UINT key;
};

const ParseCase kParseCases[] = {
    {L"Ctrl+Alt+F3", 1, MOD_CONTROL | MOD_ALT, VK_F3},
    {L"ctrl + shift + d", 1, MOD_CONTROL | MOD_SHIFT, 'D'},
    {L"Win+Alt+0", 1, MOD_WIN | MOD_ALT, '0'},
    {L"Control+Windows+F24", 1, MOD_CONTROL | MOD_WIN, VK_F24},
    {L"Alt+PageDown", 1, MOD_ALT, VK_NEXT},
    {L"F3", 0, 0, 0},       // no modifier: would take the key from every program
    {L"Ctrl+Alt", 0, 0, 0}, // no key
    {L"Ctrl+A+B", 0, 0, 0}, // two keys
    {L"Ctrl+F25", 0, 0, 0},
    {L"Ctrl+F0", 0, 0, 0},
    {L"Ctrl+Hyper+F3", 0, 0, 0},
    {L"", 0, 0, 0},
    {L"Ctrl+Alt+F3+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt", 0, 0, 0},
};

class TargetWindow
{
public:
    TargetWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Tovari Panelhop Module";
        ::RegisterClassW(&wc);
        m_Window = ::CreateWindowExW(0, wc.lpszClassName, wc.lpszClassName, WS_POPUP, 0, 0, 0, 0, nullptr,
                                     nullptr, wc.hInstance, nullptr);
        s_Pushes = 0;
    }
    ~TargetWindow() { ::DestroyWindow(m_Window); }
    static int Pushes() { return s_Pushes; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_APP + 1)
        {
            ++s_Pushes;
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    static int s_Pushes;
    HWND m_Window = nullptr;
};
int TargetWindow::s_Pushes = 0;

void PressKeys(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (WORD key : keys)
    {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto it = keys.end(); it != keys.begin();)
    {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *--it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::wstring SettingsPath()
{
    return L"C:\\users\\Public\\Documents\\Tovari\\Pivra\\Switch.ini";
}

// Keeps the settings file a test replaces, and puts it back afterwards.
class SettingsFile
{
public:
    explicit SettingsFile(const std::wstring& text)
    {
        ::CreateDirectoryW(L"C:\\users\\Public\\Documents\\Tovari", nullptr);
        ::CreateDirectoryW(L"C:\\users\\Public\\Documents\\Tovari\\Pivra", nullptr);
        m_Had = FileExists(SettingsPath());
        m_Old = ReadFileBytes(SettingsPath());
        WriteUtf16File(SettingsPath(), text);
    }
    ~SettingsFile()
    {
        if (!m_Had)
        {
            ::DeleteFileW(SettingsPath().c_str());
            return;
        }
        HANDLE file =
            ::CreateFileW(SettingsPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, m_Old.data(), static_cast<DWORD>(m_Old.size()), &written, nullptr);
        ::CloseHandle(file);
    }

private:
    bool m_Had = false;
    std::string m_Old;
};

HWND FindDialogOf(DWORD processId)
{
    struct Search
    {
        DWORD processId;
        HWND found;
    } search = {processId, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL
        {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t cls[32] = {};
            ::GetClassNameW(window, cls, 32);
            if (owner == s->processId && wcscmp(cls, L"#32770") == 0)
            {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
// All texts of a dialog's controls, one after the other.
std::wstring ChildTexts(HWND dialog)
{
    std::wstring texts;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM param) -> BOOL
        {
            wchar_t text[1024] = {};
            ::GetWindowTextW(child, text, 1024);
            *reinterpret_cast<std::wstring*>(param) += text;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}
} // namespace

TEST(HotKeyText, ParsesWhatUsersWrite)
{
    for (const ParseCase& c : kParseCases)
    {
        HotKey key = {77, 77};
        EXPECT_EQ(c.ok, ParseHotKey(c.text, &key)) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(c.modifiers, key.modifiers) << c.text;
            EXPECT_EQ(c.key, key.virtualKey) << c.text;
        }
        else
        {
            EXPECT_EQ(77u, key.modifiers) << c.text; // untouched on failure
        }
    }
    HotKey key = {};
    EXPECT_EQ(1, ParseHotKey(kDefaultHotKey, &key));
}

// The real chain: key press -> Panelhop Key -> Pivra (started on demand) -> the Switch window.
TEST(HotKeySender, KeyPressReachesSwitchThroughTheRelay)
{
    SettingsFile settings(L"[Hotkey]\r\nKey=Ctrl+Alt+F9\r\n");
    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"PanelhopKey.exe", L"PanelhopKey.exe"));
    ASSERT_TRUE(folder.AddProgram(L"Pivra.exe", L"Pivra.exe"));
    TargetWindow target;
    ChildProcess sender;
    ASSERT_TRUE(sender.Start(folder.Path() + L"PanelhopKey.exe"));
    HWND senderWindow = WaitForWindow(kSenderName, kSenderName, kDeadline);
    ASSERT_NE(nullptr, senderWindow);
    ASSERT_EQ(nullptr, ::FindWindowW(kRelayName, kRelayName));

    PressKeys({VK_CONTROL, VK_MENU, VK_F9});
    ASSERT_TRUE(WaitUntil([] { return TargetWindow::Pushes() == 1; }, kDeadline)) << "first press";
    HWND relay = ::FindWindowW(kRelayName, kRelayName);
    ASSERT_NE(nullptr, relay) << "the sender started Pivra";

    PressKeys({VK_CONTROL, VK_MENU, VK_F9});
    EXPECT_TRUE(WaitUntil([] { return TargetWindow::Pushes() == 2; }, kDeadline)) << "second press";
    PressKeys({VK_CONTROL, VK_F9}); // another combination is not ours
    PumpFor(300);
    EXPECT_EQ(2, TargetWindow::Pushes());

    // A second sender ends at once; the first keeps the key.
    ChildProcess second;
    ASSERT_TRUE(second.Start(folder.Path() + L"PanelhopKey.exe"));
    EXPECT_EQ(0u, second.Wait(kDeadline));

    ::PostMessageW(senderWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, sender.Wait(kDeadline));
    ::PostMessageW(relay, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([] { return ::FindWindowW(kRelayName, kRelayName) == nullptr; }, kDeadline));
}

TEST(HotKeySender, ReportsAKeyTakenByAnotherProgram)
{
    SettingsFile settings(L"[Hotkey]\r\nKey=Ctrl+Alt+F8\r\n");
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"key owner", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(0, ::RegisterHotKey(owner, 7, MOD_CONTROL | MOD_ALT, VK_F8));

    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"PanelhopKey.exe", L"PanelhopKey.exe"));
    ChildProcess sender;
    ASSERT_TRUE(sender.Start(folder.Path() + L"PanelhopKey.exe"));
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = FindDialogOf(sender.Id())) != nullptr; }, kDeadline));
    // The box may be found before its text is in place.
    EXPECT_TRUE(
        WaitUntil([&] { return ChildTexts(dialog).find(L"Ctrl+Alt+F8") != std::wstring::npos; }, kDeadline))
        << "the message names the key";
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(2u, sender.Wait(kDeadline));
    EXPECT_EQ(nullptr, ::FindWindowW(kSenderName, kSenderName));

    ::UnregisterHotKey(owner, 7);
    ::DestroyWindow(owner);
}

TEST(HotKeySender, ReportsAKeyTextItCannotRead)
{
    SettingsFile settings(L"[Hotkey]\r\nKey=Shift\r\n");
    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"PanelhopKey.exe", L"PanelhopKey.exe"));
    ChildProcess sender;
    ASSERT_TRUE(sender.Start(folder.Path() + L"PanelhopKey.exe"));
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = FindDialogOf(sender.Id())) != nullptr; }, kDeadline));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(3u, sender.Wait(kDeadline));
}
