// Load in-process: many full cycles of each back-end (create, Init, apply the next pattern,
// delete) against the simulated notebook, which must show each applied pattern; the process's
// handles and memory must not grow with the cycles.
#include "switch/common/DebugLog.h"
#include "switch/common/UniqueHandle.h"
#include "tests/reliability/Campaign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using campaign::Vendor;

namespace
{
// What the process holds, measured in ways Wine answers truly (its handle and memory counters read
// 0): the handle values the table accepts, and the bytes of busy blocks in every heap.
struct Usage
{
    int handles;
    SIZE_T heapBytes;
};

int CountHandles()
{
    int count = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4)
    {
        DWORD flags = 0;
        count += ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return count;
}

SIZE_T BusyHeapBytes()
{
    std::vector<HANDLE> heaps(::GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    SIZE_T bytes = 0;
    for (HANDLE heap : heaps)
    {
        if (!::HeapLock(heap))
        {
            continue;
        }
        PROCESS_HEAP_ENTRY entry = {};
        while (::HeapWalk(heap, &entry))
        {
            bytes += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 ? entry.cbData : 0;
        }
        ::HeapUnlock(heap);
    }
    return bytes;
}

Usage Measure()
{
    return {CountHandles(), BusyHeapBytes()};
}

class LoadTest : public campaign::VendorFixture, public ::testing::WithParamInterface<Vendor>
{
};

TEST_P(LoadTest, FullCyclesKeepTheNotebookRightAndLeakNothing)
{
    // LCD and HDMI: five patterns, each applied in turn, round and round.
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI"));
    nb.SetActive(Arrangement::Single, "LCD");
    Use(nb);
    CDebugLog::GetInstance()->SetFileOutput(0); // the log of 200 cycles proves nothing more
    // Each ATI controller loads the display library and frees it again; a library with its own
    // static C++ runtime (our stand-in) leaves that runtime's start-up blocks behind at every
    // unload. The product makes one controller per process, so the library stays pinned here and
    // the cycles measure the back-end's own resources.
    const UniqueModule pinned(
        ::LoadLibraryExW(L"atipdlxx.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR));
    ASSERT_TRUE(pinned);

    struct Shown
    {
        Arrangement arrangement;
        const char* first;
        const char* second;
    };
    const Shown order[] = {
        {Arrangement::Single, "LCD", ""},     {Arrangement::Single, "HDMI", ""},
        {Arrangement::Clone, "LCD", "HDMI"},  {Arrangement::Extend, "LCD", "HDMI"},
        {Arrangement::Extend, "HDMI", "LCD"},
    };
    constexpr int kWarmUp = 10; // libraries, COM and the heap settle in the first cycles
    const int cycles = 200 + 10 * campaign::SoakRounds();
    Usage start = {};
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        if (cycle == kWarmUp)
        {
            start = Measure();
        }
        auto ctrl = campaign::MakeController(GetParam());
        ASSERT_EQ(1, ctrl->Init()) << cycle;
        ASSERT_EQ(5, ctrl->GetPatternCount()) << cycle;
        const int active = ctrl->FindActivePattern();
        ASSERT_NE(-1, active) << cycle;
        const int next = (active + 1) % 5;
        ASSERT_EQ(0, ctrl->ApplyPattern(next)) << cycle;
        ctrl.reset();
        ClearJournal(m_Notebook);

        const Notebook after = Reload();
        ASSERT_EQ(order[next].arrangement, after.Active()) << cycle;
        ASSERT_EQ(order[next].first, after.ActiveFirst()) << cycle;
        ASSERT_EQ(order[next].second, after.ActiveSecond()) << cycle;
        ASSERT_EQ(2u, after.Displays().size()) << cycle;
    }
    const Usage end = Measure();
    // A few handles or bytes may come and go with the system's own caches; a leak would grow with
    // every one of the 190 measured cycles.
    EXPECT_GT(start.handles, 0);
    EXPECT_GT(start.heapBytes, 0u);
    EXPECT_LE(end.handles, start.handles + 3);
    EXPECT_LE(end.heapBytes, start.heapBytes + 16 * 1024);
    RecordProperty("cycles", cycles);
    RecordProperty("handles", std::to_string(start.handles) + "->" + std::to_string(end.handles));
    RecordProperty("heapBytes", std::to_string(start.heapBytes) + "->" + std::to_string(end.heapBytes));
}

INSTANTIATE_TEST_SUITE_P(Campaign, LoadTest,
                         ::testing::Values(Vendor::Ati, Vendor::Intel, Vendor::Nvidia, Vendor::Windows),
                         [](const ::testing::TestParamInfo<Vendor>& info)
                         { return campaign::VendorName(info.param); });
} // namespace
