// Reads single screen pixels as fast as the system allows, for timing when pixels change.
#pragma once

#include "switch/common/UniqueHandle.h"

#include <windows.h>

#include <vector>

namespace bench
{
// Milliseconds on the high-resolution clock.
double NowMs();

class ScreenProbe
{
public:
    ScreenProbe();
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    // The colour on the screen now, layered windows included.
    COLORREF Pixel(int x, int y);
    // Reads the pixel until it has the colour; the time of the first matching read, or a negative
    // value when the time-out passed first.
    double WaitForColour(int x, int y, COLORREF colour, double timeoutMs);
    // A block of the screen, row by row.
    std::vector<COLORREF> Block(int x, int y, int width, int height);

private:
    HDC m_Screen = nullptr;
    HDC m_Memory = nullptr;
    UniqueGdiObject m_Bitmap;
    HGDIOBJ m_Old = nullptr;
    const DWORD* m_Bits = nullptr;
};

// Distance of two colours: the largest difference of the three channels.
int ColourDistance(COLORREF a, COLORREF b);
} // namespace bench
