/*
 * Starts and stops window timers for the handlers and supplies the clock for the age of the last
 * switch. The caller's id variable holds the state: it is 0 when no timer runs, which makes a
 * second stop do nothing.
 */
#include "switch/app/AppState.h"

int StartWndTimer(HWND window, UINT_PTR id, UINT interval, UINT_PTR* idVariable)
{
    if (window == nullptr || id == 0 || interval == 0 || idVariable == nullptr)
    {
        return 0;
    }
    *idVariable = ::SetTimer(window, id, interval, nullptr);
    // Callers can act on 0: ShowInSlot ends the program when neither timer nor dialog came up.
    return *idVariable != 0 ? 1 : 0;
}

int StartWndTimerProc(HWND window, UINT_PTR id, UINT interval, UINT_PTR* idVariable, TIMERPROC proc)
{
    if (window == nullptr || id == 0 || interval == 0 || idVariable == nullptr || proc == nullptr)
    {
        return 0;
    }
    *idVariable = ::SetTimer(window, id, interval, proc);
    return *idVariable != 0 ? 1 : 0;
}

int StopWndTimer(HWND window, UINT_PTR id, UINT_PTR* idVariable)
{
    if (window == nullptr || id == 0 || idVariable == nullptr || *idVariable == 0)
    {
        return 0;
    }
    ::KillTimer(window, id);
    *idVariable = 0;
    return 1;
}

LONGLONG GetNowSeconds()
{
    constexpr ULONGLONG kTicksPerSecond = 10000000;       // FILETIME counts 100 ns
    constexpr ULONGLONG kEpochTicks = 116444736000000000; // 1601-01-01 to 1970-01-01
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks = {};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // One second past the 1970 epoch leaves 10000000 ticks, which gives 1.
    return static_cast<LONGLONG>((ticks.QuadPart - kEpochTicks) / kTicksPerSecond);
}
