// Geometry of the overlay as plain functions of counts and sizes, so it can be checked without a
// screen. CSwitchView feeds them the screen metrics and the window's real width.
#pragma once

#include <windows.h>

#include <array>

namespace layout
{
constexpr int kIconSize = 80;
constexpr int kIconPitch = 86;  // icon plus a 6-pixel gap
constexpr int kRowPitch = 136;  // height of one row of icons
constexpr int kLeftOffset = 34; // first column
constexpr int kTopOffset = 28;  // icon top within its row
constexpr int kBottomGap = 60;  // window bottom above the screen bottom
constexpr int kRowMargin = 62;  // a single row is 86 x n + 62 wide
constexpr int kWrapMargin = 56; // width beyond the columns once wrapped
constexpr int kWrapRowStep = 6; // ... plus this for every row beyond the first
constexpr int kHitSlack = 28;   // clicks from here up to the first column count as that column
} // namespace layout

// One icon in window coordinates.
struct IconRect
{
    INT32 x;
    INT32 y;
    INT32 width;
    INT32 height;
};

struct BlockSize
{
    INT32 width;
    INT32 height;
};

struct WindowPlacement
{
    int x;
    int y;
    int width;
    int height;
};

// The size of one block (all pattern or all resolution icons) wrapped to fit screenWidth. On a
// screen narrower than one column the wrapping stops at one icon per row.
BlockSize CalcBlockSizeFor(UINT count, int screenWidth);

// The window: as wide as the wider block, both blocks stacked, centred, 60 pixels above the bottom.
WindowPlacement CalcWindowPlacement(UINT patternCount, UINT resolutionCount, int screenWidth,
                                    int screenHeight);

// Icons per row of a window of this width; at least 1, so that a window not yet laid out (0 x 0)
// still gives every index a place.
UINT IconsPerRow(int windowWidth);

// Pattern icons first, then the resolution icons from the row below the last pattern row.
IconRect IconRectFor(int index, UINT patternCount, UINT perRow);

// Index of the icon under (x, y), or -1.
int HitTestFor(UINT patternCount, UINT resolutionCount, UINT perRow, int x, int y);

// One of the seven pieces the panel is stretched from: destination and source rectangles.
struct BackgroundPiece
{
    IconRect destination;
    IconRect source;
};
constexpr int kBackgroundBitmapSize = 136;
constexpr int kBackgroundCorner = 30;

// The source offset, 0 to sourceLength - 1, whose pixel lands at this destination offset when
// sourceLength pixels are stretched over destinationLength (pixel centres matched).
INT32 StretchedOffset(INT32 destinationOffset, INT32 destinationLength, INT32 sourceLength);

// Corners 1:1, side columns stretched vertically, the middle band stretched both ways.
std::array<BackgroundPiece, 7> BackgroundPieces(int windowWidth, int windowHeight);
