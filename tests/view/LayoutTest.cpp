// The overlay's geometry as plain data: block sizes, window place, icon rectangles, hit test and
// the pieces of the panel.
#include <gtest/gtest.h>

#include "switch/view/Layout.h"

#include <array>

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

// --- the same layout at other scalings -------------------------------------------------------

namespace
{
// 96 DPI is the layout above; 120, 144 and 192 have artwork sets of their own; 110 has none.
struct ScaledLayout
{
    UINT dpi;
    LayoutMetrics metrics;
};

const ScaledLayout kScaled[] = {
    // icon gap left top bottom corner | pitch row  rowMargin wrapMargin slack
    {96, {80, 6, 34, 28, 60, 30, 86, 136, 62, 56, 28}},
    {110, {92, 7, 39, 32, 69, 34, 99, 156, 71, 64, 32}},
    {120, {100, 8, 43, 35, 75, 38, 108, 170, 78, 70, 35}},
    {144, {120, 9, 51, 42, 90, 45, 129, 204, 93, 84, 42}},
    {192, {160, 12, 68, 56, 120, 60, 172, 272, 124, 112, 56}},
};

std::array<int, 11> Lengths(const LayoutMetrics& m)
{
    return {m.iconSize, m.gap,      m.leftOffset, m.topOffset,  m.bottomGap, m.backgroundCorner,
            m.pitch,    m.rowPitch, m.rowMargin,  m.wrapMargin, m.hitSlack};
}

TEST(ScaledLayout, EveryLengthFollowsTheDpi)
{
    for (const ScaledLayout& c : kScaled)
    {
        EXPECT_EQ(Lengths(c.metrics), Lengths(MetricsFor(c.dpi))) << c.dpi << " DPI";
    }
}

TEST(ScaledLayout, ArtworkSetOfEachDpi)
{
    const struct
    {
        UINT dpi;
        UINT setDpi;
        WORD firstId; // the id bitmap 161 has in that set
    } cases[] = {
        {72, 96, 161},    {96, 96, 161},    {97, 120, 1161},  {110, 120, 1161}, {120, 120, 1161},
        {121, 144, 2161}, {144, 144, 2161}, {168, 192, 3161}, {192, 192, 3161}, {288, 192, 3161},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.setDpi, ArtworkFor(c.dpi).dpi) << c.dpi;
        EXPECT_EQ(c.firstId, ArtworkId(161, ArtworkFor(c.dpi))) << c.dpi;
    }
}

TEST(ScaledLayout, WindowOfFourPatternsAndThreeResolutions)
{
    const struct
    {
        UINT dpi;
        WindowPlacement place; // on a 1366 x 768 screen
        UINT perRow;
    } cases[] = {
        {96, {480, 436, 406, 272}, 4},  {110, {449, 387, 467, 312}, 4}, {120, {428, 353, 510, 340}, 4},
        {144, {378, 270, 609, 408}, 4}, {192, {277, 104, 812, 544}, 4},
    };
    for (const auto& c : cases)
    {
        const WindowPlacement got = CalcWindowPlacement(4, 3, 1366, 768, c.dpi);
        EXPECT_EQ(c.place.x, got.x) << c.dpi;
        EXPECT_EQ(c.place.y, got.y) << c.dpi;
        EXPECT_EQ(c.place.width, got.width) << c.dpi;
        EXPECT_EQ(c.place.height, got.height) << c.dpi;
        EXPECT_EQ(c.perRow, IconsPerRow(got.width, c.dpi)) << c.dpi;
    }
    // Twelve patterns fit one row at 96 DPI but wrap into two rows of six at 192.
    const BlockSize twelve = CalcBlockSizeFor(12, 1366, 192);
    EXPECT_EQ(1156, twelve.width);
    EXPECT_EQ(544, twelve.height);
    EXPECT_EQ(6u, IconsPerRow(twelve.width, 192));
    EXPECT_EQ(1094, CalcBlockSizeFor(12, 1366, 96).width);
}

