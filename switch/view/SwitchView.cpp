#include "switch/view/SwitchView.h"

#include "switch/view/Artwork.h"
#include "switch/view/GdiPlus.h"
#include "switch/view/Resample.h"

#include <strsafe.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

namespace
{
constexpr wchar_t kTextFamily[] = L"Arial Black";
constexpr Gdiplus::REAL kTextLineStep =
    20.0f; // at 96 DPI the three lines start 6, 26 and 46 below the icon top
constexpr Gdiplus::REAL kTextTop = 6.0f;

const Gdiplus::Color kClearColor(255, 255, 0, 255);
const Gdiplus::Color kIconKeyLow(255, 255, 0, 255);
const Gdiplus::Color kIconKeyHigh(255, 255, 2, 255);
const Gdiplus::Color kTextOnSelected(255, 227, 241, 250);
const Gdiplus::Color kTextOnUnselected(255, 125, 172, 205);

// Nearest source pixel for each destination pixel; pieces outside either bitmap are cut off.
void StretchPiece(const BackgroundPiece& piece, const Gdiplus::BitmapData& source,
                  const Gdiplus::BitmapData& target)
{
    const IconRect& d = piece.destination;
    const IconRect& s = piece.source;
    if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0 || s.x < 0 || s.y < 0 ||
        s.x + s.width > static_cast<INT32>(source.Width) ||
        s.y + s.height > static_cast<INT32>(source.Height))
    {
        return;
    }
    for (INT32 row = 0; row < d.height; ++row)
    {
        const INT32 y = d.y + row;
        if (y < 0 || y >= static_cast<INT32>(target.Height))
        {
            continue;
        }
        const INT32 sourceRow = s.y + StretchedOffset(row, d.height, s.height);
        const auto* in =
            static_cast<const BYTE*>(source.Scan0) + static_cast<ptrdiff_t>(sourceRow) * source.Stride;
        auto* out = static_cast<BYTE*>(target.Scan0) + static_cast<ptrdiff_t>(y) * target.Stride;
        for (INT32 column = 0; column < d.width; ++column)
        {
            const INT32 x = d.x + column;
            if (x < 0 || x >= static_cast<INT32>(target.Width))
            {
                continue;
            }
            const INT32 sourceColumn = s.x + StretchedOffset(column, d.width, s.width);
            memcpy(out + 3 * x, in + 3 * sourceColumn, 3);
        }
    }
}

// A new 24-bit bitmap of the given size whose pixels fill makes from those of bitmap; null when
// either cannot be locked.
template <typename Fill>
std::unique_ptr<Gdiplus::Bitmap> Derived(Gdiplus::Bitmap& bitmap, int width, int height, const Fill& fill)
{
    if (width <= 0 || height <= 0)
    {
        return nullptr;
    }
    auto derived = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat24bppRGB);
    const Gdiplus::Rect all(0, 0, width, height);
    const Gdiplus::Rect whole(0, 0, static_cast<INT>(bitmap.GetWidth()),
                              static_cast<INT>(bitmap.GetHeight()));
    Gdiplus::BitmapData source = {};
    Gdiplus::BitmapData target = {};
    if (derived->GetLastStatus() != Gdiplus::Ok ||
        bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat24bppRGB, &source) != Gdiplus::Ok)
    {
        return nullptr;
    }
    if (derived->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat24bppRGB, &target) != Gdiplus::Ok)
    {
        bitmap.UnlockBits(&source);
        return nullptr;
    }
    fill(source, target);
    derived->UnlockBits(&target);
    bitmap.UnlockBits(&source);
    return derived;
}

// The bitmap at another size by area-weighted resampling: GDI+'s own filters blend the edge pixels
// with what lies outside the bitmap.
std::unique_ptr<Gdiplus::Bitmap> Resampled(Gdiplus::Bitmap& bitmap, int width, int height)
{
    return Derived(bitmap, width, height,
                   [](const Gdiplus::BitmapData& source, const Gdiplus::BitmapData& target)
                   {
                       ResampleArea({static_cast<BYTE*>(source.Scan0), static_cast<int>(source.Width),
                                     static_cast<int>(source.Height), source.Stride},
                                    {static_cast<BYTE*>(target.Scan0), static_cast<int>(target.Width),
                                     static_cast<int>(target.Height), target.Stride});
                   });
}

