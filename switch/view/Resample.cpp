#include "switch/view/Resample.h"

#include <cstddef>
#include <vector>

namespace
{
struct Cover
{
    int index;  // source pixel
    int weight; // how much of it the target pixel covers
};

// Along one axis, in units of 1/t of a source pixel (s source and t target pixels): target pixel i
// covers [i * s, (i + 1) * s) and source pixel j covers [j * t, (j + 1) * t), so every weight is whole.
std::vector<std::vector<Cover>> Covers(int sourceLength, int targetLength)
{
    std::vector<std::vector<Cover>> covers(static_cast<size_t>(targetLength));
    for (int i = 0; i < targetLength; ++i)
    {
        const long long low = static_cast<long long>(i) * sourceLength;
        const long long high = low + sourceLength;
        for (long long j = low / targetLength; j * targetLength < high && j < sourceLength; ++j)
        {
            const long long start = j * targetLength > low ? j * targetLength : low;
            const long long end = (j + 1) * targetLength < high ? (j + 1) * targetLength : high;
            covers[static_cast<size_t>(i)].push_back({static_cast<int>(j), static_cast<int>(end - start)});
        }
    }
    return covers;
}
} // namespace

bool IsIconKey(const BYTE* bgr)
{
    return bgr[0] == 255 && bgr[1] <= 2 && bgr[2] == 255;
}

void ResampleArea(const ConstPixelRows& source, const PixelRows& target)
{
    if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0)
    {
        return;
    }
    const auto columns = Covers(source.width, target.width);
    const auto rows = Covers(source.height, target.height);
    for (int y = 0; y < target.height; ++y)
    {
        BYTE* out = target.Row(y);
        for (int x = 0; x < target.width; ++x, out += 3)
        {
            long long sum[3] = {};
            long long total = 0;
            for (const Cover& row : rows[static_cast<size_t>(y)])
            {
                const BYTE* in = source.Row(row.index);
                for (const Cover& column : columns[static_cast<size_t>(x)])
                {
                    const BYTE* pixel = in + 3 * column.index;
                    if (IsIconKey(pixel))
                    {
                        continue;
                    }
                    const long long weight = static_cast<long long>(row.weight) * column.weight;
                    for (int c = 0; c < 3; ++c)
                    {
                        sum[c] += weight * pixel[c];
                    }
                    total += weight;
                }
            }
            if (total == 0)
            {
                out[0] = 255; // blue
                out[1] = 0;
                out[2] = 255; // red
                continue;
            }
            for (int c = 0; c < 3; ++c)
            {
                out[c] = static_cast<BYTE>((sum[c] + total / 2) / total);
            }
        }
    }
}
