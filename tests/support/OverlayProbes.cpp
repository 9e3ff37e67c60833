/*
 * Checks the overlay's look by reading single pixels of a stored screenshot through At, in window
 * coordinates. Each probe returns a googletest result and stops at its first mismatch, with the
 * place and colour or the measured numbers in the message. Positions inside a tile are given for
 * the 100 % size and scaled with ScaleToDpi. The panel and text checks compare exactly; only
 * TileIsSharp applies m_Tolerance.
 */
#include "tests/support/OverlayProbes.h"

#include "tests/support/Backdrop.h"
#include "tests/support/ColourAssert.h"

#include <algorithm>
#include <cstdlib>

namespace testing_support
{
namespace
{
constexpr COLORREF kKey = RGB(255, 0, 255);

::testing::AssertionResult Fail(const char* what, int x, int y, COLORREF got)
{
    return ::testing::AssertionFailure() << what << " at (" << x << ", " << y << "): (" << int(GetRValue(got))
                                         << ", " << int(GetGValue(got)) << ", " << int(GetBValue(got)) << ")";
}
} // namespace

::testing::AssertionResult COverlayProbe::PanelIsHardEdged() const
{
    const int w = Width();
    const int h = Height();
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            if (At(x, y) == kKey)
            {
                return Fail("the key colour reaches the screen", x, y, kKey);
            }
        }
    }
    // The outermost pixel of each corner lies outside the rounding, so the backdrop must show
    // there.
    for (const POINT p : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}})
    {
        if (At(p.x, p.y) != kBackdropColour)
        {
            return Fail("no backdrop beyond the corner", p.x, p.y, At(p.x, p.y));
        }
    }
    const int c = MetricsFor(m_Dpi).backgroundCorner;
    for (int dy = 0; dy < c; ++dy)
    {
        for (int dx = 0; dx < c; ++dx)
        {
            const COLORREF pixel = At(dx, dy);
            // A smoothed edge would mix panel and backdrop into a third colour, so only the two
            // pure colours pass.
            if (pixel != kPanelWhite && pixel != kBackdropColour)
            {
                return Fail("a blended corner pixel", dx, dy, pixel);
            }
            // The top left corner is compared with its three reflections: in a panel 200 pixels
            // wide, column 3 is matched with column 196.
            if (At(w - 1 - dx, dy) != pixel || At(dx, h - 1 - dy) != pixel ||
                At(w - 1 - dx, h - 1 - dy) != pixel)
            {
                return Fail("the corners are not mirror images", dx, dy, pixel);
            }
        }
    }
    // The first and last columns of the straight part, right beside the corners, and the middle
    // one.
    for (const int x : {c, w / 2, w - 1 - c})
    {
        if (At(x, 0) != kPanelWhite || At(x, h - 1) != kPanelWhite)
        {
            return Fail("the straight top or bottom edge misses the border", x, 0, At(x, 0));
        }
    }
    for (const int y : {c, h / 2, h - 1 - c})
    {
        if (At(0, y) != kPanelWhite || At(w - 1, y) != kPanelWhite)
        {
            return Fail("the straight left or right edge misses the border", 0, y, At(0, y));
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult COverlayProbe::TileIsSharp(const IconRect& icon, COLORREF inside) const
{
    const int middle = icon.y + icon.height / 2;
    const int centre = icon.x + icon.width / 2;
    const int left = icon.x;
    // Right and bottom are the last pixels inside the tile: x 10 and width 48 give 57, so right +
    // 1 is already panel.
    const int right = icon.x + icon.width - 1;
    const int top = icon.y;
    const int bottom = icon.y + icon.height - 1;
    // Panel, frame, frame on each side: the frame is at least 3 pixels wide at every scaling.
    const struct
    {
        int x;
        int y;
        COLORREF colour;
    } probes[] = {
        {left - 1, middle, kPanelWhite},
        {left, middle, kTileMidBlue},
        {left + 1, middle, kTileMidBlue},
        {right + 1, middle, kPanelWhite},
        {right, middle, kTileMidBlue},
        {right - 1, middle, kTileMidBlue},
        {centre, top - 1, kPanelWhite},
        {centre, top, kTileMidBlue},
        {centre, top + 1, kTileMidBlue},
        {centre, bottom + 1, kPanelWhite},
        {centre, bottom, kTileMidBlue},
        {centre, bottom - 1, kTileMidBlue},
        // The flat area left of the label, where the 100 % tile has it at (5, 76).
        {icon.x + ScaleToDpi(5, m_Dpi), icon.y + ScaleToDpi(76, m_Dpi), inside},
    };
    for (const auto& p : probes)
    {
        if (!Same(p.colour, At(p.x, p.y), m_Tolerance))
        {
            return Fail("tile edge or flat area", p.x, p.y, At(p.x, p.y));
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult COverlayProbe::ResolutionText(const IconRect& icon, COLORREF text) const
{
    int pixels = 0;
    int lines[3] = {};
    // Start values beyond either end, so the first text pixel replaces both.
    int leftmost = icon.width;
    int rightmost = -1;
    // Leaves out the tile's frame, so its pixels cannot be counted as text.
    const int frame = ScaleToDpi(3, m_Dpi);
    for (int dy = frame; dy < icon.height - frame; ++dy)
    {
        for (int dx = frame; dx < icon.width - frame; ++dx)
        {
            // Only the pure text colour counts; smoothed glyph edges are passed over.
            if (At(icon.x + dx, icon.y + dy) != text)
            {
                continue;
            }
            ++pixels;
            leftmost = std::min(leftmost, dx);
            rightmost = std::max(rightmost, dx);
            for (int line = 0; line < 3; ++line)
            {
                // The bands at 100 % are rows 6 to 25, 26 to 45 and 46 to 65. The upper bound is
                // exclusive, so no pixel counts for two lines.
                if (dy >= ScaleToDpi(6 + 20 * line, m_Dpi) && dy < ScaleToDpi(26 + 20 * line, m_Dpi))
                {
                    ++lines[line];
                }
            }
        }
    }
    // Text area grows with the square of the scaling. At twice kBaseDpi this is 4, and more than
    // 160 pixels are needed; fractions are dropped, and max keeps the factor at 1 or above.
    const int scale2 = static_cast<int>(m_Dpi * m_Dpi / (kBaseDpi * kBaseDpi));
    if (pixels <= 40 * std::max(1, scale2))
    {
        return ::testing::AssertionFailure() << "only " << pixels << " text pixels";
    }
    for (int line = 0; line < 3; ++line)
    {
        if (lines[line] <= 3)
        {
            return ::testing::AssertionFailure()
                   << "line " << line << " has " << lines[line] << " text pixels";
        }
    }
    // For centred text the two margins are equal, so leftmost and rightmost add up to width - 1,
    // as 20 and 79 do in a width of 100. The sum moves by two for each pixel of shift, so the
    // limit of 4 allows 2 pixels at 100 %.
    if (std::abs(leftmost + rightmost - (icon.width - 1)) > ScaleToDpi(4, m_Dpi))
    {
        return ::testing::AssertionFailure()
               << "text from " << leftmost << " to " << rightmost << " not centred";
    }
    return ::testing::AssertionSuccess();
}
} // namespace testing_support