// The panel of the window's size from the background of the artwork set for the DPI; null when it
// cannot be made. The pieces are stretched here, pixel by pixel, and the panel is drawn 1:1: a
// filtered or rounded stretch inside GDI+ would let the magenta around a piece bleed into its first
// or last row (Wine's nearest-neighbour stretch leaves such a see-through line).
std::unique_ptr<Gdiplus::Bitmap> ComposePanel(HINSTANCE instance, WORD bitmapId, int width, int height,
                                              UINT dpi)
{
    const CArtwork background(instance, bitmapId, dpi);
    if (background.Get() == nullptr)
    {
        return nullptr;
    }
    return Derived(*background.Get(), width, height,
                   [&](const Gdiplus::BitmapData& source, const Gdiplus::BitmapData& target)
                   {
                       for (const BackgroundPiece& piece : BackgroundPieces(width, height, dpi))
                       {
                           StretchPiece(piece, source, target);
                       }
                   });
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
    : m_Window(window), m_Instance(instance), m_Dpi(OverlayDpi())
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
    return SetWindowPos(m_Window, nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER);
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

void CSwitchView::InvalidateIcon(int index) const
{
    const IconRect icon = GetIconRect(index);
    const RECT rect = {icon.x, icon.y, icon.x + icon.width, icon.y + icon.height};
    InvalidateRect(m_Window, &rect, FALSE);
}

void CSwitchView::BeginDraw(HDC dc)
{
    m_PaintDc = dc;
    m_Graphics = std::make_unique<Gdiplus::Graphics>(dc);
    m_Graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
}

void CSwitchView::EndDraw()
{
    m_Graphics.reset();
}

void CSwitchView::DrawBackground(WORD bitmapId)
{
    if (!m_Graphics)
    {
        return;
    }
    RECT rect = {};
    GetWindowRect(m_Window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    Gdiplus::Bitmap* panel = Panel(bitmapId, width, height);
    if (panel == nullptr)
    {
        m_Graphics->Clear(kClearColor);
        return;
    }
    // The panel fills the window and its see-through parts already have the key colour, so it goes
    // on unkeyed: a colour key sends GDI+ down its slow per-pixel path to draw the same pixels.
    const Gdiplus::Rect all(0, 0, width, height);
    m_Graphics->DrawImage(panel, all, 0, 0, width, height, Gdiplus::UnitPixel);
}

Gdiplus::Bitmap* CSwitchView::Panel(WORD bitmapId, int width, int height)
{
    if (!m_Panel.bitmap || m_Panel.bitmapId != bitmapId || m_Panel.width != width ||
        m_Panel.height != height || m_Panel.dpi != m_Dpi)
    {
        m_Panel = {ComposePanel(m_Instance, bitmapId, width, height, m_Dpi), bitmapId, width, height, m_Dpi};
    }
    return m_Panel.bitmap.get();
}

void CSwitchView::DrawIcon(int index, WORD bitmapId)
{
    if (!m_Graphics)
    {
        return;
    }
    const CArtwork artwork(m_Instance, bitmapId, m_Dpi);
    if (artwork.Get() == nullptr)
    {
        return;
    }
    Gdiplus::Bitmap& bitmap = *artwork.Get();
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorKey(kIconKeyLow, kIconKeyHigh, Gdiplus::ColorAdjustTypeBitmap);
    const IconRect icon = GetIconRect(index);
    const Gdiplus::Rect destination(icon.x, icon.y, icon.width, icon.height);
    const INT sourceWidth = static_cast<INT>(bitmap.GetWidth());
    const INT sourceHeight = static_cast<INT>(bitmap.GetHeight());
    if (sourceWidth == icon.width && sourceHeight == icon.height)
    {
        m_Graphics->DrawImage(&bitmap, destination, 0, 0, sourceWidth, sourceHeight, Gdiplus::UnitPixel,
                              &attributes);
        return;
    }
    // A DPI without a set of its own: the next larger set, resampled to the icon's size.
    const std::unique_ptr<Gdiplus::Bitmap> scaled = Resampled(bitmap, icon.width, icon.height);
    if (scaled)
    {
        m_Graphics->DrawImage(scaled.get(), destination, 0, 0, icon.width, icon.height, Gdiplus::UnitPixel,
                              &attributes);
    }
}

void CSwitchView::DrawResolutionText(int index, DWORD width, DWORD height, DWORD selected)
{
    if (!m_Graphics)
    {
        return;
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
