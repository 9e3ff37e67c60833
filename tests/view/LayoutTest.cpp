// The overlay's geometry as plain data: block sizes, window place, icon rectangles, hit test and
// the pieces of the panel.
#include <gtest/gtest.h>

#include "switch/view/Layout.h"

namespace
{
struct BlockCase
{
    UINT count;
    int screenWidth;
    INT32 width;
    INT32 height;
};

TEST(BlockSize, WrapsToTheScreenWidth)
{
    const BlockCase cases[] = {
        {0, 1024, 0, 0},      {1, 1024, 148, 136},  {5, 1024, 492, 136},   {11, 1024, 1008, 136},
        {12, 1024, 578, 272}, {23, 1024, 756, 408}, {12, 1366, 1094, 136},
    };
    for (const BlockCase& c : cases)
    {
        const BlockSize size = CalcBlockSizeFor(c.count, c.screenWidth);
        EXPECT_EQ(c.width, size.width) << c.count << " icons on " << c.screenWidth;
        EXPECT_EQ(c.height, size.height) << c.count << " icons on " << c.screenWidth;
    }
}

TEST(BlockSize, StopsAtOneIconPerRowOnANarrowScreen)
{
    // One column needs 142 pixels plus 6 per further row; narrower screens would wrap forever.
    const BlockCase cases[] = {
        {3, 100, 86 + 12 + 56, 3 * 136}, {7, 0, 86 + 36 + 56, 7 * 136}, {1, 0, 148, 136}};
    for (const BlockCase& c : cases)
    {
        const BlockSize size = CalcBlockSizeFor(c.count, c.screenWidth);
        EXPECT_EQ(c.width, size.width) << c.count;
        EXPECT_EQ(c.height, size.height) << c.count;
    }
}

TEST(WindowPlacement, CentredSixtyAboveTheBottom)
{
    const WindowPlacement four = CalcWindowPlacement(4, 3, 1366, 768);
    EXPECT_EQ(480, four.x);
    EXPECT_EQ(768 - 272 - 60, four.y);
    EXPECT_EQ(406, four.width);
    EXPECT_EQ(272, four.height);

    // No resolution icons: exactly the pattern block. The wider block gives the width.
    const WindowPlacement alone = CalcWindowPlacement(5, 0, 1024, 768);
    EXPECT_EQ((1024 - 492) / 2, alone.x);
    EXPECT_EQ(492, alone.width);
    EXPECT_EQ(136, alone.height);
    const WindowPlacement wider = CalcWindowPlacement(1, 3, 1024, 768);
    EXPECT_EQ(320, wider.width);
    EXPECT_EQ(272, wider.height);
}

struct RectCase
{
    int index;
    INT32 x;
    INT32 y;
};

void ExpectRects(UINT patterns, int windowWidth, std::initializer_list<RectCase> cases)
{
    const UINT perRow = IconsPerRow(windowWidth);
    for (const RectCase& c : cases)
    {
        const IconRect rect = IconRectFor(c.index, patterns, perRow);
        EXPECT_EQ(c.x, rect.x) << "icon " << c.index << " of " << patterns;
        EXPECT_EQ(c.y, rect.y) << "icon " << c.index << " of " << patterns;
        EXPECT_EQ(80, rect.width);
        EXPECT_EQ(80, rect.height);
    }
}

TEST(IconRect, PatternRowsThenResolutionRows)
{
    // 4 + 3 in a 406 x 272 window: four per row, resolutions on the row below.
    EXPECT_EQ(4u, IconsPerRow(406));
    ExpectRects(4, 406, {{0, 34, 28}, {3, 292, 28}, {4, 34, 164}, {5, 120, 164}, {6, 206, 164}});
    // 12 patterns on a 1024-pixel screen: icon 6 opens the second row.
    ExpectRects(12, 578, {{5, 464, 28}, {6, 34, 164}, {11, 464, 164}});
    // One pattern: the resolution icons start on the second row.
    ExpectRects(1, 320, {{0, 34, 28}, {1, 34, 164}, {3, 206, 164}});
    // A partly filled pattern row: resolutions still begin below it.
    ExpectRects(5, 406, {{4, 34, 164}, {5, 34, 300}});
    // No patterns at all: the resolution icons take the first row.
    ExpectRects(0, 320, {{0, 34, 28}, {2, 206, 28}});
}

TEST(IconRect, WindowNotYetLaidOutStillHasOneColumn)
{
    EXPECT_EQ(1u, IconsPerRow(0));
    EXPECT_EQ(1u, IconsPerRow(141));
    ExpectRects(2, 0, {{1, 34, 164}, {2, 34, 300}});
}

struct HitCase
{
    int x;
    int y;
    int expected;
};

void ExpectHits(UINT patterns, UINT resolutions, int windowWidth, std::initializer_list<HitCase> cases)
{
    for (const HitCase& c : cases)
    {
        EXPECT_EQ(c.expected, HitTestFor(patterns, resolutions, IconsPerRow(windowWidth), c.x, c.y))
            << "(" << c.x << ", " << c.y << ") with " << patterns << " + " << resolutions;
    }
}

TEST(HitTest, IconsMarginsAndGaps)
{
    ExpectHits(4, 3, 406,
               {
                   {34, 28, 0},   // first pixel of icon 0
                   {114, 28, 0},  // the pixel column just right of an icon still counts
                   {115, 28, -1}, // the gap between icons
                   {120, 28, 1},
                   {30, 50, 0},   // up to 6 pixels left of the first column
                   {27, 50, -1},  // further left
                   {50, 27, -1},  // above the first row
                   {50, 108, -1}, // the band between the rows
                   {50, 163, -1},
                   {50, 164, 4}, // first resolution icon
                   {206, 243, 6},
                   {300, 170, -1}, // right of the last icon of a partly filled row
                   {378, 50, -1},  // right margin of a full row, though another row follows
                   {50, 244, -1},  // below the last row
                   {50, 300, -1},
               });
}

TEST(HitTest, RowsOfEachBlockEndAtTheBlock)
{
    // One pattern over three resolutions: the pattern row holds one icon only.
    ExpectHits(1, 3, 320, {{40, 40, 0}, {120, 40, -1}, {206, 40, -1}, {40, 170, 1}, {210, 170, 3}});
    // Eight patterns in two full rows, no resolutions.
    ExpectHits(8, 0, 406, {{300, 170, 7}, {380, 170, -1}, {40, 310, -1}});
    // No patterns: the resolution row comes first.
    ExpectHits(0, 2, 320, {{40, 40, 0}, {120, 40, 1}, {206, 40, -1}});
    // Unlaid window (one column): points still map, nothing loops.
    ExpectHits(3, 0, 0, {{40, 40, 0}, {40, 170, 1}, {120, 40, -1}, {40, 65535, -1}});
}

TEST(BackgroundPieces, SevenPiecesOverTheWindow)
{
    struct Expected
    {
        IconRect destination;
        IconRect source;
    };
    // 406 x 272: corners at (0, 0), (0, 242), (376, 0), (376, 242); side edges 212 high; band 346 x 272.
    const Expected expected[] = {
        {{0, 0, 30, 30}, {0, 0, 30, 30}},         {{0, 30, 30, 212}, {0, 30, 30, 76}},
        {{0, 242, 30, 30}, {0, 106, 30, 30}},     {{30, 0, 346, 272}, {30, 0, 76, 136}},
        {{376, 0, 30, 30}, {106, 0, 30, 30}},     {{376, 30, 30, 212}, {106, 30, 30, 76}},
        {{376, 242, 30, 30}, {106, 106, 30, 30}},
    };
    const auto pieces = BackgroundPieces(406, 272);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const IconRect* got[] = {&pieces[i].destination, &pieces[i].source};
        const IconRect* want[] = {&expected[i].destination, &expected[i].source};
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ(want[k]->x, got[k]->x) << "piece " << i + 1 << (k ? " source" : " destination");
            EXPECT_EQ(want[k]->y, got[k]->y) << "piece " << i + 1 << (k ? " source" : " destination");
            EXPECT_EQ(want[k]->width, got[k]->width) << "piece " << i + 1 << (k ? " source" : " destination");
            EXPECT_EQ(want[k]->height, got[k]->height)
                << "piece " << i + 1 << (k ? " source" : " destination");
        }
    }
}
TEST(StretchedOffset, CoversTheSourceEndToEnd)
{
    struct Case
    {
        INT32 destination;
        INT32 destinationLength;
        INT32 sourceLength;
        INT32 expected;
    };
    const Case cases[] = {
        {0, 30, 30, 0},     {29, 30, 30, 29},   // 1:1
        {0, 212, 76, 0},    {211, 212, 76, 75}, // stretched: first and last rows reach the piece's edges
        {105, 212, 76, 37}, {0, 1, 76, 38},     // one pixel takes the middle
        {0, 38, 76, 1},     {37, 38, 76, 75},   // shrunk: pixel centres
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, StretchedOffset(c.destination, c.destinationLength, c.sourceLength))
            << c.destination << " of " << c.destinationLength << " from " << c.sourceLength;
    }
}
} // namespace
