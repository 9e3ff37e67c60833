/*
 * Collects start-up marks through a named shared memory block and turns them into a Markdown table
 * of medians. StageBlock owns the block: Clear wipes it so that old marks can't pass for a new
 * run's, and Read converts its ticks to milliseconds. StageTable files each run under its case's
 * column with AddRun, keeping the rows in the order the stages occur, and Markdown prints them.
 */
#include "bench/driver/Stages.h"

#include "bench/driver/Stats.h"
#include "switch/common/StageClock.h"

#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace bench
{
namespace
{
// Uses the same counter and scale as NowMs, so marks and the driver's own times can be subtracted
// from each other.
double TicksToMs(long long ticks)
{
    static const double frequency = []
    {
        LARGE_INTEGER f = {};
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(ticks) * 1000.0 / frequency;
}

std::string Median(const std::vector<double>& values)
{
    if (values.empty())
    {
        return "-";
    }
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%.1f", Summarise(values).median);
    return text;
}

// Testing one list is enough, since AddRun adds to both together.
std::string CellText(const std::vector<double>& at, const std::vector<double>& own)
{
    return at.empty() ? "-" : Median(at) + " / " + Median(own);
}
} // namespace

// INVALID_HANDLE_VALUE asks for memory backed by the paging file, which starts zeroed; the name
// lets another process open it. If either step fails, m_View stays null and Ready returns false.
StageBlock::StageBlock()
    : m_Mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(StageReadings),
                                     kStageReadingsName))
{
    if (m_Mapping)
    {
        m_View = static_cast<StageReadings*>(
            ::MapViewOfFile(m_Mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(StageReadings)));
    }
}

StageBlock::~StageBlock()
{
    if (m_View != nullptr)
    {
        ::UnmapViewOfFile(m_View);
    }
}

void StageBlock::Clear()
{
    if (m_View != nullptr)
    {
        std::memset(m_View, 0, sizeof(StageReadings));
    }
}

std::vector<StageTime> StageBlock::Read() const
{
    std::vector<StageTime> marks;
    if (m_View == nullptr)
    {
        return marks;
    }
    // The count comes from shared memory, so it is capped before it bounds the loop.
    const int count = m_View->count < kMaxStageMarks ? m_View->count : kMaxStageMarks;
    for (int i = 0; i < count; ++i)
    {
        marks.push_back({m_View->marks[i].stage, TicksToMs(m_View->marks[i].ticks)});
    }
    // Only a run whose last mark is the first frame counts; one that stopped earlier is dropped
    // whole, so its partial marks don't reach the caller.
    if (marks.empty() || marks.back().stage != static_cast<unsigned>(Stage::FirstFrame))
    {
        marks.clear();
    }
    return marks;
}

// Members are initialised in the order the class declares them: m_OnScreen takes the size before
// caseNames is moved from, and m_Runs takes it from m_Cases afterwards. Reordering the
// declarations would break this.
StageTable::StageTable(std::vector<std::string> caseNames)
    : m_OnScreen(caseNames.size()), m_Cases(std::move(caseNames)), m_Runs(m_Cases.size(), 0)
{
}

void StageTable::AddRun(size_t column, const std::vector<StageTime>& marks, double postedMs, double shownMs)
{
    std::map<unsigned, int> seen;
    double previous = postedMs;
    auto place = m_Order.begin();
    for (const StageTime& mark : marks)
    {
        // Repeats within a run get their own rows: stages 3, 5, 5 give the keys (3,0), (5,0) and
        // (5,1).
        const RowKey key = {mark.stage, seen[mark.stage]++};
        const auto known = std::find(m_Order.begin(), m_Order.end(), key);
        // place points just behind the row of the mark before. With rows A, C and a run A, B, C,
        // the new B goes in at C's position, giving A, B, C. The iterator is taken anew from
        // insert, which can invalidate old ones.
        place = known != m_Order.end() ? known + 1 : m_Order.insert(place, key) + 1;
        Row& row = m_Rows[key];
        // Gives a new row a cell for each case, so cases without this mark keep an empty cell,
        // printed as "-".
        row.resize(m_Cases.size());
        row[column].at.push_back(mark.ms - postedMs);
        // With the post at 1000 and marks at 1010 and 1025, the ends are 10 and 25 and the own
        // times 10 and 15.
        row[column].own.push_back(mark.ms - previous);
        previous = mark.ms;
    }
    m_OnScreen[column].at.push_back(shownMs - postedMs);
    // Own time here runs from the last mark to the probe's sighting, or from the post if the run
    // has no marks.
    m_OnScreen[column].own.push_back(shownMs - previous);
    ++m_Runs[column];
}

double StageTable::MedianFrameMs(size_t column) const
{
    const auto row = m_Rows.find({static_cast<unsigned>(Stage::FirstFrame), 0});
    // The row may exist because of another case, in which case this column's list can be empty.
    return row == m_Rows.end() ? 0 : Summarise(row->second[column].at).median;
}

std::string StageTable::Markdown() const
{
    std::string text =
        "### Start-up stages of Switch\n\n"
        "The stage build of `Switch` (bench/notes.md), started through `Pivra` in the key-to-overlay "
        "setting, and the tile program's, which has only the marks it shares with `Switch`. Each cell: the "
        "stage's end in ms from the driver's post to `Pivra` / its own ms since the case's mark before, each "
        "the median of the runs (so the own times do not add up to the ends exactly); - where a case has no "
        "such mark before its first frame, and the next mark's own time spans it.\n\n| Stage |";
    std::string rule = "|---|";
    for (size_t c = 0; c < m_Cases.size(); ++c)
    {
        text += " " + m_Cases[c] + " (" + std::to_string(m_Runs[c]) + " runs) |";
        rule += "---|";
    }
    text += "\n" + rule + "\n";
    for (const RowKey& key : m_Order)
    {
        const unsigned stage = key.first;
        // The stage number comes from the marks, so it is checked against the name table before
        // use as an index.
        std::string name = stage < std::size(kStageNames) ? kStageNames[stage] : "unknown stage";
        if (m_Rows.count({stage, 1}) != 0) // numbered where the stage repeats within a run
        {
            name += " " + std::to_string(key.second + 1);
        }
        text += "| " + name + " |";
        // at cannot miss here, because AddRun creates a row for each key it puts into m_Order.
        for (const Cell& cell : m_Rows.at(key))
        {
            text += " " + CellText(cell.at, cell.own) + " |";
        }
        text += "\n";
    }
    text += "| overlay seen on the screen by the driver's probe |";
    for (const Cell& cell : m_OnScreen)
    {
        text += " " + CellText(cell.at, cell.own) + " |";
    }
    return text + "\n";
}
} // namespace bench
