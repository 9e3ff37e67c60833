#include "switch/view/Frame.h"

bool CFrame::Prepare(HDC dc, int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        return false;
    }
    if (m_Dc && m_Pixels.width == width && m_Pixels.height == height)
    {
        return true;
    }
    m_Dc.reset();
    m_Bitmap.reset();
    m_Pixels = {};

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject bitmap(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueHandle<DcTraits> memory(::CreateCompatibleDC(dc));
    if (!bitmap || bits == nullptr || !memory || ::SelectObject(memory.get(), bitmap.get()) == nullptr)
    {
        return false;
    }
    m_Bitmap = std::move(bitmap);
    m_Dc = std::move(memory);
    m_Pixels = {static_cast<BYTE*>(bits), width, height, (3 * width + 3) & ~3};
    return true;
}
