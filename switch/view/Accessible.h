// The overlay for screen readers (Microsoft Active Accessibility): its client area is a list whose
// items are the icons, in the overlay's one order (patterns, then resolutions). The accessible
// object is made only when a client first asks the window for it, answers from the overlay's state
// of the moment, and is cut off from its clients when the window goes.
#pragma once

#include <windows.h>

#include <cstddef>

class CSwitchView;
class COverlayAccessible;

// What the accessible object reads of the overlay, asked anew on every call.
struct OverlayItems
{
    int (*count)();
    int (*highlighted)(); // -1 when no item is highlighted
    // The item's name in the UI language into text (capacity characters); false when it has none.
    bool (*name)(int index, wchar_t* text, size_t capacity);
};

// A string-table entry with FormatMessage inserts (%1, %2, ...: the arguments in order) into text,
// cut to capacity characters; false when the entry is missing or the text cannot be made.
bool FormatResourceText(HINSTANCE instance, UINT id, const DWORD_PTR* arguments, wchar_t* text,
                        DWORD capacity);

// COM on this thread is joined when a client first asks for the accessible object, and left
// after the message loop has ended, where COM wants it left: leaving runs a message loop of its own
// for what COM still has queued, which must not happen while the window is being destroyed.
void LeaveAccessibilityApartment();

// The overlay's side of Active Accessibility: the one accessible object. One per overlay window,
// ended with it.
class CAccessibleHost
{
public:
    CAccessibleHost(HWND window, HINSTANCE instance);
    // The window is going: its clients are cut off (their calls fail from now on) and our
    // reference is released.
    ~CAccessibleHost();
    CAccessibleHost(const CAccessibleHost&) = delete;
    CAccessibleHost& operator=(const CAccessibleHost&) = delete;

    // The answer to WM_GETOBJECT for OBJID_CLIENT (flags: its wParam); 0 when there is none.
    LRESULT Answer(WPARAM flags, const CSwitchView& view, const OverlayItems& items);
    // The item is highlighted now: selection and focus events tell screen readers so.
    void Announce(int index) const;

private:
    HWND m_Window;
    HINSTANCE m_Instance;
    COverlayAccessible* m_Object = nullptr; // one reference of ours while it exists
};
