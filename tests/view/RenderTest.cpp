// The overlay as it appears on the screen: a screenshot over a green backdrop, probed where the
// colours are fixed. The screenshots stay in the build folder as PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "switch/view/GdiPlus.h"
#include "switch/view/Overlay.h"
#include "tests/view/OverlayHost.h"
#include "tests/support/Backdrop.h"
#include "tests/support/ColourAssert.h"
#include "tests/support/OverlayProbes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"
#include "tests/view/ViewTestIds.h"

namespace
{
using testing_support::Same;
using testing_support::Screenshot;

constexpr COLORREF kBackdrop = testing_support::kBackdropColour;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kMidBlue = RGB(125, 172, 205);
constexpr COLORREF kPaleBlue = RGB(227, 241, 250);
constexpr DWORD kScreenWaitMs = 10000;

class Rendering : public ::testing::Test
{
protected:
    void Show(const OverlayScene& scene)
    {
        ASSERT_EQ(1, OpenOverlay(GetModuleHandleW(nullptr), scene, SW_SHOWNOACTIVATE));
        GetWindowRect(g_OverlayWindow, &m_Rect);
        // The panel's straight top edge on the screen tells that the paint has arrived there; the
        // backdrop, seen through the panel's see-through corner, may come to the screen later.
        ASSERT_TRUE(WaitForScreen(Width() / 2, 0, kWhite));
        ASSERT_TRUE(WaitForScreen(0, 0, kBackdrop));
    }
    bool WaitForScreen(int x, int y, COLORREF colour) const
    {
        return testing_support::WaitUntil([&] { return At(Screenshot::Capture(), x, y) == colour; },
                                          kScreenWaitMs);
    }
    void TearDown() override { CloseOverlay(); }

    // Window coordinates to screen coordinates.
    COLORREF At(const Screenshot& shot, int x, int y) const
    {
        return shot.Pixel(m_Rect.left + x, m_Rect.top + y);
    }
    int Width() const { return m_Rect.right - m_Rect.left; }
    int Height() const { return m_Rect.bottom - m_Rect.top; }

    int CountInRect(const Screenshot& shot, int x0, int y0, int x1, int y1, COLORREF colour) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                count += At(shot, x, y) == colour ? 1 : 0;
            }
        }
        return count;
    }

    testing_support::CBackdrop m_Backdrop;
    RECT m_Rect = {};
};

TEST_F(Rendering, PanelCornersEdgesAndSeeThrough)
{
    OverlayScene scene = MakeScene(4, 3, 0);
    scene.patterns[0] = {IDB_TEST_KEYED, IDB_TEST_KEYED};
    scene.selected = 5;
    Show(scene);
    const Screenshot shot = Screenshot::Capture();
    shot.SavePng(L"view-panel-4x3.png");
    ASSERT_EQ(406, Width());
    ASSERT_EQ(272, Height());
    const int w = Width();
    const int h = Height();

    // Outside the rounded corners the backdrop shows; the key colour never reaches the screen.
    EXPECT_TRUE(Same(kBackdrop, At(shot, 0, 0)));
    EXPECT_TRUE(Same(kBackdrop, At(shot, w - 1, 0)));
    EXPECT_TRUE(Same(kBackdrop, At(shot, 0, h - 1)));
    EXPECT_TRUE(Same(kBackdrop, At(shot, w - 1, h - 1)));
    EXPECT_EQ(0, CountInRect(shot, 0, 0, w, h, kMagenta));
    // Straight edges reach the window's border: the middle band and both side columns.
    for (int x : {28, 30, w / 2, w - 31, w - 29})
    {
        EXPECT_TRUE(Same(kWhite, At(shot, x, 0))) << "top edge at " << x;
        EXPECT_TRUE(Same(kWhite, At(shot, x, h - 1))) << "bottom edge at " << x;
    }
    for (int y : {30, h / 2, h - 31})
    {
        EXPECT_TRUE(Same(kWhite, At(shot, 0, y))) << "left edge at " << y;
        EXPECT_TRUE(Same(kWhite, At(shot, w - 1, y))) << "right edge at " << y;
    }
    // The four corners are mirror images of each other, pixel for pixel.
    for (int dy = 0; dy < 30; ++dy)
    {
        for (int dx = 0; dx < 30; ++dx)
        {
            const COLORREF topLeft = At(shot, dx, dy);
            EXPECT_TRUE(Same(topLeft, At(shot, w - 1 - dx, dy))) << "top right " << dx << ", " << dy;
            EXPECT_TRUE(Same(topLeft, At(shot, dx, h - 1 - dy))) << "bottom left " << dx << ", " << dy;
            EXPECT_TRUE(Same(topLeft, At(shot, w - 1 - dx, h - 1 - dy)))
                << "bottom right " << dx << ", " << dy;
        }
    }
    // The panel between and around the icons.
    EXPECT_TRUE(Same(kWhite, At(shot, 10, h / 2)));
    EXPECT_TRUE(Same(kWhite, At(shot, 50, 136)));
    EXPECT_TRUE(Same(kWhite, At(shot, 117, 50)));
}

