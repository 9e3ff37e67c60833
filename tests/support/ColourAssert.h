// Colour comparisons for screenshot probes that name both colours when they fail.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

namespace testing_support
{
// Within tolerance on each of red, green and blue; 0 asks for the exact colour.
inline ::testing::AssertionResult Same(COLORREF want, COLORREF got, int tolerance = 0)
{
    const auto within = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (within(GetRValue(want), GetRValue(got)) && within(GetGValue(want), GetGValue(got)) &&
        within(GetBValue(want), GetBValue(got)))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "want (" << int(GetRValue(want)) << ", " << int(GetGValue(want))
                                         << ", " << int(GetBValue(want)) << ") got (" << int(GetRValue(got))
                                         << ", " << int(GetGValue(got)) << ", " << int(GetBValue(got)) << ")";
}
} // namespace testing_support
