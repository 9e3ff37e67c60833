// Screen captures for visual checks: the whole virtual desktop as pixels, saved as PNG.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support
{
class Screenshot
{
public:
    // Captures the screen now (what is on the desktop, layered windows included).
    static Screenshot Capture();
    // Copies the top-left width x height pixels of a device context (a picture drawn in memory).
    static Screenshot Capture(HDC source, int width, int height);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    // The colour at a screen point; black outside the capture.
    COLORREF Pixel(int x, int y) const;
    // True when both captures are as large and every pixel is the same.
    bool SamePicture(const Screenshot& other) const;
    // Writes the capture as a PNG file; true on success.
    bool SavePng(const std::wstring& path) const;

private:
    int m_Width = 0;
    int m_Height = 0;
    std::vector<DWORD> m_Pixels; // top-down BGRA
};
} // namespace testing_support
