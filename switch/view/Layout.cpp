#include "switch/view/Layout.h"

using namespace layout;

BlockSize CalcBlockSizeFor(UINT count, int screenWidth)
{
    if (count == 0)
    {
        return {0, 0};
    }
    UINT rows = 1;
    UINT perRow = count;
    INT32 width = static_cast<INT32>(kIconPitch * count + kRowMargin);
    while (width > screenWidth && perRow > 1)
    {
        perRow = (count + rows) / (rows + 1);
        width = static_cast<INT32>(kIconPitch * perRow + kWrapRowStep * rows + kWrapMargin);
        ++rows;
    }
    return {width, static_cast<INT32>(kRowPitch * rows)};
}

WindowPlacement CalcWindowPlacement(UINT patternCount, UINT resolutionCount, int screenWidth,
                                    int screenHeight)
{
    const BlockSize patterns = CalcBlockSizeFor(patternCount, screenWidth);
    const BlockSize resolutions = CalcBlockSizeFor(resolutionCount, screenWidth);
    const int width = patterns.width >= resolutions.width ? patterns.width : resolutions.width;
    const int height = patterns.height + resolutions.height;
    return {(screenWidth - width) / 2, screenHeight - height - kBottomGap, width, height};
}

UINT IconsPerRow(int windowWidth)
{
    const int perRow = (windowWidth - kWrapMargin) / kIconPitch;
    return perRow > 0 ? static_cast<UINT>(perRow) : 1;
}

IconRect IconRectFor(int index, UINT patternCount, UINT perRow)
{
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
        const UINT j = i - patternCount;
        column = j % perRow;
        row = j / perRow + patternRows;
    }
    return {static_cast<INT32>(kIconPitch * column + kLeftOffset),
            static_cast<INT32>(kRowPitch * row + kTopOffset), kIconSize, kIconSize};
}

int HitTestFor(UINT patternCount, UINT resolutionCount, UINT perRow, int x, int y)
{
    if (x < kHitSlack)
    {
        return -1;
    }
    struct Block
    {
        UINT first;
        UINT end;
    };
    const Block blocks[] = {{0, patternCount}, {patternCount, patternCount + resolutionCount}};
    int top = kTopOffset;
    for (const Block& block : blocks)
    {
        for (UINT first = block.first; first < block.end; first += perRow, top += kRowPitch)
        {
            if (y < top)
            {
                return -1;
            }
            if (y < top + kIconSize)
            {
                // Truncating division: x from 28 to 33 gives column 0 with a negative remainder.
                const int offset = x - kLeftOffset;
                const int column = offset / kIconPitch;
                if (offset % kIconPitch > kIconSize || column >= static_cast<int>(perRow))
                {
                    return -1;
                }
                const UINT index = first + static_cast<UINT>(column);
                return index < block.end ? static_cast<int>(index) : -1;
            }
        }
    }
    return -1;
}

std::array<BackgroundPiece, 7> BackgroundPieces(int w, int h)
{
    constexpr int c = kBackgroundCorner;
    constexpr int opposite = kBackgroundBitmapSize - kBackgroundCorner; // mirror of the near corner
    constexpr int side = kBackgroundBitmapSize - 2 * kBackgroundCorner;
    return {{
        {{0, 0, c, c}, {0, 0, c, c}},
        {{0, c, c, h - 2 * c}, {0, c, c, side}},
        {{0, h - c, c, c}, {0, opposite, c, c}},
        {{c, 0, w - 2 * c, h}, {c, 0, side, kBackgroundBitmapSize}},
        {{w - c, 0, c, c}, {opposite, 0, c, c}},
        {{w - c, c, c, h - 2 * c}, {opposite, c, c, side}},
        {{w - c, h - c, c, c}, {opposite, opposite, c, c}},
    }};
}

INT32 StretchedOffset(INT32 destinationOffset, INT32 destinationLength, INT32 sourceLength)
{
    const LONGLONG offset = (2LL * destinationOffset + 1) * sourceLength / (2LL * destinationLength);
    return static_cast<INT32>(offset < sourceLength ? offset : sourceLength - 1);
}
