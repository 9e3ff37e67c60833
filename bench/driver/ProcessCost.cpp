/*
 * Measures one process through the Windows API and, under Wine, adds figures parsed from the
 * host's /proc. Sample fills the Windows fields first, then calls FindHostProcess, which looks for
 * the process folder whose command line holds the marker and keeps that folder for later samples.
 * Without a folder the host fields stay at their -1 defaults. The process handle is only borrowed:
 * nothing here closes it.
 */
#include "bench/driver/ProcessCost.h"

#include "switch/common/UniqueHandle.h"

#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>

namespace bench
{
namespace
{
// The host's /proc as the Wine prefix maps it (drive Z: is the host's root).
constexpr wchar_t kHostProc[] = L"Z:\\proc\\";
constexpr double kHostTicksPerSecond = 100; // USER_HZ of Linux

// FILETIME counts 100 ns units, so 10,000 make one millisecond: 25,000,000 units give 2500 ms. The
// halves are joined through a ULARGE_INTEGER because a FILETIME need not have 64-bit alignment.
double FileTimeMs(const FILETIME& time)
{
    ULARGE_INTEGER value = {};
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 10000.0;
}

std::string ReadHostFile(const std::wstring& path)
{
    // Files in /proc report no useful size, so the text is read in pieces until a read fails or
    // brings nothing. A file that can't be opened, such as one of a process that has just ended,
    // gives an empty text.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    std::string text;
    if (!file)
    {
        return text;
    }
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    {
        text.append(buffer, read);
    }
    return text;
}

// The number after a "\nkey:" in a /proc status text, -1 when absent.
double StatusValue(const std::string& status, const char* key)
{
    // The newline in the key ties the match to a line's start; without it
    // "voluntary_ctxt_switches:" would also be found inside "nonvoluntary_ctxt_switches:".
    const size_t at = status.find(key);
    if (at == std::string::npos)
    {
        return -1;
    }
    // strtod skips the blanks after the colon and stops at the unit, so "VmHWM:   5120 kB" gives
    // 5120.
    return std::strtod(status.c_str() + at + strlen(key), nullptr);
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
    {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}
} // namespace

std::string WineVersion()
{
    using Version = const char*(__cdecl*)();
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one of Windows does not, so a failed lookup means
    // no Wine.
    auto version =
        ntdll != nullptr ? reinterpret_cast<Version>(::GetProcAddress(ntdll, "wine_get_version")) : nullptr;
    return version != nullptr ? version() : "";
}

ProcessCost::ProcessCost(HANDLE process, const std::wstring& marker)
    : m_Process(process), m_Marker(Lower(marker))
{
}

bool ProcessCost::FindHostProcess()
{
    // A found folder is reused, which spares later samples the walk through /proc; a failed search
    // is tried again at the next sample.
    if (!m_HostFolder.empty())
    {
        return true;
    }
    if (WineVersion().empty())
    {
        return false;
    }
    WIN32_FIND_DATAW entry = {};
    HANDLE find = ::FindFirstFileW((std::wstring(kHostProc) + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    do
    {
        // Process folders are named by their pid; other entries of /proc, such as "meminfo", are
        // skipped.
        if (!std::iswdigit(entry.cFileName[0]))
        {
            continue;
        }
        const std::wstring folder = std::wstring(kHostProc) + entry.cFileName + L"\\";
        const std::string command = ReadHostFile(folder + L"cmdline");
        // The arguments in cmdline are separated by NUL bytes. Building the string from iterators
        // keeps them, so the search reaches past the first argument.
        const std::wstring wide(command.begin(), command.end());
        if (Lower(wide).find(m_Marker) != std::wstring::npos)
        {
            m_HostFolder = folder;
            break;
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return !m_HostFolder.empty();
}

CostSample ProcessCost::Sample()
{
    CostSample sample;
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    // The size passed tells the API that the longer EX structure, with PrivateUsage, is wanted. On
    // failure the memory fields stay 0.
    if (::GetProcessMemoryInfo(m_Process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                               sizeof(memory)))
    {
        sample.privateBytes = static_cast<double>(memory.PrivateUsage);
        sample.workingSet = static_cast<double>(memory.WorkingSetSize);
        sample.peakWorkingSet = static_cast<double>(memory.PeakWorkingSetSize);
    }
    FILETIME created = {};
    FILETIME ended = {};
    FILETIME kernel = {};
    FILETIME user = {};
    if (::GetProcessTimes(m_Process, &created, &ended, &kernel, &user))
    {
        sample.cpuMs = FileTimeMs(kernel) + FileTimeMs(user);
    }
    if (!FindHostProcess())
    {
        return sample;
    }
    // stat: "pid (name) state ..." with utime and stime as the 14th and 15th fields.
    const std::string stat = ReadHostFile(m_HostFolder + L"stat");
    // The name may itself hold blanks and brackets, so fields are counted from the last closing
    // bracket.
    const size_t close = stat.rfind(')');
    if (close != std::string::npos)
    {
        // Skips the bracket and the blank after it, landing on the state, which is field 3. Eleven
        // steps then lead to field 14; a text that ends early leaves an empty field, which reads
        // as 0.
        const char* field = stat.c_str() + close + 2;
        for (int i = 3; i < 14 && *field != '\0'; ++i)
        {
            field = strchr(field, ' ');
            field = field != nullptr ? field + 1 : "";
        }
        char* rest = nullptr;
        const double utime = std::strtod(field, &rest);
        // The first strtod left rest just behind utime, so this one reads the next field, stime.
        const double stime = std::strtod(rest, nullptr);
        // With 250 and 50 ticks this gives 300 * 1000 / 100 = 3000 ms.
        sample.hostCpuMs = (utime + stime) * 1000.0 / kHostTicksPerSecond;
    }
    const std::string status = ReadHostFile(m_HostFolder + L"status");
    const double peak = StatusValue(status, "\nVmHWM:");
    // The status text counts in kB, hence the 1024; a missing line must stay exactly -1 rather
    // than be scaled.
    sample.hostPeakResident = peak < 0 ? -1 : peak * 1024;
    const double anonymous = StatusValue(status, "\nRssAnon:");
    sample.hostPrivateResident = anonymous < 0 ? -1 : anonymous * 1024;

    double wakeUps = 0;
    WIN32_FIND_DATAW entry = {};
    HANDLE find = ::FindFirstFileW((m_HostFolder + L"task\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            if (std::iswdigit(entry.cFileName[0]))
            {
                const std::string thread =
                    ReadHostFile(m_HostFolder + L"task\\" + entry.cFileName + L"\\status");
                // A thread may end between the listing and the read. Its missing values come back
                // as -1, and max turns them into 0 so that they don't lower the sum.
                wakeUps += std::max(0.0, StatusValue(thread, "\nvoluntary_ctxt_switches:")) +
                           std::max(0.0, StatusValue(thread, "\nnonvoluntary_ctxt_switches:"));
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
        // Set only when the task folder could be listed, so 0 switches and "not known" stay
        // distinct.
        sample.hostWakeUps = wakeUps;
    }
    return sample;
}
} // namespace bench
