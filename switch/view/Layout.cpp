/*
 * Computes the overlay's geometry from counts, sizes and a DPI, without touching a window. The
 * placement fixes the window's width, IconsPerRow turns a width back into a row length, and
 * drawing and hit testing both build on that. IconRectFor and HitTestFor must get the same pattern
 * count, row length and DPI, or clicks miss the pictures. Icons are numbered patterns first, then
 * resolutions, which start on a new row.
 */
#include "switch/view/Layout.h"

namespace
{
// At 96 DPI the overlay is exactly the 100 % layout.
constexpr LayoutMetrics kBase = MetricsFor(kBaseDpi);
static_assert(kBase.pitch == 86 && kBase.rowPitch == 136 && kBase.rowMargin == 62 && kBase.wrapMargin == 56 &&
                  kBase.hitSlack == 28 && kBase.bottomGap == 60 && kBase.backgroundCorner == 30,
              "the 100 % layout");
} // namespace

BlockSize CalcBlockSizeFor(UINT count, int screenWidth, UINT dpi)
{
    if (count == 0)
    {
        return {0, 0};
    }
    const LayoutMetrics m = MetricsFor(dpi);
    UINT rows = 1;
    UINT perRow = count;
    INT32 width = static_cast<INT32>(m.pitch * count + m.rowMargin);
    // Each pass adds a row and spreads the icons evenly, rounded up. At 96 DPI ten icons need 86 *
    // 10 + 62 = 922 pixels; on an 800-pixel screen the first pass gives (10 + 1) / 2 = 5 per row.
    // At one icon per row it stops, even if still too wide.
    while (width > screenWidth && perRow > 1)
    {
        perRow = (count + rows) / (rows + 1);
        width = static_cast<INT32>(m.pitch * perRow + m.gap * rows + m.wrapMargin);
        ++rows;
    }
    return {width, static_cast<INT32>(m.rowPitch * rows)};
}

WindowPlacement CalcWindowPlacement(UINT patternCount, UINT resolutionCount, int screenWidth,
                                    int screenHeight, UINT dpi)
{
    const BlockSize patterns = CalcBlockSizeFor(patternCount, screenWidth, dpi);
    const BlockSize resolutions = CalcBlockSizeFor(resolutionCount, screenWidth, dpi);
    const int width = patterns.width >= resolutions.width ? patterns.width : resolutions.width;
    const int height = patterns.height + resolutions.height;
    // Three patterns alone at 96 DPI on 1920 x 1080 give 320 x 136 at x = 800, y = 1080 - 136 - 60
    // = 884.
    return {(screenWidth - width) / 2, screenHeight - height - MetricsFor(dpi).bottomGap, width, height};
}

UINT IconsPerRow(int windowWidth, UINT dpi)
{
    const LayoutMetrics m = MetricsFor(dpi);
    const int perRow = (windowWidth - m.wrapMargin) / m.pitch;
    // Never 0: IconRectFor divides by it and HitTestFor steps by it, so 0 would loop forever
    // there.
    return perRow > 0 ? static_cast<UINT>(perRow) : 1;
}

IconRect IconRectFor(int index, UINT patternCount, UINT perRow, UINT dpi)
{
    const LayoutMetrics m = MetricsFor(dpi);
    const UINT i = static_cast<UINT>(index);
    UINT column;
    UINT row;
    if (index < static_cast<int>(patternCount))
    {
        column = i % perRow;
        row = i / perRow;
    }
    else
    {
        // Rounded-up pattern rows: no pattern row at all when there are no patterns.
        const UINT patternRows = (patternCount + perRow - 1) / perRow;
        // With 5 patterns and 3 per row, index 6 is resolution 1: column 1 of row 2, below two
        // pattern rows.
        const UINT j = i - patternCount;
        column = j % perRow;
        row = j / perRow + patternRows;
    }
    return {static_cast<INT32>(m.pitch * column + m.leftOffset),
            static_cast<INT32>(m.rowPitch * row + m.topOffset), m.iconSize, m.iconSize};
}

int HitTestFor(UINT patternCount, UINT resolutionCount, UINT perRow, int x, int y, UINT dpi)
{
    const LayoutMetrics m = MetricsFor(dpi);
    if (x < m.hitSlack)
    {
        return -1;
    }
    struct Block
    {
        UINT first;
        UINT end;
    };
    const Block blocks[] = {{0, patternCount}, {patternCount, patternCount + resolutionCount}};
    // Runs on across both blocks, so the resolutions' rows follow the last pattern row.
    int top = m.topOffset;
    for (const Block& block : blocks)
    {
        for (UINT first = block.first; first < block.end; first += perRow, top += m.rowPitch)
        {
            if (y < top)
            {
                return -1;
            }
            if (y < top + m.iconSize)
            {
                // Truncating division: x in the slack left of the first column gives column 0 with
                // a negative remainder.
                const int offset = x - m.leftOffset;
                const int column = offset / m.pitch;
                if (offset % m.pitch > m.iconSize || column >= static_cast<int>(perRow))
                {
                    return -1;
                }
                const UINT index = first + static_cast<UINT>(column);
                // An empty place ending a row is a miss. With 5 patterns and 3 per row, the sixth
                // place would otherwise return 5, the first resolution.
                return index < block.end ? static_cast<int>(index) : -1;
            }
        }
    }
    return -1;
}

std::array<BackgroundPiece, 7> BackgroundPieces(int w, int h, UINT dpi)
{
    // Source and destination scale apart: at 110 DPI the bitmap comes from the 120 DPI set. Below
    // 2 * c, w or h would give negative lengths.
    const UINT artworkDpi = ArtworkFor(dpi).dpi;
    const int c = MetricsFor(dpi).backgroundCorner;                  // corner on the screen
    const int s = ScaleToDpi(layout::kBackgroundCorner, artworkDpi); // corner in the bitmap
    const int size = ScaleToDpi(layout::kBackgroundBitmapSize, artworkDpi);
    const int opposite = size - s; // mirror of the near corner
    const int side = size - 2 * s;
    return {{
        {{0, 0, c, c}, {0, 0, s, s}},
        {{0, c, c, h - 2 * c}, {0, s, s, side}},
        {{0, h - c, c, c}, {0, opposite, s, s}},
        {{c, 0, w - 2 * c, h}, {s, 0, side, size}},
        {{w - c, 0, c, c}, {opposite, 0, s, s}},
        {{w - c, c, c, h - 2 * c}, {opposite, s, s, side}},
        {{w - c, h - c, c, c}, {opposite, opposite, s, s}},
    }};
}

INT32 StretchedOffset(INT32 destinationOffset, INT32 destinationLength, INT32 sourceLength)
{
    // Maps the centre of a destination pixel, in 64 bits against overflow: stretching 2 pixels to
    // 4 reads 0, 0, 1, 1. destinationLength must not be 0.
    const LONGLONG offset = (2LL * destinationOffset + 1) * sourceLength / (2LL * destinationLength);
    return static_cast<INT32>(offset < sourceLength ? offset : sourceLength - 1);
}
