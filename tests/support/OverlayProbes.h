// Probes of the overlay in a screenshot at any DPI, at the places whose colours are fixed: the
// panel's corners and edges, an icon tile's frame and flat area, a resolution tile's text. Window
// coordinates; the overlay lies over a testing_support::CBackdrop.
#pragma once

#include "switch/view/Layout.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

namespace testing_support
{
constexpr COLORREF kPanelWhite = RGB(255, 255, 255);
constexpr COLORREF kTileMidBlue = RGB(125, 172, 205);
constexpr COLORREF kTilePaleBlue = RGB(227, 241, 250);

class COverlayProbe
{
public:
    // tolerance: how far a colour may lie from its value where a tile is drawn scaled (0: exact).
    COverlayProbe(Screenshot shot, const RECT& window, UINT dpi, int tolerance = 0)
        : m_Shot(std::move(shot)), m_Window(window), m_Dpi(dpi), m_Tolerance(tolerance)
    {
    }

    COLORREF At(int x, int y) const { return m_Shot.Pixel(m_Window.left + x, m_Window.top + y); }

    // No key colour anywhere; the backdrop beyond the rounded corners; every corner pixel either
    // panel or backdrop (a hard edge), the four corners mirror images; straight edges to the border.
    ::testing::AssertionResult PanelIsHardEdged() const;
    // The tile's frame runs along its border and meets the white panel without a blended pixel;
    // inside the frame, the flat area has the tile's colour (pale blue unless selected).
    ::testing::AssertionResult TileIsSharp(const IconRect& icon, COLORREF inside) const;
    // Three lines of text in the text colour at the scaled line places, centred on the tile.
    ::testing::AssertionResult ResolutionText(const IconRect& icon, COLORREF text) const;

private:
    int Width() const { return m_Window.right - m_Window.left; }
    int Height() const { return m_Window.bottom - m_Window.top; }

    Screenshot m_Shot;
    RECT m_Window;
    UINT m_Dpi;
    int m_Tolerance;
};
} // namespace testing_support
