#include "switch/view/SwitchView.h"

#include "switch/view/Artwork.h"
#include "switch/view/GdiPlus.h"
#include "switch/view/GdiplusSession.h"
#include "switch/view/Overlay.h"
#include "switch/view/Resample.h"

#include <strsafe.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <vector>

namespace
{
constexpr wchar_t kTextFamily[] = L"Arial Black";
constexpr Gdiplus::REAL kTextLineStep =
    20.0f; // at 96 DPI the three lines start 6, 26 and 46 below the icon top
constexpr Gdiplus::REAL kTextTop = 6.0f;

const Gdiplus::Color kTextOnSelected(255, 227, 241, 250);
const Gdiplus::Color kTextOnUnselected(255, 125, 172, 205);

// The key colour, see-through on the screen, where nothing else is drawn.
void FillWithKey(const PixelRows& frame)
{
    for (int y = 0; y < frame.height; ++y)
    {
        BYTE* out = frame.Row(y);
        for (int x = 0; x < frame.width; ++x, out += 3)
        {
            out[0] = GetBValue(kKeyColor);
            out[1] = GetGValue(kKeyColor);
            out[2] = GetRValue(kKeyColor);
        }
    }
}

// Nearest source pixel for each destination pixel; pieces outside either bitmap are cut off.
void StretchPiece(const BackgroundPiece& piece, const ConstPixelRows& source, const PixelRows& target)
{
    const IconRect& d = piece.destination;
    const IconRect& s = piece.source;
    if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0 || s.x < 0 || s.y < 0 ||
        s.x + s.width > source.width || s.y + s.height > source.height)
    {
        return;
    }
    for (INT32 row = 0; row < d.height; ++row)
    {
        const INT32 y = d.y + row;
        if (y < 0 || y >= target.height)
        {
            continue;
        }
        const BYTE* in = source.Row(s.y + StretchedOffset(row, d.height, s.height));
        BYTE* out = target.Row(y);
        for (INT32 column = 0; column < d.width; ++column)
        {
            const INT32 x = d.x + column;
            if (x < 0 || x >= target.width)
            {
                continue;
            }
            const INT32 sourceColumn = s.x + StretchedOffset(column, d.width, s.width);
            memcpy(out + 3 * x, in + 3 * sourceColumn, 3);
        }
    }
}

// The icon's pixels at (left, top) of the frame, but for those in the icon colour key, which leave
// the panel showing; what lies outside the frame is cut off.
void DrawKeyed(const ConstPixelRows& icon, const PixelRows& frame, int left, int top)
{
    for (int row = 0; row < icon.height; ++row)
    {
        const int y = top + row;
        if (y < 0 || y >= frame.height)
        {
            continue;
        }
        const BYTE* in = icon.Row(row);
        BYTE* out = frame.Row(y);
        for (int column = 0; column < icon.width; ++column, in += 3)
        {
            const int x = left + column;
            if (x >= 0 && x < frame.width && !IsIconKey(in))
            {
                memcpy(out + 3 * x, in, 3);
            }
        }
    }
}
} // namespace

