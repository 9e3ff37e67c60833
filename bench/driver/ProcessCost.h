// What a running process costs: memory and CPU time as Windows reports them and, under Wine,
// the host's view of the same process (its threads' context switches are its wake-ups).
#pragma once

#include <windows.h>

#include <string>

namespace bench
{
struct CostSample
{
    double privateBytes = 0;
    double workingSet = 0;
    double peakWorkingSet = 0;
    double cpuMs = 0;                // kernel + user time, as Windows reports it
    double hostCpuMs = -1;           // the host's count of the same (10 ms steps), -1 when not known
    double hostWakeUps = -1;         // context switches of all host threads, -1 when not known
    double hostPeakResident = -1;    // the host's peak resident set in bytes, -1 when not known
    double hostPrivateResident = -1; // the host's resident anonymous memory in bytes, -1 when not known
};

// The Wine version text, or empty when not running under Wine.
std::string WineVersion();

class ProcessCost
{
public:
    // `marker` is a piece of the program's path that no other process has (its install folder).
    ProcessCost(HANDLE process, const std::wstring& marker);
    CostSample Sample();

private:
    bool FindHostProcess();

    HANDLE m_Process;
    std::wstring m_Marker;
    std::wstring m_HostFolder; // Z:\proc\<pid>\ once found
};
} // namespace bench
