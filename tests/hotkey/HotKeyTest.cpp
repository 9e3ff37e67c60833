// Panelhop Key under Wine: the key text, the real hot key through the real relay, a taken key, a
// key edited while it runs, and its texts in both languages.
#include "hotkey/HotKeyText.h"
#include "hotkey/resource.h"
#include "switch/common/UniqueHandle.h"
#include "tests/support/DialogTemplate.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace
{
// Windows are looked up with this one string as both class name and title.
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper";
constexpr wchar_t kSenderName[] = L"Tovari Panelhop Hotkey";
constexpr DWORD kDeadline = 10000;

// One row for ParseHotKey: ok is compared with its exact return value, while modifiers and key are
// compared only when ok is 1. The zeros in failing rows are therefore fillers.
struct ParseCase
{
    const wchar_t* text;
    int ok;
    UINT modifiers;
    UINT key;
};

// The passing rows fix the grammar: case and spaces around the plus signs do not matter, Control
// and Windows work as Ctrl and Win, and a letter gives its upper-case code. F24 passes while F25
// and F0 fail, so function keys run from 1 to 24.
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

// Plays the receiving end of the chain: a zero-sized window of the class the push goes to, which
// counts the pushes. Windows runs Proc on the thread that created the window, so the count moves
// only while that thread handles messages. The count is shared by all instances, so a test should
// hold one at a time.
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
        // When an earlier test in the same process registered the class, RegisterClassW fails
        // here, but that registration has the same Proc and still serves this window.
        m_Window = ::CreateWindowExW(0, wc.lpszClassName, wc.lpszClassName, WS_POPUP, 0, 0, 0, 0, nullptr,
                                     nullptr, wc.hInstance, nullptr);
        // The static count outlives each object, so every new window starts it again from zero.
        s_Pushes = 0;
    }
    ~TargetWindow() { ::DestroyWindow(m_Window); }
    static int Pushes() { return s_Pushes; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Only this message counts as a push; the rest gets default handling, which window
        // creation needs to succeed.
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

// Sends one chord as a single SendInput batch, so no other input can fall between its events. For
// {Ctrl, Alt, F9} the batch holds six events: Ctrl, Alt and F9 down, then F9, Alt and Ctrl up.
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
    // Releases run backwards so that the modifiers stay down until the main key is up. The
    // iterator starts one past the last key and is therefore stepped back before it is read.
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
    // CreateDirectoryW makes one level per call, so the parent comes first; where a folder exists
    // already the call fails and nothing is lost.
    explicit SettingsFile(const std::wstring& text)
    {
        ::CreateDirectoryW(L"C:\\users\\Public\\Documents\\Tovari", nullptr);
        ::CreateDirectoryW(L"C:\\users\\Public\\Documents\\Tovari\\Pivra", nullptr);
        // Existence and content are taken before the new text overwrites them. The flag is kept
        // apart from the bytes because an empty file must come back as an empty file, not be
        // deleted.
        m_Had = FileExists(SettingsPath());
        m_Old = ReadFileBytes(SettingsPath());
        WriteUtf16File(SettingsPath(), text);
    }
    // A file that was not there before is removed; otherwise the old bytes go back unconverted, so
    // their encoding stays as it was.
    ~SettingsFile()
    {
        if (!m_Had)
        {
            ::DeleteFileW(SettingsPath().c_str());
            return;
        }
        // CREATE_ALWAYS cuts the file to nothing first, so a longer test text leaves no tail
        // behind the restored bytes.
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

// A key another program of the session holds.
class KeyOwner
{
public:
    // The hot key is tied to this hidden window, so each owner holds its key separately from the
    // others.
    KeyOwner()
        : m_Window(::CreateWindowExW(0, L"STATIC", L"key owner", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     nullptr, nullptr))
    {
    }
    ~KeyOwner()
    {
        ::UnregisterHotKey(m_Window, kId);
        ::DestroyWindow(m_Window);
    }
    // Returns false while something else holds the combination, so a test can also call it
    // repeatedly to learn when a key has been released.
    bool Take(UINT modifiers, UINT key) { return ::RegisterHotKey(m_Window, kId, modifiers, key) != FALSE; }

private:
    // The id has to be unique only within one window, so two owners can use the same one at once.
    static constexpr int kId = 7;
    HWND m_Window;
};

// Starts Panelhop Key from a folder of its own, as the installer leaves it beside Pivra.
class SenderFolder
{
public:
    SenderFolder()
    {
        m_Folder.AddProgram(L"PanelhopKey.exe", L"PanelhopKey.exe");
        m_Folder.AddProgram(L"Pivra.exe", L"Pivra.exe");
    }
    // Each call starts another process from the same folder; while a sender runs, that is the
    // second start the tests need.
    bool Start(ChildProcess& sender) const { return sender.Start(m_Folder.Path() + L"PanelhopKey.exe"); }

private:
    TempFolder m_Folder;
};

// A sender started while another program holds its key, and the box it shows.
class TakenKeyStart
{
public:
    // The order of the conditions matters: the key must be taken before the sender starts, or the
    // sender would get it. If a step fails, the later ones are skipped and the box stays null,
    // which the tests assert on.
    TakenKeyStart() : m_Settings(L"[Hotkey]\r\nKey=Ctrl+Alt+F8\r\n")
    {
        if (m_Owner.Take(MOD_CONTROL | MOD_ALT, VK_F8) &&
            m_Folder.AddProgram(L"PanelhopKey.exe", L"PanelhopKey.exe") &&
            m_Sender.Start(m_Folder.Path() + L"PanelhopKey.exe"))
        {
            m_Box = WaitForDialogWith(m_Sender.Id(), L"Ctrl+Alt+F8", kDeadline);
        }
    }
    ChildProcess& Sender() { return m_Sender; }
    HWND Box() const { return m_Box; } // names the key; null when it did not come

private:
    // Members are built in this order and destroyed in reverse: the sender goes first, then its
    // folder, then the key is released, and the settings file is put back last.
    SettingsFile m_Settings;
    KeyOwner m_Owner;
    TempFolder m_Folder;
    ChildProcess m_Sender;
    HWND m_Box = nullptr;
};

// Asks a running relay to close and waits for its window to go, so that a following test does not
// find it. With no relay the wait's condition already holds.
void CloseRelay()
{
    if (HWND relay = ::FindWindowW(kRelayName, kRelayName))
    {
        ::PostMessageW(relay, WM_CLOSE, 0, 0);
    }
    WaitUntil([] { return ::FindWindowW(kRelayName, kRelayName) == nullptr; }, kDeadline);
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
    EXPECT_EQ(0, IsReservedKey(key));
}

// F12 is the debugger's, whatever the modifiers; its neighbours are free.
TEST(HotKeyText, KnowsTheKeyWindowsKeeps)
{
    const struct
    {
        const wchar_t* text;
        int reserved;
    } cases[] = {
        {L"Ctrl+Shift+F12", 1}, {L"Win+f12", 1}, {L"Alt+F11", 0}, {L"Ctrl+Shift+F9", 0}, {L"Win+Shift+F3", 0},
    };
    for (const auto& c : cases)
    {
        HotKey key = {};
        ASSERT_EQ(1, ParseHotKey(c.text, &key)) << c.text;
        EXPECT_EQ(c.reserved, IsReservedKey(key)) << c.text;
    }
}

// The real chain: key press -> Panelhop Key -> Pivra (started on demand) -> the Switch window.
TEST(HotKeySender, KeyPressReachesSwitchThroughTheRelay)
{
    // The file has to be in place before the sender starts, because the key is set up at its
    // start.
    SettingsFile settings(L"[Hotkey]\r\nKey=Ctrl+Alt+F9\r\n");
    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"PanelhopKey.exe", L"PanelhopKey.exe"));
    ASSERT_TRUE(folder.AddProgram(L"Pivra.exe", L"Pivra.exe"));
    TargetWindow target;
    ChildProcess sender;
    ASSERT_TRUE(sender.Start(folder.Path() + L"PanelhopKey.exe"));
    HWND senderWindow = WaitForWindow(kSenderName, kSenderName, kDeadline);
    ASSERT_NE(nullptr, senderWindow);
    // With no relay before the first press, the one found after it must have come from that press.
    ASSERT_EQ(nullptr, ::FindWindowW(kRelayName, kRelayName));

    PressKeys({VK_CONTROL, VK_MENU, VK_F9});
    ASSERT_TRUE(WaitUntil([] { return TargetWindow::Pushes() == 1; }, kDeadline)) << "first press";
    HWND relay = ::FindWindowW(kRelayName, kRelayName);
    ASSERT_NE(nullptr, relay) << "the sender started Pivra";

    // This press finds the relay already running, so it covers the path without a start.
    PressKeys({VK_CONTROL, VK_MENU, VK_F9});
    EXPECT_TRUE(WaitUntil([] { return TargetWindow::Pushes() == 2; }, kDeadline)) << "second press";
    // Ctrl+F9 lacks the Alt of the configured key. An event that should not happen cannot be
    // waited for, so a short pump gives a wrong push time to arrive before the count is checked.
    PressKeys({VK_CONTROL, VK_F9}); // another combination is not ours
    PumpFor(300);
    EXPECT_EQ(2, TargetWindow::Pushes());

    // A second sender ends at once; the first keeps the key.
    ChildProcess second;
    ASSERT_TRUE(second.Start(folder.Path() + L"PanelhopKey.exe"));
    EXPECT_EQ(0u, second.Wait(kDeadline));

    ::PostMessageW(senderWindow, WM_CLOSE, 0, 0);
    // The exit code tells how a sender ended: 0 here after a normal close, 2 for a taken key and 3
    // for a key text it could not read in the tests below.
    EXPECT_EQ(0u, sender.Wait(kDeadline));
    ::PostMessageW(relay, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([] { return ::FindWindowW(kRelayName, kRelayName) == nullptr; }, kDeadline));
}

