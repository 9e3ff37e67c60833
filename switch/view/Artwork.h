// The overlay's bitmaps come in one set per scaling: 100, 125, 150 and 200 %. The 100 % set has
// the ids of resource.h; each other set holds the same pictures under those ids plus its offset
// (161 is 1161 at 125 %, 2161 at 150 %, 3161 at 200 %), each bitmap ScaleToDpi of its 100 % size.
#pragma once

#include "switch/common/UniqueHandle.h"
#include "switch/view/Dpi.h"

#include <windows.h>

#include <iterator>
#include <memory>

namespace Gdiplus
{
class Bitmap;
} // namespace Gdiplus
struct IStream;

// How a set is stored: 24-bit BITMAP resources (the 100 % set), or 24-bit RGB PNG under the
// resource type kPngResourceType, which holds nothing that would convert the colours.
enum class ArtworkFormat
{
    Bitmap,
    Png,
};

constexpr wchar_t kPngResourceType[] = L"PNG";

struct ArtworkSet
{
    UINT dpi;
    WORD idOffset;
    ArtworkFormat format;
};

constexpr ArtworkSet kArtworkSets[] = {{96, 0, ArtworkFormat::Bitmap},
                                       {120, 1000, ArtworkFormat::Png},
                                       {144, 2000, ArtworkFormat::Png},
                                       {192, 3000, ArtworkFormat::Png}};

// The set drawn at this DPI: the one made for it, else the next larger one, drawn scaled down;
// beyond the largest, the largest, drawn scaled up.
constexpr const ArtworkSet& ArtworkFor(UINT dpi)
{
    for (const ArtworkSet& set : kArtworkSets)
    {
        if (set.dpi >= dpi)
        {
            return set;
        }
    }
    return kArtworkSets[std::size(kArtworkSets) - 1];
}

constexpr WORD ArtworkId(WORD id, const ArtworkSet& set)
{
    return static_cast<WORD>(id + set.idOffset);
}

// One bitmap of the set drawn at a DPI, loaded from the module's resources for as long as it is
// drawn from: a BITMAP resource read in place, a PNG decoded by GDI+ without colour management.
// Needs GDI+ started.
class CArtwork
{
public:
    // id: the bitmap's 100 % id (resource.h).
    CArtwork(HINSTANCE instance, WORD id, UINT dpi);
    ~CArtwork();
    CArtwork(const CArtwork&) = delete;
    CArtwork& operator=(const CArtwork&) = delete;

    // Null when the resource is missing or does not decode.
    Gdiplus::Bitmap* Get() const { return m_Bitmap.get(); }

private:
    struct StreamTraits
    {
        using Handle = IStream*;
        static Handle Invalid() { return nullptr; }
        static void Close(Handle stream);
    };

    // What a decoded PNG is read from until the GDI+ bitmap is gone: declared first, so it
    // outlives the bitmap.
    UniqueHandle<StreamTraits> m_Stream;
    std::unique_ptr<Gdiplus::Bitmap> m_Bitmap;
};
