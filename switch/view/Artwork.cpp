#include "switch/view/Artwork.h"

#include "switch/common/UniqueHandle.h"
#include "switch/view/GdiPlus.h"
#include "switch/view/GdiplusSession.h"

#include <shlwapi.h>

#include <cstdlib>
#include <memory>

namespace
{
struct StreamTraits
{
    using Handle = IStream*;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle stream) { stream->Release(); }
};
using UniqueStream = UniqueHandle<StreamTraits>;

// DIB rows are padded to whole DWORDs.
constexpr int StrideOf24Bit(int width)
{
    return (3 * width + 3) & ~3;
}
} // namespace

CArtwork::CArtwork(HINSTANCE instance, WORD id, UINT dpi)
{
    const ArtworkSet& set = ArtworkFor(dpi);
    const LPCWSTR name = MAKEINTRESOURCEW(ArtworkId(id, set));
    if (!(set.format == ArtworkFormat::Bitmap ? ReadBitmap(instance, name) : DecodePng(instance, name)))
    {
        m_Pixels = {};
    }
}

bool CArtwork::ReadBitmap(HINSTANCE instance, LPCWSTR name)
{
    // The resource's own pixels, where they lie for the module's life: LoadBitmapW would copy them
    // into a device bitmap first.
    HRSRC found = FindResourceW(instance, name, RT_BITMAP);
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const auto* info = loaded != nullptr ? static_cast<const BITMAPINFO*>(LockResource(loaded)) : nullptr;
    if (info == nullptr)
    {
        return false;
    }
    const DWORD size = SizeofResource(instance, found);
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (size < sizeof(BITMAPINFOHEADER) || header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
        header.biBitCount != 24 || header.biCompression != BI_RGB || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biWidth > 0x7FFF || std::abs(header.biHeight) > 0x7FFF)
    {
        return false;
    }
    const int width = static_cast<int>(header.biWidth);
    const int height = std::abs(static_cast<int>(header.biHeight));
    const int stride = StrideOf24Bit(width);
    const size_t offset = header.biSize + static_cast<size_t>(header.biClrUsed) * sizeof(RGBQUAD);
    if (header.biClrUsed > 256 || offset + static_cast<size_t>(stride) * static_cast<size_t>(height) > size)
    {
        return false;
    }
    const BYTE* bits = reinterpret_cast<const BYTE*>(info) + offset;
    // A positive height stores the bottom row first.
    m_Pixels = header.biHeight > 0 ? ConstPixelRows{bits + static_cast<ptrdiff_t>(height - 1) * stride, width,
                                                    height, -stride}
                                   : ConstPixelRows{bits, width, height, stride};
    return true;
}

bool CArtwork::DecodePng(HINSTANCE instance, LPCWSTR name)
{
    HRSRC found = FindResourceW(instance, name, kPngResourceType);
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || !StartGdiplus())
    {
        return false;
    }
    // The stream copies the bytes; GDI+ may read it until the bitmap is gone.
    const UniqueStream stream(
        SHCreateMemStream(static_cast<const BYTE*>(bytes), SizeofResource(instance, found)));
    if (!stream)
    {
        return false;
    }
    // Without colour management: the pixels as stored, the key colour exact.
    const auto bitmap = std::make_unique<Gdiplus::Bitmap>(stream.get(), FALSE);
    if (bitmap->GetLastStatus() != Gdiplus::Ok)
    {
        return false;
    }
    const int width = static_cast<int>(bitmap->GetWidth());
    const int height = static_cast<int>(bitmap->GetHeight());
    if (width <= 0 || height <= 0)
    {
        return false;
    }
    const int stride = StrideOf24Bit(width);
    m_Decoded.resize(static_cast<size_t>(stride) * static_cast<size_t>(height));
    Gdiplus::BitmapData data = {};
    data.Width = static_cast<UINT>(width);
    data.Height = static_cast<UINT>(height);
    data.Stride = stride;
    data.PixelFormat = PixelFormat24bppRGB;
    data.Scan0 = m_Decoded.data();
    const Gdiplus::Rect all(0, 0, width, height);
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                         PixelFormat24bppRGB, &data) != Gdiplus::Ok)
    {
        return false;
    }
    bitmap->UnlockBits(&data);
    m_Pixels = {m_Decoded.data(), width, height, stride};
    return true;
}
