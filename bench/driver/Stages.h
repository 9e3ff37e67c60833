// The start-up stage table: the stage build's marks of each run as times from the driver's post to
// Pivra, summarised per stage and case.
#pragma once

#include "bench/BenchShared.h"
#include "switch/common/UniqueHandle.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench
{
struct StageTime
{
    unsigned stage;
    double ms; // on NowMs's clock
};

// The block the stage build writes its marks into, shared out for as long as this object lives.
class StageBlock
{
public:
    StageBlock();
    ~StageBlock();
    StageBlock(const StageBlock&) = delete;
    StageBlock& operator=(const StageBlock&) = delete;

    bool Ready() const { return m_View != nullptr; }
    void Clear();
    // The marks of the last run; empty unless it reached its first painted frame.
    std::vector<StageTime> Read() const;

private:
    UniqueKernelHandle m_Mapping;
    StageReadings* m_View = nullptr;
};

class StageTable
{
public:
    explicit StageTable(std::vector<std::string> caseNames);
    // One run of case `column`: its marks, the post to Pivra and the probe's sight of the frame.
    void AddRun(size_t column, const std::vector<StageTime>& marks, double postedMs, double shownMs);
    // The median of one case's first painted frame, from the post; 0 before a run.
    double MedianFrameMs(size_t column) const;
    std::string Markdown() const;

private:
    struct Cell
    {
        std::vector<double> at;  // from the post to the end of the stage
        std::vector<double> own; // from the mark before
    };
    using Row = std::vector<Cell>; // one cell per case
    // Stage, and which of its marks in the run (a pattern icon is marked once per icon).
    using RowKey = std::pair<unsigned, int>;
    std::map<RowKey, Row> m_Rows;
    std::vector<RowKey> m_Order; // as the runs met them: each new row right after the one before it
    Row m_OnScreen;
    std::vector<std::string> m_Cases;
    std::vector<int> m_Runs;
};
} // namespace bench
