// A hung desktop shell: every thread of Explorer held (suspended) for the scope and let go at its
// end. Nothing else may need the desktop shell meanwhile, so the tests that hold it run alone.
#pragma once

#include "switch/common/UniqueHandle.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace installer_test
{
class HeldShell
{
public:
    HeldShell()
    {
        std::vector<DWORD> shells;
        UniqueFile processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W process = {};
        process.dwSize = sizeof(process);
        for (BOOL more = processes && ::Process32FirstW(processes.get(), &process); more;
             more = ::Process32NextW(processes.get(), &process))
        {
            if (_wcsicmp(process.szExeFile, L"explorer.exe") == 0)
            {
                shells.push_back(process.th32ProcessID);
            }
        }
        UniqueFile threads(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        THREADENTRY32 thread = {};
        thread.dwSize = sizeof(thread);
        for (BOOL more = threads && ::Thread32First(threads.get(), &thread); more;
             more = ::Thread32Next(threads.get(), &thread))
        {
            if (std::find(shells.begin(), shells.end(), thread.th32OwnerProcessID) == shells.end())
            {
                continue;
            }
            UniqueKernelHandle held(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread.th32ThreadID));
            if (held && ::SuspendThread(held.get()) != static_cast<DWORD>(-1))
            {
                m_Threads.push_back(std::move(held));
            }
        }
    }
    ~HeldShell()
    {
        for (const UniqueKernelHandle& thread : m_Threads)
        {
            ::ResumeThread(thread.get());
        }
    }
    HeldShell(const HeldShell&) = delete;
    HeldShell& operator=(const HeldShell&) = delete;
    bool Held() const { return !m_Threads.empty(); }

private:
    std::vector<UniqueKernelHandle> m_Threads;
};
} // namespace installer_test
