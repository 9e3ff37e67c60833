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
        m_Handle.reset(LoadBitmapW(instance, name));
        if (!m_Handle)
        {
            return;
        }
        bitmap = std::make_unique<Gdiplus::Bitmap>(static_cast<HBITMAP>(m_Handle.get()), nullptr);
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
