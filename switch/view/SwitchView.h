// The overlay view: geometry of the real window and its drawing. A paint composes the panel and
// the icons in a frame of its own (Frame.h) and copies it to the window at its end; GDI+ writes
// only the resolution text into it.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "switch/view/Accessible.h"
#include "switch/view/Frame.h"
#include "switch/view/Layout.h"

namespace Gdiplus
{
class Font;
class FontFamily;
class Graphics;
} // namespace Gdiplus

constexpr float kResolutionTextPoints = 14.0f; // at 96 DPI

class CSwitchView
{
public:
    // Takes the DPI of the overlay's monitor.
    CSwitchView(HWND window, HINSTANCE instance);
    ~CSwitchView();
    CSwitchView(const CSwitchView&) = delete;
    CSwitchView& operator=(const CSwitchView&) = delete;

    UINT GetDpi() const { return m_Dpi; }
    // WM_DPICHANGED: a window already laid out is laid out again at the new DPI and repainted.
    void ChangeDpi(UINT dpi);

    // Block size on the primary screen.
    void CalcBlockSize(UINT count, INT32& width, INT32& height) const;
    // Sizes and places the window for both counts, without activating it; the result of SetWindowPos.
    BOOL SetWindowLayout(UINT patternCount, UINT resolutionCount);
    IconRect GetIconRect(int index) const;
    // point: the WM_LBUTTONDOWN parameter. -1 when no icon is under it.
    int HitTest(UINT patternCount, UINT resolutionCount, LPARAM point) const;
    // Repaints one icon without erasing: the panel behind it is redrawn by the next paint.
    void InvalidateIcon(int index) const;
    // The icon at a point in window coordinates, with the counts of the layout; -1 when none.
    int ItemAt(int x, int y) const;

    // Screen readers (Accessible.h): the answer to WM_GETOBJECT for the client area (flags: its
    // wParam), and the events that tell them which item is highlighted now.
    LRESULT AnswerGetObject(WPARAM flags, const OverlayItems& items);
    void AnnounceHighlight(int index) const { m_Accessibility.Announce(index); }

    // Drawing, between BeginDraw and EndDraw of one WM_PAINT. Failures leave a part undrawn.
    void BeginDraw(HDC dc);
    void EndDraw();
    void DrawBackground(WORD bitmapId);
    void DrawIcon(int index, WORD bitmapId);
    void DrawResolutionText(int index, DWORD width, DWORD height, DWORD selected);

private:
    UINT IconsPerRowNow() const;
    // The panel composed for the frame's size and DPI, made again only when one of them changes;
    // null bits when the background bitmap cannot be read.
    const ConstPixelRows& Panel(WORD bitmapId);
    // Before the frame's pixels are written: what GDI+ and GDI still hold back lands first.
    void SyncFrame() const;

    HWND m_Window;
    HINSTANCE m_Instance;
    HDC m_PaintDc = nullptr;
    bool m_FrameReady = false; // between BeginDraw and EndDraw, when the frame could be made
    CFrame m_Frame;
    std::unique_ptr<Gdiplus::Graphics> m_Graphics; // on the frame, from the paint's first text
    UINT m_PatternCount = 0;
    UINT m_ResolutionCount = 0;
    UINT m_Dpi;
    bool m_LaidOut = false;
    CAccessibleHost m_Accessibility; // cut off from its clients when the view goes

    struct PanelCache
    {
        std::vector<BYTE> bits;
        ConstPixelRows pixels = {}; // over bits; null until composed
        WORD bitmapId = 0;
        UINT dpi = 0;
    };
    PanelCache m_Panel;
};

// The resolution font: family, or GDI+'s generic sans-serif when that family is missing. It keeps
// the family it was made from: a GDI+ font may refer to its family rather than copy it.
// Exposed so the fall-back can be checked.
class CResolutionFont
{
public:
    explicit CResolutionFont(const wchar_t* family, float points = kResolutionTextPoints);
    ~CResolutionFont();
    CResolutionFont(const CResolutionFont&) = delete;
    CResolutionFont& operator=(const CResolutionFont&) = delete;

    const Gdiplus::Font* Get() const { return m_Font.get(); }

private:
    std::unique_ptr<Gdiplus::FontFamily> m_Family; // declared first: it outlives the font
    std::unique_ptr<Gdiplus::Font> m_Font;
};
