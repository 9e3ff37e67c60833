// Figures over repeated runs: median, extremes and the ratio against a baseline of the same runs.
#pragma once

#include <vector>

namespace bench
{
struct Summary
{
    double median = 0;
    double min = 0;
    double max = 0;
    int count = 0;
};

// The summary of a list of values; all zero when the list is empty.
Summary Summarise(std::vector<double> values);

// Ratios of paired runs (figure i against baseline i); pairs with a zero baseline are left out.
std::vector<double> PairRatios(const std::vector<double>& figures, const std::vector<double>& baselines);
} // namespace bench
