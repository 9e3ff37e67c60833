// Names shared by the benchmark driver and its baseline programs.
#pragma once

#include <windows.h>

namespace bench
{
// The tile baseline: the overlay's kind of window holding one 80 x 80 tile of one colour.
constexpr wchar_t kTileWindowName[] = L"Panelhop Bench Tile";
constexpr COLORREF kTileColour = RGB(0, 120, 215);
constexpr int kTileSize = 80;
// "x,y": screen position of the tile's top-left corner (the driver puts the overlay's icon there).
constexpr wchar_t kTilePlaceVariable[] = L"PANELHOP_BENCH_TILE";

// The idle baseline: one hidden window and a message loop, nothing else.
constexpr wchar_t kIdleWindowName[] = L"Panelhop Bench Idle";
} // namespace bench
