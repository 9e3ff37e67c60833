// The pixels of one artwork bitmap as the overlay draws from it: through CArtwork and GDI+.
#pragma once

#include <windows.h>

#include <vector>

#include "switch/view/Artwork.h"
#include "switch/view/GdiPlus.h"

struct DecodedArtwork
{
    LONG width = 0; // 0: not loaded, or not readable as 24-bit pixels
    LONG height = 0;
    std::vector<COLORREF> pixels; // row by row, top first

    COLORREF At(LONG x, LONG y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

inline DecodedArtwork DecodeArtwork(HINSTANCE instance, WORD id, UINT dpi)
{
    DecodedArtwork decoded;
    const CArtwork artwork(instance, id, dpi);
    Gdiplus::Bitmap* bitmap = artwork.Get();
    if (bitmap == nullptr)
    {
        return decoded;
    }
    const LONG width = static_cast<LONG>(bitmap->GetWidth());
    const LONG height = static_cast<LONG>(bitmap->GetHeight());
    const Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data = {};
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat24bppRGB, &data) != Gdiplus::Ok)
    {
        return decoded;
    }
    for (LONG y = 0; y < height; ++y)
    {
        const auto* row = static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        for (LONG x = 0; x < width; ++x)
        {
            decoded.pixels.push_back(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
        }
    }
    bitmap->UnlockBits(&data);
    decoded.width = width;
    decoded.height = height;
    return decoded;
}
