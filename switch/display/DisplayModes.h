// The one seam of the display code: the system's mode enumeration and mode change.
// Tests replace the entries to show a second display, which the platform cannot.
#pragma once

#include <windows.h>

struct DisplayModeApi
{
    BOOL(WINAPI* enumSettings)(LPCWSTR device, DWORD modeNum, DEVMODEW* mode);
    LONG(WINAPI* changeSettingsEx)(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags, LPVOID param);
};

extern DisplayModeApi g_DisplayModeApi;