TEST(ScaledLayout, IconPlacesAndHitPointsOnTheirEdges)
{
    struct Icon
    {
        int index;
        INT32 x;
        INT32 y;
    };
    const struct
    {
        UINT dpi;
        Icon icons[4]; // 0, 3 (end of the pattern row), 4 and 6 (the resolution row)
        std::initializer_list<HitCase> hits;
    } cases[] = {
        {110,
         {{0, 39, 32}, {3, 336, 32}, {4, 39, 188}, {6, 237, 188}},
         {{39, 32, 0},
          {131, 32, 0},
          {132, 32, -1},
          {138, 32, 1},
          {32, 50, 0},
          {31, 50, -1},
          {50, 31, -1},
          {50, 123, 0},
          {50, 124, -1},
          {50, 188, 4},
          {336, 200, -1}}},
        {120,
         {{0, 43, 35}, {3, 367, 35}, {4, 43, 205}, {6, 259, 205}},
         {{43, 35, 0},
          {143, 35, 0},
          {144, 35, -1},
          {151, 35, 1},
          {35, 50, 0},
          {34, 50, -1},
          {50, 34, -1},
          {50, 134, 0},
          {50, 135, -1},
          {50, 205, 4},
          {367, 210, -1}}},
        {144,
         {{0, 51, 42}, {3, 438, 42}, {4, 51, 246}, {6, 309, 246}},
         {{51, 42, 0},
          {171, 42, 0},
          {172, 42, -1},
          {180, 42, 1},
          {42, 60, 0},
          {41, 60, -1},
          {60, 41, -1},
          {60, 161, 0},
          {60, 162, -1},
          {60, 246, 4},
          {559, 60, -1},
          {567, 60, -1},
          {438, 250, -1}}},
        {192,
         {{0, 68, 56}, {3, 584, 56}, {4, 68, 328}, {6, 412, 328}},
         {{68, 56, 0},
          {228, 56, 0},
          {229, 56, -1},
          {240, 56, 1},
          {56, 80, 0},
          {55, 80, -1},
          {80, 55, -1},
          {80, 215, 0},
          {80, 216, -1},
          {80, 328, 4},
          {584, 340, -1}}},
    };
    for (const auto& c : cases)
    {
        const int width = CalcWindowPlacement(4, 3, 1366, 768, c.dpi).width;
        const UINT perRow = IconsPerRow(width, c.dpi);
        const int size = MetricsFor(c.dpi).iconSize;
        for (const Icon& icon : c.icons)
        {
            const IconRect rect = IconRectFor(icon.index, 4, perRow, c.dpi);
            EXPECT_EQ(icon.x, rect.x) << "icon " << icon.index << " at " << c.dpi;
            EXPECT_EQ(icon.y, rect.y) << "icon " << icon.index << " at " << c.dpi;
            EXPECT_EQ(size, rect.width) << c.dpi;
            EXPECT_EQ(size, rect.height) << c.dpi;
        }
        for (const HitCase& hit : c.hits)
        {
            EXPECT_EQ(hit.expected, HitTestFor(4, 3, perRow, hit.x, hit.y, c.dpi))
                << "(" << hit.x << ", " << hit.y << ") at " << c.dpi;
        }
    }
}

TEST(ScaledLayout, PanelPiecesFromTheBackgroundOfTheSet)
{
    struct Piece
    {
        IconRect destination;
        IconRect source;
    };
    const struct
    {
        UINT dpi;
        int width;
        int height;
        Piece pieces[7];
    } cases[] = {
        // A set of its own: corners 1:1 from the 204-pixel background.
        {144,
         609,
         408,
         {{{0, 0, 45, 45}, {0, 0, 45, 45}},
          {{0, 45, 45, 318}, {0, 45, 45, 114}},
          {{0, 363, 45, 45}, {0, 159, 45, 45}},
          {{45, 0, 519, 408}, {45, 0, 114, 204}},
          {{564, 0, 45, 45}, {159, 0, 45, 45}},
          {{564, 45, 45, 318}, {159, 45, 45, 114}},
          {{564, 363, 45, 45}, {159, 159, 45, 45}}}},
        // None of its own: the 125 % background (170 pixels, corners 38) with its corners shrunk to 34.
        {110,
         467,
         312,
         {{{0, 0, 34, 34}, {0, 0, 38, 38}},
          {{0, 34, 34, 244}, {0, 38, 38, 94}},
          {{0, 278, 34, 34}, {0, 132, 38, 38}},
          {{34, 0, 399, 312}, {38, 0, 94, 170}},
          {{433, 0, 34, 34}, {132, 0, 38, 38}},
          {{433, 34, 34, 244}, {132, 38, 38, 94}},
          {{433, 278, 34, 34}, {132, 132, 38, 38}}}},
    };
    for (const auto& c : cases)
    {
        const auto pieces = BackgroundPieces(c.width, c.height, c.dpi);
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const IconRect* got[] = {&pieces[i].destination, &pieces[i].source};
            const IconRect* want[] = {&c.pieces[i].destination, &c.pieces[i].source};
            for (int k = 0; k < 2; ++k)
            {
                const char* what = k ? " source" : " destination";
                EXPECT_EQ(want[k]->x, got[k]->x) << c.dpi << " piece " << i + 1 << what;
                EXPECT_EQ(want[k]->y, got[k]->y) << c.dpi << " piece " << i + 1 << what;
                EXPECT_EQ(want[k]->width, got[k]->width) << c.dpi << " piece " << i + 1 << what;
                EXPECT_EQ(want[k]->height, got[k]->height) << c.dpi << " piece " << i + 1 << what;
            }
        }
    }
}
} // namespace