TEST_F(Rendering, IconColourKeyShowsThePanel)
{
    struct Probe
    {
        int dx;
        int dy;
        COLORREF expected;
    };
    // Blocks of the test icon: pure magenta and green 2 are keyed; green 3 and red 254 are drawn.
    const Probe probes[] = {
        {15, 15, kWhite},           {55, 15, kWhite},           {15, 55, RGB(255, 3, 255)},
        {55, 55, RGB(254, 0, 255)}, {2, 2, RGB(200, 220, 240)},
    };
    // At 96 DPI from the BITMAP, at 192 DPI from the PNG of the 200 % set, twice the size.
    for (const UINT dpi : {96u, 192u})
    {
        SCOPED_TRACE(dpi);
        OverlayScene scene = MakeScene(2, 0, 1);
        scene.patterns[0] = {IDB_TEST_KEYED, IDB_TEST_KEYED};
        Show(scene);
        g_View->ChangeDpi(dpi);
        GetWindowRect(g_OverlayWindow, &m_Rect);
        const IconRect icon = g_View->GetIconRect(0);
        const int scale = static_cast<int>(dpi / 96);
        const auto drawn = [&](const Screenshot& shot, const Probe& p)
        { return Same(p.expected, At(shot, icon.x + scale * p.dx, icon.y + scale * p.dy)); };
        // The screen may still show the overlay of the step before: wait for the whole picture.
        testing_support::WaitUntil(
            [&]
            {
                const Screenshot shot = Screenshot::Capture();
                return std::all_of(std::begin(probes), std::end(probes),
                                   [&](const Probe& p) { return static_cast<bool>(drawn(shot, p)); });
            },
            kScreenWaitMs);
        const Screenshot shot = Screenshot::Capture();
        shot.SavePng(dpi == 96 ? L"view-keyed-icon.png" : L"view-keyed-icon-192.png");
        for (const Probe& p : probes)
        {
            EXPECT_TRUE(drawn(shot, p)) << p.dx << ", " << p.dy;
        }
        CloseOverlay();
    }
}

// Text pixels of one colour inside a tile, with their horizontal extent per line.
struct TextScan
{
    int pixels = 0;
    int lines[3] = {};
    int left = 80;
    int right = -1;
};

TEST_F(Rendering, ResolutionTilesAndTheirText)
{
    Show(MakeScene(1, 3, 2)); // resolution 1 selected: 1680 x 1050
    const Screenshot shot = Screenshot::Capture();
    shot.SavePng(L"view-resolutions.png");
    struct Tile
    {
        int index;
        COLORREF frame;
        COLORREF inside;
        COLORREF text;
    };
    const Tile tiles[] = {{1, kMidBlue, kPaleBlue, kMidBlue}, {2, kMidBlue, kMidBlue, kPaleBlue}};
    for (const Tile& tile : tiles)
    {
        const IconRect icon = g_View->GetIconRect(tile.index);
        EXPECT_TRUE(Same(tile.frame, At(shot, icon.x, icon.y))) << tile.index;
        EXPECT_TRUE(Same(tile.frame, At(shot, icon.x + 79, icon.y + 79))) << tile.index;
        EXPECT_TRUE(Same(tile.inside, At(shot, icon.x + 5, icon.y + 76))) << tile.index;
        TextScan scan;
        for (int dy = 3; dy < 77; ++dy)
        {
            for (int dx = 3; dx < 77; ++dx)
            {
                if (At(shot, icon.x + dx, icon.y + dy) == tile.text)
                {
                    ++scan.pixels;
                    scan.left = std::min(scan.left, dx);
                    scan.right = std::max(scan.right, dx);
                    if (dy >= 6 && dy < 66)
                    {
                        ++scan.lines[(dy - 6) / 20];
                    }
                }
            }
        }
        // Three lines (width, sign, height), in the text colour, centred on the tile.
        EXPECT_GT(scan.pixels, 40) << tile.index;
        for (int line = 0; line < 3; ++line)
        {
            EXPECT_GT(scan.lines[line], 3) << "tile " << tile.index << " line " << line;
        }
        EXPECT_LE(std::abs(scan.left + scan.right - 79), 4) << tile.index;
    }
}

