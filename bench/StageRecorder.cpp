// The stage build's StageMark: the counter's reading of each mark up to the first painted frame,
// written into the block the driver shares out. Taking the reading is all a mark costs; the block
// is opened before wWinMain, so its cost lands in the runtime's start-up, not in a later stage.
#include "bench/BenchShared.h"
#include "switch/common/StageClock.h"
#include "switch/common/UniqueHandle.h"

#include <windows.h>

namespace
{
long long Ticks()
{
    LARGE_INTEGER now = {};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

long long Hundreds(const FILETIME& time)
{
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
}

// The process's creation on the counter's clock: the system time gone by since then, taken back
// from `now`. The precise system time where there is one (the plain one may step by 15 ms).
long long CreationTicks(long long now)
{
    FILETIME creation = {};
    FILETIME exited = {};
    FILETIME kernel = {};
    FILETIME user = {};
    if (!::GetProcessTimes(::GetCurrentProcess(), &creation, &exited, &kernel, &user))
    {
        return now;
    }
    using SystemTime = void(WINAPI*)(FILETIME*);
    const auto precise = reinterpret_cast<SystemTime>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime"));
    FILETIME system = {};
    (precise != nullptr ? precise : ::GetSystemTimeAsFileTime)(&system);
    LARGE_INTEGER frequency = {};
    ::QueryPerformanceFrequency(&frequency);
    return now - (Hundreds(system) - Hundreds(creation)) * frequency.QuadPart / 10000000;
}

// Mapped for the life of the process; null when no driver shares the block out. The first two
// marks say when the process was created and when its runtime began to start.
bench::StageReadings* OpenReadings()
{
    const long long now = Ticks();
    const UniqueKernelHandle mapping(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, bench::kStageReadingsName));
    if (!mapping)
    {
        return nullptr;
    }
    auto* readings = static_cast<bench::StageReadings*>(
        ::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(bench::StageReadings)));
    if (readings != nullptr)
    {
        readings->marks[0] = {static_cast<unsigned>(Stage::ProcessCreated), CreationTicks(now)};
        readings->marks[1] = {static_cast<unsigned>(Stage::RuntimeStarted), now};
        readings->count = 2;
    }
    return readings;
}

bench::StageReadings* const g_Readings = OpenReadings();
bool g_FirstFrameDone = false;
} // namespace

void StageMark(Stage stage)
{
    const long long now = Ticks();
    if (g_Readings == nullptr || g_FirstFrameDone || g_Readings->count >= bench::kMaxStageMarks)
    {
        return;
    }
    g_Readings->marks[g_Readings->count] = {static_cast<unsigned>(stage), now};
    ++g_Readings->count;
    g_FirstFrameDone = stage == Stage::FirstFrame;
}
