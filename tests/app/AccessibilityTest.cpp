// The overlay as a screen reader sees it, from this process as a reader would: the real Switch.exe
// under Wine, its client object fetched with AccessibleObjectFromWindow and read through COM, and
// the events it raises seen by an out-of-context WinEvent hook. CTest runs it under a Japanese and
// an English locale, so the names are checked in the language Switch shows.
//
// What Wine's accessibility does not show and is reasoned from Microsoft's documentation only:
// which of the properties Narrator, NVDA and JAWS speak (the place "2 of 5" is the description,
// since MSAA has no property of its own for it), how the UI Automation proxy maps the list, and
// whether a reader follows focus events of a window that never takes the keyboard focus.
#include "tests/app/Scenario.h"

#include "switch/res/resource.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

namespace
{
using scenario::Scenario;
using testing_support::WaitUntil;

using namespace scenario::codes;
constexpr LONG kSelectableItem = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
constexpr LONG kHighlightedItem = kSelectableItem | STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED;

bool JapaneseUi()
{
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

struct Text
{
    const wchar_t* japanese;
    const wchar_t* english;
    std::wstring Shown() const { return JapaneseUi() ? japanese : english; }
};

const Text kListName = {L"ディスプレイの切り換え", L"Switching Displays"};

std::wstring Place(int place, int count)
{
    return JapaneseUi() ? std::to_wstring(count) + L" 個中 " + std::to_wstring(place) + L" 番目"
                        : std::to_wstring(place) + L" of " + std::to_wstring(count);
}

// Only a key or a click ends the choice; the keys are Switch's once this line is logged.
std::wstring KeysOnlyIni(std::vector<int> kinds, int config, int first, int second,
                         const std::wstring& extra = L"")
{
    return scenario::ShortOptions(extra + L"TestMode=1\r\nLastSwitch=0\r\nTimerInterval_Push=0\r\n"
                                          L"TimerInterval_MouseMove=0\r\n") +
           scenario::TestDisplays(kinds, config, first, second);
}
const wchar_t kKeysTaken[] = L"キー受付開始:4個";

VARIANT Child(LONG id)
{
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// The overlay's client object in another process, through its COM proxy.
class Reader
{
public:
    explicit Reader(HWND window)
    {
        m_Result = ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                __uuidof(IAccessible), reinterpret_cast<void**>(&m_Object));
    }
    ~Reader()
    {
        if (m_Object != nullptr)
        {
            m_Object->Release();
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    HRESULT Result() const { return m_Result; }
    bool Ok() const { return m_Object != nullptr; }

    HRESULT Count(LONG* count) const { return m_Object->get_accChildCount(count); }
    LONG Count() const
    {
        LONG count = -1;
        Count(&count);
        return count;
    }
    std::wstring Name(LONG child) const { return Take(m_Object->get_accName(Child(child), &m_Text)); }
    std::wstring Description(LONG child) const
    {
        return Take(m_Object->get_accDescription(Child(child), &m_Text));
    }
    LONG Role(LONG child) const
    {
        return Number([&](VARIANT* v) { return m_Object->get_accRole(Child(child), v); });
    }
    LONG State(LONG child) const
    {
        return Number([&](VARIANT* v) { return m_Object->get_accState(Child(child), v); });
    }
    // The child id of the selection or the focus; 0 when there is none.
    LONG Selection() const
    {
        return Number([&](VARIANT* v) { return m_Object->get_accSelection(v); });
    }
    LONG Focus() const
    {
        return Number([&](VARIANT* v) { return m_Object->get_accFocus(v); });
    }
    RECT Location(LONG child) const
    {
        LONG left = 0, top = 0, width = 0, height = 0;
        m_Object->accLocation(&left, &top, &width, &height, Child(child));
        return {left, top, left + width, top + height};
    }
    LONG HitTest(POINT point) const
    {
        return Number([&](VARIANT* v) { return m_Object->accHitTest(point.x, point.y, v); });
    }
    LONG Navigate(LONG direction, LONG from) const
    {
        return Number([&](VARIANT* v) { return m_Object->accNavigate(direction, Child(from), v); });
    }

private:
    std::wstring Take(HRESULT result) const
    {
        std::wstring text;
        if (SUCCEEDED(result) && m_Text != nullptr)
        {
            text = m_Text;
        }
        ::SysFreeString(m_Text);
        m_Text = nullptr;
        return text;
    }
    // A VT_I4 answer; -1 when the call failed or gave none.
    template <typename Call> static LONG Number(Call call)
    {
        VARIANT value;
        ::VariantInit(&value);
        const HRESULT result = call(&value);
        const LONG number =
            SUCCEEDED(result) && value.vt == VT_I4 ? value.lVal : (value.vt == VT_EMPTY ? 0 : -1);
        ::VariantClear(&value);
        return FAILED(result) ? -1 : number;
    }

    IAccessible* m_Object = nullptr;
    HRESULT m_Result = E_FAIL;
    mutable BSTR m_Text = nullptr;
};

// Whether a module of this name is loaded in the process.
bool HasModule(DWORD processId, const wchar_t* name)
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = ::Module32FirstW(snapshot, &entry); more && !found;
         more = ::Module32NextW(snapshot, &entry))
    {
        found = _wcsicmp(entry.szModule, name) == 0;
    }
    ::CloseHandle(snapshot);
    return found;
}

class SwitchAccessibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing_support::HasTheLocalesUiLanguage())
            << "the bench did not give this run its UI language";
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_ComStarted = true;
        Scenario::SetProvider(L"NVIDIA");
    }
    void TearDown() override
    {
        if (m_ComStarted)
        {
            ::CoUninitialize();
        }
    }
    HWND StartAndWaitForKeys(Scenario& run)
    {
        if (!run.Start())
        {
            return nullptr;
        }
        HWND overlay = run.WaitShown();
        return overlay != nullptr && run.WaitLogLine(kKeysTaken) ? overlay : nullptr;
    }
    static bool PressAndWait(WORD key, const std::wstring& line)
    {
        const int before = Scenario::CountLine(Scenario::Log(), line);
        scenario::PressKey(key);
        return WaitUntil([&] { return Scenario::CountLine(Scenario::Log(), line) > before; }, 10000);
    }

    bool m_ComStarted = false;
    scenario::DesktopModeGuard m_Restore;
};

