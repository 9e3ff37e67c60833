// The seam of the Windows back-end: the four display-configuration calls of user32. Tests put the
// simulated notebook's stand-in in their place: under Wine there is one desktop and SetDisplayConfig
// changes nothing, so what an apply does shows only against the stand-in.
#pragma once

#include <windows.h>

struct DisplayConfigApi
{
    LONG(WINAPI* getBufferSizes)(UINT32 flags, UINT32* numPaths, UINT32* numModes);
    LONG(WINAPI* query)
    (UINT32 flags, UINT32* numPaths, DISPLAYCONFIG_PATH_INFO* paths, UINT32* numModes,
     DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topology);
    LONG(WINAPI* set)
    (UINT32 numPaths, DISPLAYCONFIG_PATH_INFO* paths, UINT32 numModes, DISPLAYCONFIG_MODE_INFO* modes,
     UINT32 flags);
    LONG(WINAPI* getDeviceInfo)(DISPLAYCONFIG_DEVICE_INFO_HEADER* request);
};

extern DisplayConfigApi g_DisplayConfigApi;