TEST(HotKeySender, ReportsAKeyTakenByAnotherProgram)
{
    TakenKeyStart start;
    HWND dialog = start.Box();
    ASSERT_NE(nullptr, dialog) << "the message names the key";
    EXPECT_NE(std::wstring::npos, ChildTexts(dialog).find(SettingsPath())) << "and the settings file";
    // The sender's window still exists while the box is up: destroying it first would post the
    // quit message, and on Windows a box opened with a quit message waiting ends at once.
    EXPECT_NE(nullptr, FindWindowOfProcess(start.Sender().Id(), kSenderName));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(2u, start.Sender().Wait(kDeadline));
    EXPECT_EQ(nullptr, ::FindWindowW(kSenderName, kSenderName));
}

// What the Start menu entry does after Key was edited: the running sender takes the new key, and
// keeps the one it has when the new one is taken.
TEST(HotKeySender, StartingAgainAppliesTheEditedKey)
{
    SettingsFile settings(L"[Hotkey]\r\nKey=Ctrl+Alt+F9\r\n");
    SenderFolder folder;
    TargetWindow target;
    ChildProcess sender;
    ASSERT_TRUE(folder.Start(sender));
    HWND senderWindow = WaitForWindow(kSenderName, kSenderName, kDeadline);
    ASSERT_NE(nullptr, senderWindow);

    // The edit happens while the first sender runs with Ctrl+Alt+F9; the second start below makes
    // it take effect.
    ASSERT_TRUE(WriteUtf16File(SettingsPath(), L"[Hotkey]\r\nKey=Ctrl+Alt+F7\r\n"));
    ChildProcess again;
    ASSERT_TRUE(folder.Start(again));
    // The second process ends with 0, so whatever reacts to Ctrl+Alt+F7 afterwards is the first
    // sender.
    EXPECT_EQ(0u, again.Wait(kDeadline));
    PressKeys({VK_CONTROL, VK_MENU, VK_F7});
    EXPECT_TRUE(WaitUntil([] { return TargetWindow::Pushes() == 1; }, kDeadline)) << "the edited key";
    KeyOwner formerKey;
    // Taking Ctrl+Alt+F9 succeeds only once the sender has let go of it. It is retried because the
    // change may come after the second process has ended.
    EXPECT_TRUE(WaitUntil([&] { return formerKey.Take(MOD_CONTROL | MOD_ALT, VK_F9); }, kDeadline))
        << "the former key is given back";

    KeyOwner other;
    // F6 is occupied before the file names it, so the sender's attempt to switch to it must fail.
    ASSERT_TRUE(other.Take(MOD_CONTROL | MOD_ALT, VK_F6));
    ASSERT_TRUE(WriteUtf16File(SettingsPath(), L"[Hotkey]\r\nKey=Ctrl+Alt+F6\r\n"));
    ASSERT_TRUE(folder.Start(again));
    EXPECT_EQ(0u, again.Wait(kDeadline));
    // The box is looked for in the first sender's process, not in the one that was just started.
    HWND box = WaitForDialogWith(sender.Id(), L"Ctrl+Alt+F6", kDeadline);
    ASSERT_NE(nullptr, box) << "the running sender says the new key is taken";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    // A taken key ends a sender only at its start; a running one stays and keeps Ctrl+Alt+F7.
    EXPECT_TRUE(sender.Running());
    PressKeys({VK_CONTROL, VK_MENU, VK_F7});
    EXPECT_TRUE(WaitUntil([] { return TargetWindow::Pushes() == 2; }, kDeadline)) << "the key it had";

    ::PostMessageW(senderWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, sender.Wait(kDeadline));
    // The key presses started a relay that outlives the sender, and the relay test requires that
    // none is running when it begins.
    CloseRelay();
}

