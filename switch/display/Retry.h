// The rule for every call into a driver interface: up to five tries, with a pause of 100 ms after
// each failed try but the last. Every interface the back-ends use reports success as 0.
#pragma once

#include <windows.h>

constexpr int kCallAttempts = 5;
constexpr DWORD kRetryPauseMs = 100;

// The status of the last try. onFailure sees the status of every failed one.
template <typename Try, typename OnFailure>
auto CallWithRetry(Try tryOnce, OnFailure onFailure, int attempts = kCallAttempts) -> decltype(tryOnce())
{
    decltype(tryOnce()) status{};
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        status = tryOnce();
        if (status == 0)
        {
            break;
        }
        onFailure(status);
        if (attempt < attempts)
        {
            ::Sleep(kRetryPauseMs);
        }
    }
    return status;
}

// The same rule, ended early by a status that trying again cannot change (isFinal).
template <typename Try, typename IsFinal>
auto CallUntilFinal(Try tryOnce, IsFinal isFinal) -> decltype(tryOnce())
{
    decltype(tryOnce()) status{};
    for (int attempt = 1; attempt <= kCallAttempts; ++attempt)
    {
        status = tryOnce();
        if (status == 0 || isFinal(status))
        {
            break;
        }
        if (attempt < kCallAttempts)
        {
            ::Sleep(kRetryPauseMs);
        }
    }
    return status;
}
