// The overlay's bitmaps come in one set per scaling: 100, 125, 150 and 200 %. The 100 % set has
// the ids of resource.h; each other set holds the same pictures under those ids plus its offset
// (161 is 1161 at 125 %, 2161 at 150 %, 3161 at 200 %), each bitmap ScaleToDpi of its 100 % size.
#pragma once

#include "switch/view/Dpi.h"
#include "switch/view/Resample.h"

#include <windows.h>

#include <iterator>
#include <vector>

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

// One bitmap of the set drawn at a DPI, as 24-bit pixels for as long as it is drawn from: a BITMAP
// resource read where it lies in the module, a PNG decoded by GDI+ (started for it) without colour
// management into pixels of its own.
class CArtwork
{
public:
    // id: the bitmap's 100 % id (resource.h).
    CArtwork(HINSTANCE instance, WORD id, UINT dpi);

    // Null bits when the resource is missing, is not a 24-bit bitmap, or does not decode.
    const ConstPixelRows& Pixels() const { return m_Pixels; }

private:
    bool ReadBitmap(HINSTANCE instance, LPCWSTR name);
    bool DecodePng(HINSTANCE instance, LPCWSTR name);

    std::vector<BYTE> m_Decoded; // a PNG's pixels
    ConstPixelRows m_Pixels = {};
};