TEST_F(Rendering, InvalidatedIconRepaintsOnlyItsRectangle)
{
    Show(MakeScene(2, 3, 3));
    const Screenshot before = Screenshot::Capture();
    const int erasesBefore = g_Trace.erases;
    const int paintsBefore = g_Trace.paints;

    // A full repaint would now change both icon 3 and icon 4; only icon 4 is invalidated.
    g_Scene.selected = 4;
    g_View->InvalidateIcon(4);
    const IconRect icon = g_View->GetIconRect(4);
    ASSERT_TRUE(WaitForScreen(icon.x + 5, icon.y + 76, kMidBlue));
    const Screenshot after = Screenshot::Capture();
    after.SavePng(L"view-invalidated.png");

    EXPECT_EQ(paintsBefore + 1, g_Trace.paints);
    EXPECT_EQ(erasesBefore, g_Trace.erases) << "the background must not be erased";
    EXPECT_EQ(icon.x, g_Trace.lastPaint.left);
    EXPECT_EQ(icon.y, g_Trace.lastPaint.top);
    EXPECT_EQ(icon.x + 80, g_Trace.lastPaint.right);
    EXPECT_EQ(icon.y + 80, g_Trace.lastPaint.bottom);

    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < Height(); ++y)
    {
        for (int x = 0; x < Width(); ++x)
        {
            const bool inside = x >= icon.x && x < icon.x + 80 && y >= icon.y && y < icon.y + 80;
            const bool changed = At(before, x, y) != At(after, x, y);
            (inside ? changedInside : changedOutside) += changed ? 1 : 0;
        }
    }
    EXPECT_GT(changedInside, 1000);
    EXPECT_EQ(0, changedOutside);
    // Icon 3 keeps its stale highlight until it is invalidated too.
    const IconRect stale = g_View->GetIconRect(3);
    EXPECT_TRUE(Same(kMidBlue, At(after, stale.x + 5, stale.y + 76)));
    EXPECT_TRUE(Same(kMidBlue, At(after, icon.x + 5, icon.y + 76)));
}

TEST_F(Rendering, OtherScalingsAreLaidOutAndDrawnSharply)
{
    const struct
    {
        UINT dpi;
        int width;
        int height;
        int tolerance; // 0 where the DPI has an artwork set; else its next larger set is filtered down
    } cases[] = {{120, 510, 340, 0}, {192, 812, 544, 0}, {110, 467, 312, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dpi);
        Show(MakeScene(4, 3, 6)); // icons 0-3 patterns, 4-6 resolutions, the last one selected
        g_View->ChangeDpi(c.dpi);
        EXPECT_EQ(c.dpi, g_View->GetDpi());
        GetWindowRect(g_OverlayWindow, &m_Rect);
        ASSERT_EQ(c.width, Width());
        ASSERT_EQ(c.height, Height());
        const IconRect selected = g_View->GetIconRect(6);
        ASSERT_TRUE(WaitForScreen(selected.x + selected.width / 2, selected.y + 2, kMidBlue));
        testing_support::PumpFor(200);
        const Screenshot shot = Screenshot::Capture();
        shot.SavePng(L"view-dpi-" + std::to_wstring(c.dpi) + L".png");

        const testing_support::COverlayProbe probe(shot, m_Rect, c.dpi, c.tolerance);
        EXPECT_TRUE(probe.PanelIsHardEdged());
        EXPECT_TRUE(probe.TileIsSharp(g_View->GetIconRect(0), kPaleBlue));
        EXPECT_TRUE(probe.TileIsSharp(g_View->GetIconRect(4), kPaleBlue));
        EXPECT_TRUE(probe.TileIsSharp(selected, kMidBlue));
        EXPECT_TRUE(probe.ResolutionText(g_View->GetIconRect(4), kMidBlue));
        EXPECT_TRUE(probe.ResolutionText(selected, kPaleBlue));
        // The hit test follows: the centre of icon 1 and the gap after it.
        const IconRect second = g_View->GetIconRect(1);
        const int y = second.y + second.height / 2;
        EXPECT_EQ(1, g_View->HitTest(4, 3, MAKELPARAM(second.x + second.width / 2, y)));
        EXPECT_EQ(-1, g_View->HitTest(4, 3, MAKELPARAM(second.x + second.width + 1, y)));
        CloseOverlay();
    }
}

TEST(ResolutionFont, FallsBackToGenericSansSerif)
{
    const CResolutionFont font(L"No Such Family 7Q");
    const Gdiplus::Font* missing = font.Get();
    ASSERT_EQ(Gdiplus::Ok, missing->GetLastStatus());
    Gdiplus::FontFamily family;
    missing->GetFamily(&family);
    wchar_t name[LF_FACESIZE] = {};
    wchar_t generic[LF_FACESIZE] = {};
    family.GetFamilyName(name);
    Gdiplus::FontFamily::GenericSansSerif()->GetFamilyName(generic);
    EXPECT_STREQ(generic, name);
    EXPECT_EQ(14.0f, missing->GetSize());
    EXPECT_EQ(Gdiplus::UnitPoint, missing->GetUnit());
    EXPECT_EQ(Gdiplus::Ok, CResolutionFont(L"Arial Black").Get()->GetLastStatus());
}
} // namespace
