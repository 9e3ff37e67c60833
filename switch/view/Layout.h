// Geometry of the overlay as plain functions of counts, sizes and the DPI, so it can be checked
// without a screen. CSwitchView feeds them the screen metrics, the window's real width and the DPI
// of the overlay's monitor.
#pragma once

#include "switch/view/Artwork.h"
#include "switch/view/Dpi.h"

#include <windows.h>

#include <array>

// The 100 % lengths, in pixels at 96 DPI.
namespace layout
{
constexpr int kIconSize = 80;
constexpr int kIconGap = 6;           // between neighbouring icons
constexpr int kLeftOffset = 34;       // first column
constexpr int kTopOffset = 28;        // icon top within its row, and the space below it
constexpr int kBottomGap = 60;        // window bottom above the screen bottom
constexpr int kBackgroundCorner = 30; // the panel's corner pieces, copied 1:1
constexpr int kBackgroundBitmapSize = 136;
} // namespace layout

// Every length of the overlay at one DPI. Each is scaled from the 100 % lengths by ScaleToDpi and
// the others are derived from them, so that the layout keeps its proportions and its symmetry.
struct LayoutMetrics
{
    int iconSize;
    int gap;
    int leftOffset;
    int topOffset;
    int bottomGap;
    int backgroundCorner;
    int pitch;      // icon plus gap: 86 at 96 DPI
    int rowPitch;   // one row, icon with its space above and below: 136
    int rowMargin;  // a single row is pitch x n + rowMargin wide: 62, a margin of leftOffset each side
    int wrapMargin; // width beyond the columns once wrapped, plus one gap per row beyond the first: 56
    int hitSlack;   // clicks from here up to the first column count as that column: 28
};

constexpr LayoutMetrics MetricsFor(UINT dpi)
{
    const int icon = ScaleToDpi(layout::kIconSize, dpi);
    const int gap = ScaleToDpi(layout::kIconGap, dpi);
    const int left = ScaleToDpi(layout::kLeftOffset, dpi);
    const int top = ScaleToDpi(layout::kTopOffset, dpi);
    return {icon,
            gap,
            left,
            top,
            ScaleToDpi(layout::kBottomGap, dpi),
            ScaleToDpi(layout::kBackgroundCorner, dpi),
            icon + gap,
            2 * top + icon,
            2 * left - gap,
            2 * left - 2 * gap,
            left - gap};
}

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
BlockSize CalcBlockSizeFor(UINT count, int screenWidth, UINT dpi = kBaseDpi);

// The window: as wide as the wider block, both blocks stacked, centred, bottomGap above the bottom.
WindowPlacement CalcWindowPlacement(UINT patternCount, UINT resolutionCount, int screenWidth,
                                    int screenHeight, UINT dpi = kBaseDpi);

// Icons per row of a window of this width; at least 1, so that a window not yet laid out (0 x 0)
// still gives every index a place.
UINT IconsPerRow(int windowWidth, UINT dpi = kBaseDpi);

// Pattern icons first, then the resolution icons from the row below the last pattern row.
IconRect IconRectFor(int index, UINT patternCount, UINT perRow, UINT dpi = kBaseDpi);

// Index of the icon under (x, y), or -1.
int HitTestFor(UINT patternCount, UINT resolutionCount, UINT perRow, int x, int y, UINT dpi = kBaseDpi);

// One of the seven pieces the panel is stretched from: destination and source rectangles.
struct BackgroundPiece
{
    IconRect destination;
    IconRect source;
};

// The source offset, 0 to sourceLength - 1, whose pixel lands at this destination offset when
// sourceLength pixels are stretched over destinationLength (pixel centres matched).
INT32 StretchedOffset(INT32 destinationOffset, INT32 destinationLength, INT32 sourceLength);

// Corners 1:1 (scaled when the DPI has no artwork set of its own), side columns stretched
// vertically, the middle band stretched both ways; the source is the background of ArtworkFor(dpi).
std::array<BackgroundPiece, 7> BackgroundPieces(int windowWidth, int windowHeight, UINT dpi = kBaseDpi);
