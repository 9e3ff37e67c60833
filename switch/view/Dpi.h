// The scaling the overlay is drawn at: the DPI of the monitor it appears on, and the one rule by
// which every length of the 100 % layout and artwork follows it.
#pragma once

#include <windows.h>

constexpr UINT kBaseDpi = 96; // 100 %: the layout's and the first artwork set's own pixels

// A length of the 100 % layout at this DPI, to the nearest pixel (halves up). The artwork
// generator sizes its bitmaps by the same rule.
constexpr int ScaleToDpi(int length, UINT dpi)
{
    return (length * static_cast<int>(dpi) + static_cast<int>(kBaseDpi / 2)) / static_cast<int>(kBaseDpi);
}

// The effective DPI of a monitor from GetDpiForMonitor of the shcore.dll at shcorePath (Windows 8.1
// and later); without that library or function, the system DPI (LOGPIXELSX of the screen), which
// is what a system-aware process is scaled by on Windows 7 and 8. Never 0.
UINT MonitorDpi(HMONITOR monitor, const wchar_t* shcorePath);

// The DPI of the primary monitor, where the overlay appears, through System32's shcore.dll.
UINT OverlayDpi();