// A text that names no key, and F12, which Windows keeps for the debugger: the box says why, gives
// an example that works, and comes while the sender's window exists, so that a setup finds it.
TEST(HotKeySender, ReportsAKeyItCannotUse)
{
    const bool japanese = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
    const struct
    {
        const wchar_t* key;
        const wchar_t* why;
    } cases[] = {
        {L"Shift", japanese ? L"ホットキーとして解釈できません" : L"is not a hot key"},
        {L"Ctrl+Shift+F12", japanese ? L"デバッガー用に予約" : L"keeps the F12 key for the debugger"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Utf8(c.key));
        SettingsFile settings(std::wstring(L"[Hotkey]\r\nKey=") + c.key + L"\r\n");
        TempFolder folder;
        ASSERT_TRUE(folder.AddProgram(L"PanelhopKey.exe", L"PanelhopKey.exe"));
        ChildProcess sender;
        ASSERT_TRUE(sender.Start(folder.Path() + L"PanelhopKey.exe"));
        HWND dialog = WaitForDialogWith(sender.Id(), c.key, kDeadline);
        ASSERT_NE(nullptr, dialog);
        const std::wstring text = ChildTexts(dialog);
        EXPECT_NE(std::wstring::npos, text.find(c.why)) << Utf8(text);
        EXPECT_NE(std::wstring::npos, text.find(kDefaultHotKey)) << "an example that works";
        EXPECT_NE(nullptr, FindWindowOfProcess(sender.Id(), kSenderName));
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(3u, sender.Wait(kDeadline));
    }
}

