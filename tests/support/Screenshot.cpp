#include "tests/support/Screenshot.h"

#include <algorithm>
using std::max;
using std::min;
#include <objidl.h>
#include <gdiplus.h>

namespace testing_support
{
namespace
{
bool PngEncoder(CLSID* clsid)
{
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
    {
        return false;
    }
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i)
    {
        if (wcscmp(encoders[i].MimeType, L"image/png") == 0)
        {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}
} // namespace

Screenshot Screenshot::Capture()
{
    HDC screen = ::GetDC(nullptr);
    Screenshot shot = Capture(screen, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    ::ReleaseDC(nullptr, screen);
    return shot;
}

Screenshot Screenshot::Capture(HDC source, int width, int height)
{
    Screenshot shot;
    shot.m_Width = width;
    shot.m_Height = height;
    shot.m_Pixels.assign(static_cast<size_t>(shot.m_Width) * shot.m_Height, 0);

    HDC memory = ::CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.m_Width;
    info.bmiHeader.biHeight = -shot.m_Height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr)
    {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, shot.m_Width, shot.m_Height, source, 0, 0, SRCCOPY | CAPTUREBLT);
        ::GdiFlush();
        std::copy_n(static_cast<const DWORD*>(bits), shot.m_Pixels.size(), shot.m_Pixels.begin());
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(memory);
    return shot;
}

COLORREF Screenshot::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
    {
        return RGB(0, 0, 0);
    }
    const DWORD bgra = m_Pixels[static_cast<size_t>(y) * m_Width + x];
    return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
}

bool Screenshot::SamePicture(const Screenshot& other) const
{
    return m_Width == other.m_Width && m_Height == other.m_Height && m_Pixels == other.m_Pixels;
}

bool Screenshot::SavePng(const std::wstring& path) const
{
    if (m_Pixels.empty())
    {
        return false;
    }
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
    {
        return false;
    }
    bool saved = false;
    {
        CLSID png;
        std::vector<DWORD> pixels(m_Pixels);
        Gdiplus::Bitmap image(m_Width, m_Height, m_Width * 4, PixelFormat32bppRGB,
                              reinterpret_cast<BYTE*>(pixels.data()));
        saved = PngEncoder(&png) && image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}
} // namespace testing_support
