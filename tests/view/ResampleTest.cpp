// Area-weighted resampling of an artwork set to a DPI without one: weights by covered area, the
// colour key kept out of every blend.
#include <gtest/gtest.h>

#include "switch/view/Resample.h"

#include <vector>

namespace
{
using Pixels = std::vector<COLORREF>; // row by row, top first

std::vector<BYTE> ToRows(const Pixels& pixels)
{
    std::vector<BYTE> bytes;
    for (COLORREF p : pixels)
    {
        bytes.insert(bytes.end(), {GetBValue(p), GetGValue(p), GetRValue(p)});
    }
    return bytes;
}

Pixels Resample(const Pixels& source, int width, int height, int targetWidth, int targetHeight)
{
    std::vector<BYTE> in = ToRows(source);
    std::vector<BYTE> out(static_cast<size_t>(3 * targetWidth * targetHeight), 7);
    ResampleArea({in.data(), width, height, 3 * width},
                 {out.data(), targetWidth, targetHeight, 3 * targetWidth});
    Pixels result;
    for (size_t i = 0; i < out.size(); i += 3)
    {
        result.push_back(RGB(out[i + 2], out[i + 1], out[i]));
    }
    return result;
}

constexpr COLORREF kKey = RGB(255, 0, 255);

TEST(ResampleArea, AveragesByCoveredArea)
{
    const struct
    {
        const char* what;
        Pixels source;
        int width, height, targetWidth, targetHeight;
        Pixels expected;
    } cases[] = {
        {"same size: a copy", {RGB(1, 2, 3), RGB(40, 50, 60)}, 2, 1, 2, 1, {RGB(1, 2, 3), RGB(40, 50, 60)}},
        {"halved: pairs averaged",
         {RGB(0, 0, 0), RGB(100, 200, 50), RGB(10, 10, 10), RGB(30, 30, 30)},
         4,
         1,
         2,
         1,
         {RGB(50, 100, 25), RGB(20, 20, 20)}},
        // Three into two: each target takes one whole source pixel and half of the middle one.
        {"three into two",
         {RGB(90, 0, 0), RGB(0, 90, 0), RGB(0, 0, 90)},
         3,
         1,
         2,
         1,
         {RGB(60, 30, 0), RGB(0, 30, 60)}},
        // Two into three: the middle target lies half on each source pixel.
        {"two into three",
         {RGB(0, 0, 0), RGB(200, 100, 50)},
         2,
         1,
         3,
         1,
         {RGB(0, 0, 0), RGB(100, 50, 25), RGB(200, 100, 50)}},
        {"both axes",
         {RGB(0, 0, 0), RGB(40, 0, 0), RGB(80, 0, 0), RGB(120, 0, 0)},
         2,
         2,
         1,
         1,
         {RGB(60, 0, 0)}},
        // Key pixels count for nothing: no blend with magenta, and all-key stays key.
        {"key left out", {kKey, RGB(0, 100, 200), RGB(255, 2, 255), kKey}, 2, 2, 1, 1, {RGB(0, 100, 200)}},
        {"key alone stays key",
         {kKey, RGB(255, 1, 255), RGB(10, 10, 10), RGB(30, 30, 30)},
         4,
         1,
         2,
         1,
         {kKey, RGB(20, 20, 20)}},
        // Green 3 is no longer the key: it is drawn, and so blended.
        {"near the key",
         {RGB(255, 3, 255), RGB(255, 3, 255), RGB(1, 1, 1), RGB(1, 1, 1)},
         2,
         2,
         1,
         2,
         {RGB(255, 3, 255), RGB(1, 1, 1)}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, Resample(c.source, c.width, c.height, c.targetWidth, c.targetHeight)) << c.what;
    }
}
} // namespace
