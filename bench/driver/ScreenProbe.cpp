/*
 * Reads screen pixels by copying them into a 32-bit memory bitmap whose bits the program can
 * address directly. The constructor sets up a one-pixel bitmap that Pixel reuses on each call, and
 * WaitForColour polls Pixel without a pause, timed by NowMs. Block instead builds a bitmap of the
 * requested size for each call.
 */
#include "bench/driver/ScreenProbe.h"

#include <algorithm>
#include <cstdlib>

namespace bench
{
double NowMs()
{
    // The counter's frequency is fixed while the system runs, so one query on the first call is
    // enough.
    static const double frequency = []
    {
        LARGE_INTEGER f = {};
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now = {};
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / frequency;
}

ScreenProbe::ScreenProbe() : m_Screen(::GetDC(nullptr)), m_Memory(::CreateCompatibleDC(m_Screen))
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_Bitmap.reset(::CreateDIBSection(m_Screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    m_Bits = static_cast<const DWORD*>(bits);
    m_Old = ::SelectObject(m_Memory, m_Bitmap.get());
}

// The old bitmap goes back into the memory DC first, because GDI does not delete a bitmap that is
// still selected.
ScreenProbe::~ScreenProbe()
{
    ::SelectObject(m_Memory, m_Old);
    m_Bitmap.reset();
    ::DeleteDC(m_Memory);
    ::ReleaseDC(nullptr, m_Screen);
}

COLORREF ScreenProbe::Pixel(int x, int y)
{
    ::BitBlt(m_Memory, 0, 0, 1, 1, m_Screen, x, y, SRCCOPY | CAPTUREBLT);
    ::GdiFlush();
    // GDI may batch its calls; the flush above ensures the copy has reached the bitmap before its
    // memory is read.
    const DWORD bgra = m_Bits != nullptr ? *m_Bits : 0;
    // The bitmap stores 0x00RRGGBB and COLORREF is 0x00BBGGRR, so red and blue change places:
    // 0x00112233 becomes 0x00332211.
    return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
}

double ScreenProbe::WaitForColour(int x, int y, COLORREF colour, double timeoutMs)
{
    const double start = NowMs();
    for (;;)
    {
        const bool match = Pixel(x, y) == colour;
        // The clock is read after the pixel, so the time returned is never earlier than the
        // matching read. A match wins over the time-out, and even a time-out of 0 gets one read.
        const double now = NowMs();
        if (match)
        {
            return now;
        }
        if (now - start > timeoutMs)
        {
            return -1;
        }
    }
}

std::vector<COLORREF> ScreenProbe::Block(int x, int y, int width, int height)
{
    std::vector<COLORREF> block(static_cast<size_t>(width) * height, 0);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so the pixel at column c of row r is
    // block[r * width + c].
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject bitmap(::CreateDIBSection(m_Screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap)
    {
        // The block already has its full size here, so a failure yields black pixels, not an empty
        // vector.
        return block;
    }
    HDC memory = ::CreateCompatibleDC(m_Screen);
    HGDIOBJ old = ::SelectObject(memory, bitmap.get());
    ::BitBlt(memory, 0, 0, width, height, m_Screen, x, y, SRCCOPY | CAPTUREBLT);
    ::GdiFlush();
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    std::transform(pixels, pixels + block.size(), block.begin(),
                   [](DWORD bgra) { return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF); });
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    return block;
}

int ColourDistance(COLORREF a, COLORREF b)
{
    // For (10, 20, 30) and (12, 15, 30) the differences are 2, 5 and 0, so the distance is 5.
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}
} // namespace bench
