// Area-weighted resampling of 24-bit pixels, for drawing an artwork set at a DPI it was not made
// for. Each target pixel is the average of the source pixels it covers, each weighted by how much
// of it is covered. Key-coloured source pixels take no part, and a target pixel that covers
// nothing else stays key-coloured: the colour key cuts out the same shapes, and no blend with
// the key colour is ever drawn.
#pragma once

#include <windows.h>

#include <cstddef>

// Rows of blue, green, red bytes, stride bytes apart (negative for a bottom-up bitmap, whose bits
// then point at its top row).
template <typename Byte> struct BasicPixelRows
{
    Byte* bits;
    int width;
    int height;
    int stride;

    Byte* Row(int y) const { return bits + static_cast<ptrdiff_t>(y) * stride; }
};
using PixelRows = BasicPixelRows<BYTE>;
using ConstPixelRows = BasicPixelRows<const BYTE>;

// The icon colour key: magenta, with green up to 2.
bool IsIconKey(const BYTE* bgr);

void ResampleArea(const ConstPixelRows& source, const PixelRows& target);