// A string resource and the placeholders that its Japanese and English versions must both contain.
struct TextCase
{
    UINT id;
    std::vector<const wchar_t*> inserts;
};

// Both language blocks of Panelhop Key hold every text, with the same inserts.
TEST(HotKeyResources, EveryTextInJapaneseAndEnglish)
{
    UniqueModule program(
        ::LoadLibraryExW((BinDir() + L"PanelhopKey.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(program);
    const LANGID japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const TextCase cases[] = {
        {IDS_CAPTION, {}},
        {IDS_KEY_TAKEN, {L"%1", L"%2"}},
        {IDS_KEY_INVALID, {L"%1", L"%2", L"%3"}},
        {IDS_KEY_RESERVED, {L"%1", L"%2", L"%3"}},
    };
    const auto hasJapanese = [](const std::wstring& text)
    { return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x3000; }); };
    for (const TextCase& c : cases)
    {
        const std::wstring ja = ResourceString(program.get(), c.id, japanese);
        const std::wstring en = ResourceString(program.get(), c.id, english);
        ASSERT_FALSE(ja.empty()) << c.id;
        ASSERT_FALSE(en.empty()) << c.id;
        for (const wchar_t* insert : c.inserts)
        {
            EXPECT_NE(std::wstring::npos, ja.find(insert)) << c.id << " ja " << insert;
            EXPECT_NE(std::wstring::npos, en.find(insert)) << c.id << " en " << insert;
        }
        EXPECT_EQ(!c.inserts.empty(), hasJapanese(ja)) << c.id;
        EXPECT_FALSE(hasJapanese(en)) << c.id;
    }
}

// CTest runs this under English, Japanese and German locales: the box speaks the user's language,
// English where the program has no block of its own.
TEST(HotKeySender, ReportsInTheUsersLanguage)
{
    // Checked first because the expected language below comes from the same setting; under the
    // wrong locale the test would pass without covering the language it was run for.
    ASSERT_TRUE(HasTheLocalesUiLanguage()) << "the bench did not give this run its UI language";
    // The sublanguage is ignored, and every language other than Japanese, German for instance,
    // expects the English text.
    const bool japanese = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
    TakenKeyStart start;
    ASSERT_NE(nullptr, start.Box());
    const std::wstring text = ChildTexts(start.Box());
    // Each phrase is tested for presence and for absence, so a box showing both languages or
    // neither fails.
    EXPECT_EQ(japanese, text.find(L"他のプログラムが使用している") != std::wstring::npos) << text;
    EXPECT_EQ(!japanese, text.find(L"already used by another program") != std::wstring::npos) << text;
    // Gives the box time to paint before the picture is taken; the language in the file name keeps
    // the runs apart.
    PumpFor(300);
    Screenshot::Capture().SavePng(BinDir() + L"..\\tests\\hotkey\\key-taken-" + UiLanguageName() + L".png");
    ::PostMessageW(start.Box(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(2u, start.Sender().Wait(kDeadline));
}
