/*
 * Reduces lists of measurements to their count, extremes and median, and relates figures to their
 * baselines pair by pair.
 */
#include "bench/driver/Stats.h"

#include <algorithm>

namespace bench
{
// Takes a copy, so sorting leaves the caller's order intact.
Summary Summarise(std::vector<double> values)
{
    Summary summary;
    if (values.empty())
    {
        return summary;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    summary.count = static_cast<int>(n);
    summary.min = values.front();
    summary.max = values.back();
    // 1, 2, 9 give 2; 1, 2, 4, 9 give (2 + 4) / 2 = 3.
    summary.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return summary;
}

std::vector<double> PairRatios(const std::vector<double>& figures, const std::vector<double>& baselines)
{
    std::vector<double> ratios;
    const size_t n = std::min(figures.size(), baselines.size());
    for (size_t i = 0; i < n; ++i)
    {
        // Pairs with a zero baseline are left out, so positions in the result may not match those
        // in the input.
        if (baselines[i] != 0)
        {
            ratios.push_back(figures[i] / baselines[i]);
        }
    }
    return ratios;
}
} // namespace bench