TEST_F(SwitchAccessibility, TheListNamesEveryChoiceInTheUiLanguage)
{
    const struct
    {
        const char* name;
        std::vector<int> kinds;
        const wchar_t* extra;
        std::vector<Text> items;
    } cases[] = {
        {"LCD, D-SUB and HDMI",
         {kLcd, kDsub, kHdmi},
         L"",
         {{L"LCDのみ", L"LCD alone"},
          {L"HDMIのみ", L"HDMI alone"},
          {L"LCDとHDMIに同じ画面", L"Same picture on LCD and HDMI"},
          {L"拡張: LCD (メイン)、HDMI", L"Extended: LCD primary, HDMI"},
          {L"拡張: HDMI (メイン)、LCD", L"Extended: HDMI primary, LCD"},
          {L"D-SUBのみ", L"D-SUB alone"},
          {L"LCDとD-SUBに同じ画面", L"Same picture on LCD and D-SUB"},
          {L"拡張: LCD (メイン)、D-SUB", L"Extended: LCD primary, D-SUB"},
          {L"拡張: D-SUB (メイン)、LCD", L"Extended: D-SUB primary, LCD"}}},
        // The wireless display's pictures stand in for HDMI's where it is a clone or extended.
        {"LCD and the wireless display",
         {kLcd, kHdmi},
         L"WiDiSupport=1\r\n",
         {{L"LCDのみ", L"LCD alone"},
          {L"HDMIのみ", L"HDMI alone"},
          {L"LCDとワイヤレス・ディスプレイに同じ画面", L"Same picture on LCD and wireless display"},
          {L"拡張: LCD (メイン)、ワイヤレス・ディスプレイ", L"Extended: LCD primary, wireless display"},
          {L"拡張: ワイヤレス・ディスプレイ (メイン)、LCD", L"Extended: wireless display primary, LCD"}}},
        // A dock with two monitors under Windows' display configuration: the arrangements over
        // every display follow the pairs.
        {"LCD and two monitors, Windows' display configuration",
         {kLcd, kHdmi, kHdmi},
         L"DisplayConfigApi=2\r\n",
         {{L"LCDのみ", L"LCD alone"},
          {L"HDMIのみ", L"HDMI alone"},
          {L"LCDとHDMIに同じ画面", L"Same picture on LCD and HDMI"},
          {L"拡張: LCD (メイン)、HDMI", L"Extended: LCD primary, HDMI"},
          {L"拡張: HDMI (メイン)、LCD", L"Extended: HDMI primary, LCD"},
          {L"すべてのディスプレイを拡張", L"All displays extended"},
          {L"すべてのディスプレイに同じ画面", L"Same picture on all displays"},
          {L"外部ディスプレイのみ", L"External displays only"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scenario run;
        Scenario::WriteIni(KeysOnlyIni(c.kinds, kSingle, 0, 0, c.extra));
        HWND overlay = StartAndWaitForKeys(run);
        ASSERT_NE(overlay, nullptr);
        const LONG count = static_cast<LONG>(c.items.size());
        ASSERT_EQ(Scenario::CountLine(Scenario::Log(), L"切り換えパターン数:" + std::to_wstring(count)), 1);
        // The accessible object comes only when a client asks for it.
        EXPECT_FALSE(HasModule(run.ProcessId(), L"oleacc.dll"));

        const Reader reader(overlay);
        ASSERT_TRUE(reader.Ok()) << std::hex << reader.Result();
        EXPECT_TRUE(HasModule(run.ProcessId(), L"oleacc.dll"));
        EXPECT_EQ(reader.Role(CHILDID_SELF), ROLE_SYSTEM_LIST);
        EXPECT_EQ(reader.Name(CHILDID_SELF), kListName.Shown());
        ASSERT_EQ(reader.Count(), count);
        for (LONG child = 1; child <= count; ++child)
        {
            SCOPED_TRACE(child);
            EXPECT_EQ(reader.Role(child), ROLE_SYSTEM_LISTITEM);
            EXPECT_EQ(reader.Name(child), c.items[static_cast<size_t>(child - 1)].Shown());
            EXPECT_EQ(reader.Description(child), Place(child, count));
            EXPECT_EQ(reader.State(child), child == 1 ? kHighlightedItem : kSelectableItem);
        }
        EXPECT_EQ(reader.Selection(), 1);
        EXPECT_EQ(reader.Focus(), 1);
        EXPECT_EQ(reader.Name(count + 1), L""); // no such child

        // A key moves the selection and the focus; the states follow.
        ASSERT_TRUE(PressAndWait(VK_RIGHT, L"アイコン切り換え(1)選択"));
        EXPECT_EQ(reader.Selection(), 2);
        EXPECT_EQ(reader.Focus(), 2);
        EXPECT_EQ(reader.State(1), kSelectableItem);
        EXPECT_EQ(reader.State(2), kHighlightedItem);
        ASSERT_TRUE(PressAndWait(VK_LEFT, L"アイコン切り換え(0)選択"));
        ASSERT_TRUE(PressAndWait(VK_LEFT, L"アイコン切り換え(" + std::to_wstring(count - 1) + L")選択"));
        EXPECT_EQ(reader.Selection(), count);
        EXPECT_EQ(reader.State(count), kHighlightedItem);

        scenario::PressKey(VK_ESCAPE);
        EXPECT_EQ(run.WaitExit(), kExitCodeOk);
    }
}

TEST_F(SwitchAccessibility, ItemsLieWhereTheirIconsAre)
{
    Scenario run;
    Scenario::WriteIni(KeysOnlyIni({kLcd, kDsub}, kSingle, 0, 0));
    HWND overlay = StartAndWaitForKeys(run);
    ASSERT_NE(overlay, nullptr);
    const Reader reader(overlay);
    ASSERT_TRUE(reader.Ok()) << std::hex << reader.Result();
    RECT window = {};
    ::GetWindowRect(overlay, &window);
    const RECT list = reader.Location(CHILDID_SELF);
    EXPECT_TRUE(::EqualRect(&list, &window));
    for (int index = 0; index < 5; ++index)
    {
        SCOPED_TRACE(index);
        const POINT centre = scenario::IconCentre(overlay, index, 5);
        const RECT item = reader.Location(index + 1);
        EXPECT_EQ(item.left, centre.x - 40);
        EXPECT_EQ(item.top, centre.y - 40);
        EXPECT_EQ(item.right - item.left, 80);
        EXPECT_EQ(item.bottom - item.top, 80);
        EXPECT_EQ(reader.HitTest(centre), index + 1);
    }
    EXPECT_EQ(reader.HitTest({window.left + 5, window.top + 5}), CHILDID_SELF); // the panel, no icon
    EXPECT_EQ(reader.HitTest({window.left - 5, window.top - 5}), 0);            // outside: nothing
    EXPECT_EQ(reader.Navigate(NAVDIR_FIRSTCHILD, CHILDID_SELF), 1);
    EXPECT_EQ(reader.Navigate(NAVDIR_LASTCHILD, CHILDID_SELF), 5);
    EXPECT_EQ(reader.Navigate(NAVDIR_NEXT, 2), 3);
    EXPECT_EQ(reader.Navigate(NAVDIR_PREVIOUS, 2), 1);
    EXPECT_EQ(reader.Navigate(NAVDIR_NEXT, 5), 0); // the last has no next
    scenario::PressKey(VK_ESCAPE);
    EXPECT_EQ(run.WaitExit(), kExitCodeOk);
}

TEST_F(SwitchAccessibility, ResolutionItemsAreNamedByTheirSize)
{
    // Clone LCD + D-SUB active: the five patterns, then the resolution icons as the overlay draws them.
    Scenario run;
    Scenario::WriteIni(KeysOnlyIni({kLcd, kDsub}, kClone, 0, 1, L"TimerInterval_Resolution=0\r\n"));
    HWND overlay = StartAndWaitForKeys(run);
    ASSERT_NE(overlay, nullptr);
    std::vector<std::wstring> sizes;
    for (const std::wstring& line : Scenario::Log())
    {
        const std::wstring prefix = L"解像度アイコン描画(0" + std::to_wstring(sizes.size()) + L"):";
        if (line.rfind(prefix, 0) == 0)
        {
            sizes.push_back(line.substr(prefix.size()));
        }
    }
    ASSERT_FALSE(sizes.empty());
    const Reader reader(overlay);
    ASSERT_TRUE(reader.Ok()) << std::hex << reader.Result();
    const LONG count = 5 + static_cast<LONG>(sizes.size());
    ASSERT_EQ(reader.Count(), count);
    EXPECT_EQ(reader.Name(3), JapaneseUi() ? L"LCDとD-SUBに同じ画面" : L"Same picture on LCD and D-SUB");
    for (size_t j = 0; j < sizes.size(); ++j)
    {
        const LONG child = 6 + static_cast<LONG>(j);
        EXPECT_EQ(reader.Name(child), sizes[j]) << child;
        EXPECT_EQ(reader.Role(child), ROLE_SYSTEM_LISTITEM);
        EXPECT_EQ(reader.Description(child), Place(child, count));
    }
    scenario::PressKey(VK_ESCAPE);
    EXPECT_EQ(run.WaitExit(), kExitCodeOk);
}

// What an out-of-context hook sees of the overlay's client object: selection and focus events.
struct SeenEvent
{
    DWORD event;
    LONG child;
    bool operator==(const SeenEvent& other) const { return event == other.event && child == other.child; }
};
std::vector<SeenEvent> g_Seen;
HWND g_Watched = nullptr;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    // The system's own events for the window (the whole client, child 0) are not the overlay's.
    if (window == g_Watched && object == OBJID_CLIENT && child != CHILDID_SELF)
    {
        g_Seen.push_back({event, child});
    }
}

std::string Describe(const std::vector<SeenEvent>& events)
{
    std::string text;
    for (const SeenEvent& e : events)
    {
        text += (e.event == EVENT_OBJECT_FOCUS       ? " focus "
                 : e.event == EVENT_OBJECT_SELECTION ? " selection "
                                                     : " other ") +
                std::to_string(e.child);
    }
    return text;
}

TEST_F(SwitchAccessibility, EveryHighlightMoveRaisesSelectionAndFocus)
{
    Scenario run;
    Scenario::WriteIni(KeysOnlyIni({kLcd, kDsub}, kSingle, 0, 0));
    g_Seen.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTION, nullptr, OnWinEvent, 0,
                                           0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    ASSERT_TRUE(run.Start());
    g_Watched = run.WaitOverlay();
    ASSERT_NE(g_Watched, nullptr);
    ASSERT_TRUE(run.WaitLogLine(kKeysTaken));

    // Where the highlight starts, then a key, a hot-key press, the key back, and a click.
    const auto expectNext = [&](LONG child)
    {
        const std::vector<SeenEvent> want = {{EVENT_OBJECT_SELECTION, child}, {EVENT_OBJECT_FOCUS, child}};
        const bool seen = WaitUntil(
            [&]
            { return g_Seen.size() >= 2 && std::vector<SeenEvent>(g_Seen.end() - 2, g_Seen.end()) == want; },
            10000);
        EXPECT_TRUE(seen) << "child " << child << "; seen:" << Describe(g_Seen);
        return seen;
    };
    ASSERT_TRUE(expectNext(1));
    scenario::PressKey(VK_RIGHT);
    ASSERT_TRUE(expectNext(2));
    run.Push();
    ASSERT_TRUE(expectNext(3));
    scenario::PressKey(VK_LEFT);
    ASSERT_TRUE(expectNext(2));
    const POINT icon = scenario::IconCentre(g_Watched, 4, 5);
    ASSERT_TRUE(scenario::Click(icon.x, icon.y));
    ASSERT_TRUE(expectNext(5));
    EXPECT_EQ(run.WaitExit(), kExitCodeOk);
    ::UnhookWinEvent(hook);
    EXPECT_EQ(g_Seen.size(), 10u) << Describe(g_Seen);
    g_Watched = nullptr;
}

TEST_F(SwitchAccessibility, ClientsAreCutOffWhenTheWindowGoes)
{
    // HDMI alone applied with the sound hint on: the hint keeps Switch running after its overlay
    // window has gone, so a client that still holds the object can be seen being cut off.
    Scenario run;
    Scenario::WriteIni(KeysOnlyIni({kLcd, kHdmi}, kSingle, 0, 0, L"ShowDlg=1\r\n"));
    HWND overlay = StartAndWaitForKeys(run);
    ASSERT_NE(overlay, nullptr);
    const Reader reader(overlay);
    ASSERT_TRUE(reader.Ok()) << std::hex << reader.Result();
    ASSERT_EQ(reader.Count(), 5);
    ASSERT_TRUE(PressAndWait(VK_RIGHT, L"アイコン切り換え(1)選択"));
    scenario::PressKey(VK_RETURN);
    ASSERT_TRUE(run.WaitLogLine(L"WndProc 終了", 15000));
    EXPECT_FALSE(::IsWindow(overlay));
    // Windows answers a proxy whose object was disconnected with RPC_E_DISCONNECTED; Wine, whose
    // stub is gone with the disconnect, with RPC_S_UNKNOWN_IF. Either way the call fails cleanly.
    LONG count = -1;
    const HRESULT after = reader.Count(&count);
    EXPECT_TRUE(after == RPC_E_DISCONNECTED || after == CO_E_OBJNOTCONNECTED ||
                after == HRESULT_FROM_WIN32(RPC_S_UNKNOWN_IF))
        << std::hex << after;

    HWND hint = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            hint = testing_support::FindWindowOfProcess(run.ProcessId(), L"#32770");
            return hint != nullptr && ::GetDlgItem(hint, IDC_NO_SHOW_AGAIN) != nullptr;
        },
        15000));
    ::SendMessageW(hint, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(run.WaitExit(), kExitCodeOk);
}
} // namespace
