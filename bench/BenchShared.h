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

// The stage build of Switch writes its start-up marks into a block the driver shares out under this
// name: the stage and QueryPerformanceCounter's reading, one clock for every process.
constexpr wchar_t kStageReadingsName[] = L"Local\\PanelhopBenchStages";
constexpr int kMaxStageMarks = 64;
struct StageReading
{
    unsigned stage;
    long long ticks;
};
struct StageReadings
{
    int count;
    StageReading marks[kMaxStageMarks];
};
} // namespace bench