CResolutionFont::CResolutionFont(const wchar_t* family, float points)
    : m_Family(std::make_unique<Gdiplus::FontFamily>(family))
{
    // The generic family belongs to GDI+ and lives until it is shut down.
    const Gdiplus::FontFamily* chosen =
        m_Family->GetLastStatus() == Gdiplus::Ok ? m_Family.get() : Gdiplus::FontFamily::GenericSansSerif();
    m_Font = std::make_unique<Gdiplus::Font>(chosen, points, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
}

CResolutionFont::~CResolutionFont() = default;

CSwitchView::CSwitchView(HWND window, HINSTANCE instance)
    : m_Window(window), m_Instance(instance), m_Dpi(OverlayDpi()), m_Accessibility(window, instance)
{
}

CSwitchView::~CSwitchView() = default;

void CSwitchView::CalcBlockSize(UINT count, INT32& width, INT32& height) const
{
    const BlockSize size = CalcBlockSizeFor(count, GetSystemMetrics(SM_CXSCREEN), m_Dpi);
    width = size.width;
    height = size.height;
}

BOOL CSwitchView::SetWindowLayout(UINT patternCount, UINT resolutionCount)
{
    m_PatternCount = patternCount;
    m_ResolutionCount = resolutionCount;
    m_LaidOut = true;
    const WindowPlacement place = CalcWindowPlacement(
        patternCount, resolutionCount, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), m_Dpi);
    return SetWindowPos(m_Window, nullptr, place.x, place.y, place.width, place.height,
                        SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSwitchView::ChangeDpi(UINT dpi)
{
    if (dpi == 0 || dpi == m_Dpi)
    {
        return;
    }
    m_Dpi = dpi;
    if (m_LaidOut)
    {
        SetWindowLayout(m_PatternCount, m_ResolutionCount);
        InvalidateRect(m_Window, nullptr, FALSE);
    }
}

UINT CSwitchView::IconsPerRowNow() const
{
    RECT rect = {};
    GetWindowRect(m_Window, &rect);
    return IconsPerRow(rect.right - rect.left, m_Dpi);
}

IconRect CSwitchView::GetIconRect(int index) const
{
    return IconRectFor(index, m_PatternCount, IconsPerRowNow(), m_Dpi);
}

int CSwitchView::HitTest(UINT patternCount, UINT resolutionCount, LPARAM point) const
{
    const int x = static_cast<int>(point & 0xFFFF);
    const int y = static_cast<int>((point >> 16) & 0xFFFF);
    return HitTestFor(patternCount, resolutionCount, IconsPerRowNow(), x, y, m_Dpi);
}

int CSwitchView::ItemAt(int x, int y) const
{
    return HitTestFor(m_PatternCount, m_ResolutionCount, IconsPerRowNow(), x, y, m_Dpi);
}

LRESULT CSwitchView::AnswerGetObject(WPARAM flags, const OverlayItems& items)
{
    return m_Accessibility.Answer(flags, *this, items);
}

void CSwitchView::InvalidateIcon(int index) const
{
    const IconRect icon = GetIconRect(index);
    const RECT rect = {icon.x, icon.y, icon.x + icon.width, icon.y + icon.height};
    InvalidateRect(m_Window, &rect, FALSE);
}

void CSwitchView::BeginDraw(HDC dc)
{
    m_PaintDc = dc;
    RECT rect = {};
    GetWindowRect(m_Window, &rect);
    m_FrameReady = m_Frame.Prepare(dc, rect.right - rect.left, rect.bottom - rect.top);
}

void CSwitchView::EndDraw()
{
    m_Graphics.reset();
    if (m_FrameReady)
    {
        GdiFlush();
        const PixelRows& frame = m_Frame.Pixels();
        BitBlt(m_PaintDc, 0, 0, frame.width, frame.height, m_Frame.Dc(), 0, 0, SRCCOPY);
    }
    m_FrameReady = false;
    m_PaintDc = nullptr;
}

void CSwitchView::SyncFrame() const
{
    if (m_Graphics)
    {
        m_Graphics->Flush(Gdiplus::FlushIntentionSync);
    }
    GdiFlush();
}

void CSwitchView::DrawBackground(WORD bitmapId)
{
    if (!m_FrameReady)
    {
        return;
    }
    SyncFrame();
    const PixelRows& frame = m_Frame.Pixels();
    const ConstPixelRows& panel = Panel(bitmapId);
    if (panel.bits == nullptr)
    {
        FillWithKey(frame);
        return;
    }
    // The panel fills the window, and its see-through parts already have the key colour.
    for (int y = 0; y < frame.height; ++y)
    {
        memcpy(frame.Row(y), panel.Row(y), static_cast<size_t>(3 * frame.width));
    }
}

// The pieces are stretched here, pixel by pixel, and the panel is copied 1:1: a filtered or rounded
// stretch would let the magenta around a piece bleed into its first or last row.
const ConstPixelRows& CSwitchView::Panel(WORD bitmapId)
{
    const PixelRows& frame = m_Frame.Pixels();
    if (m_Panel.pixels.bits != nullptr && m_Panel.bitmapId == bitmapId &&
        m_Panel.pixels.width == frame.width && m_Panel.pixels.height == frame.height && m_Panel.dpi == m_Dpi)
    {
        return m_Panel.pixels;
    }
    m_Panel = {};
    const CArtwork background(m_Instance, bitmapId, m_Dpi);
    if (background.Pixels().bits == nullptr)
    {
        return m_Panel.pixels;
    }
    const int stride = 3 * frame.width;
    m_Panel.bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(frame.height), 0);
    const PixelRows composed = {m_Panel.bits.data(), frame.width, frame.height, stride};
    for (const BackgroundPiece& piece : BackgroundPieces(frame.width, frame.height, m_Dpi))
    {
        StretchPiece(piece, background.Pixels(), composed);
    }
    m_Panel.pixels = {m_Panel.bits.data(), frame.width, frame.height, stride};
    m_Panel.bitmapId = bitmapId;
    m_Panel.dpi = m_Dpi;
    return m_Panel.pixels;
}

void CSwitchView::DrawIcon(int index, WORD bitmapId)
{
    if (!m_FrameReady)
    {
        return;
    }
    const CArtwork artwork(m_Instance, bitmapId, m_Dpi);
    const ConstPixelRows& pixels = artwork.Pixels();
    if (pixels.bits == nullptr)
    {
        return;
    }
    SyncFrame();
    const IconRect icon = GetIconRect(index);
    if (pixels.width == icon.width && pixels.height == icon.height)
    {
        DrawKeyed(pixels, m_Frame.Pixels(), icon.x, icon.y);
        return;
    }
    // A DPI without a set of its own: the next larger set, resampled to the icon's size.
    if (icon.width <= 0 || icon.height <= 0)
    {
        return;
    }
    std::vector<BYTE> scaled(static_cast<size_t>(3 * icon.width) * static_cast<size_t>(icon.height));
    const PixelRows target = {scaled.data(), icon.width, icon.height, 3 * icon.width};
    ResampleArea(pixels, target);
    DrawKeyed({scaled.data(), icon.width, icon.height, 3 * icon.width}, m_Frame.Pixels(), icon.x, icon.y);
}

void CSwitchView::DrawResolutionText(int index, DWORD width, DWORD height, DWORD selected)
{
    if (!m_FrameReady || !StartGdiplus())
    {
        return;
    }
    if (!m_Graphics)
    {
        GdiFlush();
        m_Graphics = std::make_unique<Gdiplus::Graphics>(m_Frame.Dc());
        m_Graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    }
    const IconRect icon = GetIconRect(index);
    wchar_t widthText[16];
    wchar_t heightText[16];
    StringCchPrintfW(widthText, ARRAYSIZE(widthText), L"%u", width);
    StringCchPrintfW(heightText, ARRAYSIZE(heightText), L"%u", height);
    constexpr wchar_t kTimes[] = L"\u00D7";
    const wchar_t* const lines[] = {widthText, kTimes, heightText};

    // The font is sized in points for the device, whose DPI (the system's) may differ from the
    // overlay's monitor: the size in pixels follows the overlay's DPI.
    const Gdiplus::REAL scale = static_cast<Gdiplus::REAL>(m_Dpi) / static_cast<Gdiplus::REAL>(kBaseDpi);
    const Gdiplus::REAL deviceDpi = m_Graphics->GetDpiY();
    const CResolutionFont font(kTextFamily, deviceDpi > 0 ? kResolutionTextPoints *
                                                                static_cast<Gdiplus::REAL>(m_Dpi) / deviceDpi
                                                          : kResolutionTextPoints);
    const Gdiplus::SolidBrush brush(selected != 0 ? kTextOnSelected : kTextOnUnselected);
    Gdiplus::StringFormat format(0, LANG_NEUTRAL);
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::REAL top = static_cast<Gdiplus::REAL>(icon.y) + kTextTop * scale;
    for (const wchar_t* line : lines)
    {
        const Gdiplus::RectF box(static_cast<Gdiplus::REAL>(icon.x), top,
                                 static_cast<Gdiplus::REAL>(icon.width),
                                 static_cast<Gdiplus::REAL>(icon.height));
        m_Graphics->DrawString(line, static_cast<INT>(wcslen(line)), font.Get(), box, &format, &brush);
        top += kTextLineStep * scale;
    }
}
