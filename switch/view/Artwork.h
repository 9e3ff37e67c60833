// The overlay's bitmaps come in one set per scaling: 100, 125, 150 and 200 %. The 100 % set has
// the ids of resource.h; each other set holds the same pictures under those ids plus its offset
// (161 is 1161 at 125 %, 2161 at 150 %, 3161 at 200 %), each bitmap ScaleToDpi of its 100 % size.
#pragma once

#include "switch/view/Dpi.h"

#include <windows.h>

#include <iterator>

struct ArtworkSet
{
    UINT dpi;
    WORD idOffset;
};

constexpr ArtworkSet kArtworkSets[] = {{96, 0}, {120, 1000}, {144, 2000}, {192, 3000}};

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
