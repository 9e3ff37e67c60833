// The overlay's keys: Esc closes it without a switch, Enter applies the highlighted item at once,
// Right moves the highlight as a press does and Left moves it back. The overlay never takes the
// focus from the user's window, so the keys are taken for the whole system with RegisterHotKey,
// only while the selection is open and the overlay visible, and let go on every way out. A key
// that another program holds is simply not there; the others work.
#include "switch/app/AppState.h"
#include "switch/app/Handlers.h"

#include "switch/common/DebugLog.h"
#include "switch/view/SwitchView.h"

#include <iterator>

namespace
{
enum class KeyAction
{
    Cancel,
    Apply,
    Next,
    Previous,
};

struct SelectionKey
{
    int id; // the hot-key id, WM_HOTKEY's wParam
    UINT virtualKey;
    KeyAction action;
    const wchar_t* logText;
};

constexpr SelectionKey kSelectionKeys[] = {
    {1, VK_ESCAPE, KeyAction::Cancel, L"Escキー押下(取り消し)"},
    {2, VK_RETURN, KeyAction::Apply, L"Enterキー押下(決定)"},
    {3, VK_RIGHT, KeyAction::Next, L"右矢印キー押下(順送り)"},
    {4, VK_LEFT, KeyAction::Previous, L"左矢印キー押下(逆送り)"},
};

// Which of them this process holds now.
bool s_KeyTaken[std::size(kSelectionKeys)] = {};

void RunKey(HWND window, const SelectionKey& key)
{
    g_DebugLog->Write(key.logText);
    switch (key.action)
    {
    case KeyAction::Cancel:
        EndWithoutSwitch(window);
        ShowOverlayWindow(window, false);
        break;
    case KeyAction::Apply:
        // As the time-out does, but for the wait for a still mouse.
        if (CancelForProjectionWindow(window) == 0)
        {
            ApplySelection(window);
        }
        break;
    case KeyAction::Next:
        MoveSelection(window, NextSelection(g_SelectedIndex, g_PatternCount, g_ResolutionCount));
        break;
    case KeyAction::Previous:
        MoveSelection(window, PreviousSelection(g_SelectedIndex, g_PatternCount, g_ResolutionCount));
        break;
    }
}
} // namespace

LRESULT OnOverlayShown(HWND window)
{
    if (g_SelectionOpen == 0 || !::IsWindowVisible(window))
    {
        return 0;
    }
    TakeSelectionKeys(window);
    if (g_SelectedIndex != -1 && g_SwitchView)
    {
        g_SwitchView->AnnounceHighlight(g_SelectedIndex); // a screen reader says where the highlight starts
    }
    return 0;
}

LRESULT OnWindowPosChanged(HWND window, const WINDOWPOS& position)
{
    // Taking the keys waits until the first frame is on its way: the paint comes first.
    if ((position.flags & SWP_SHOWWINDOW) != 0)
    {
        ::PostMessageW(window, MESSAGE_OVERLAY_SHOWN, 0, 0);
    }
    if ((position.flags & SWP_HIDEWINDOW) != 0)
    {
        ReleaseSelectionKeys(window);
    }
    return 0;
}

LRESULT OnHotKey(HWND window, WPARAM id)
{
    g_DebugLog->Write(L"WM_HOTKEY");
    // A key can still be queued when the selection has just closed.
    if (g_SelectionOpen == 0)
    {
        return 0;
    }
    for (const SelectionKey& key : kSelectionKeys)
    {
        if (static_cast<WPARAM>(key.id) == id)
        {
            RunKey(window, key);
            break;
        }
    }
    return 0;
}

void TakeSelectionKeys(HWND window)
{
    int taken = 0;
    for (size_t i = 0; i < std::size(kSelectionKeys); ++i)
    {
        const SelectionKey& key = kSelectionKeys[i];
        if (!s_KeyTaken[i])
        {
            // One step per press, as the hot key gives: a held key does not run through the list.
            s_KeyTaken[i] = ::RegisterHotKey(window, key.id, MOD_NOREPEAT, key.virtualKey) != FALSE;
            if (!s_KeyTaken[i])
            {
                g_DebugLog->Write(L"キー登録失敗(0x%02x) ErrorCode:%d", key.virtualKey, ::GetLastError());
            }
        }
        taken += s_KeyTaken[i] ? 1 : 0;
    }
    g_DebugLog->Write(L"キー受付開始:%d個", taken);
}

void ReleaseSelectionKeys(HWND window)
{
    bool released = false;
    for (size_t i = 0; i < std::size(kSelectionKeys); ++i)
    {
        if (s_KeyTaken[i])
        {
            ::UnregisterHotKey(window, kSelectionKeys[i].id);
            s_KeyTaken[i] = false;
            released = true;
        }
    }
    if (released)
    {
        g_DebugLog->Write(L"キー受付終了");
    }
}
