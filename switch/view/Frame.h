// The overlay's picture while a paint composes it: a 24-bit top-down DIB section in a memory DC,
// kept from paint to paint and made again when the window's size changes. A paint writes the panel
// and the icons into its pixels and copies it to the window in one BitBlt.
#pragma once

#include "switch/common/UniqueHandle.h"
#include "switch/view/Resample.h"

#include <windows.h>

class CFrame
{
public:
    // A frame of this size, compatible with dc; false when it cannot be made.
    bool Prepare(HDC dc, int width, int height);

    HDC Dc() const { return m_Dc.get(); }
    const PixelRows& Pixels() const { return m_Pixels; }

private:
    struct DcTraits
    {
        using Handle = HDC;
        static Handle Invalid() { return nullptr; }
        static void Close(Handle dc) { ::DeleteDC(dc); }
    };

    UniqueGdiObject m_Bitmap; // declared first: the DC holding it goes first
    UniqueHandle<DcTraits> m_Dc;
    PixelRows m_Pixels = {};
};
