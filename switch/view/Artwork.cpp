#include "switch/view/Artwork.h"

#include "switch/view/GdiPlus.h"

#include <shlwapi.h>

void CArtwork::StreamTraits::Close(Handle stream)
{
    stream->Release();
}

CArtwork::CArtwork(HINSTANCE instance, WORD id, UINT dpi)
{
    const ArtworkSet& set = ArtworkFor(dpi);
    const LPCWSTR name = MAKEINTRESOURCEW(ArtworkId(id, set));
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    if (set.format == ArtworkFormat::Bitmap)
    {
        // GDI+ reads the resource's own pixels where they lie, for the module's life; LoadBitmapW
        // would copy them into a device bitmap and GDI+ copy them out of it again.
        HRSRC found = FindResourceW(instance, name, RT_BITMAP);
        HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
        const auto* info = loaded != nullptr ? static_cast<const BITMAPINFO*>(LockResource(loaded)) : nullptr;
        if (info == nullptr)
        {
            return;
        }
        const BITMAPINFOHEADER& header = info->bmiHeader;
        const DWORD colours = header.biClrUsed != 0    ? header.biClrUsed
                              : header.biBitCount <= 8 ? 1u << header.biBitCount
                                                       : 0;
        const DWORD masks = header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER)
                                ? 3 * sizeof(DWORD)
                                : 0;
        const BYTE* bits =
            reinterpret_cast<const BYTE*>(info) + header.biSize + masks + colours * sizeof(RGBQUAD);
        bitmap = std::make_unique<Gdiplus::Bitmap>(info, const_cast<BYTE*>(bits));
    }
    else
    {
        // The stream copies the bytes; GDI+ may read it until the bitmap is gone.
        HRSRC found = FindResourceW(instance, name, kPngResourceType);
        HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (bytes == nullptr)
        {
            return;
        }
        m_Stream.reset(SHCreateMemStream(static_cast<const BYTE*>(bytes), SizeofResource(instance, found)));
        if (!m_Stream)
        {
            return;
        }
        // Without colour management: the pixels as stored, the key colour exact.
        bitmap = std::make_unique<Gdiplus::Bitmap>(m_Stream.get(), FALSE);
    }
    if (bitmap->GetLastStatus() == Gdiplus::Ok)
    {
        m_Bitmap = std::move(bitmap);
    }
}

CArtwork::~CArtwork() = default;
