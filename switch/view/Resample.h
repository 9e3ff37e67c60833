// Area-weighted resampling of 24-bit pixels, for drawing an artwork set at a DPI it was not made
// for. Each target pixel is the average of the source pixels it covers, each weighted by how much
// of it is covered. Key-coloured source pixels take no part, and a target pixel that covers
// nothing else stays key-coloured: the colour key cuts out the same shapes, and no blend with
// the key colour is ever drawn.
#pragma once

#include <windows.h>

// Rows of blue, green, red bytes, stride bytes apart.
struct PixelRows
{
    BYTE* bits;
    int width;
    int height;
    int stride;
};

// The icon colour key: magenta, with green up to 2.
bool IsIconKey(const BYTE* bgr);

void ResampleArea(const PixelRows& source, const PixelRows& target);
