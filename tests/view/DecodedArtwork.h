// The pixels of one artwork bitmap as the overlay draws from it: through CArtwork.
#pragma once

#include <windows.h>

#include <vector>

#include "switch/view/Artwork.h"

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
    const ConstPixelRows& pixels = artwork.Pixels();
    if (pixels.bits == nullptr)
    {
        return decoded;
    }
    for (int y = 0; y < pixels.height; ++y)
    {
        const BYTE* row = pixels.Row(y);
        for (int x = 0; x < pixels.width; ++x)
        {
            decoded.pixels.push_back(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
        }
    }
    decoded.width = pixels.width;
    decoded.height = pixels.height;
    return decoded;
}
