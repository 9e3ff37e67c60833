// Which vendor's driver drives the display adapter, and the factory of the matching controller.
#pragma once

class CDisplayCtrl;

using GraphicsProvider = int;
constexpr GraphicsProvider PROVIDER_ATI = 0;
constexpr GraphicsProvider PROVIDER_INTEL = 1;
constexpr GraphicsProvider PROVIDER_NVIDIA = 2;
constexpr GraphicsProvider PROVIDER_UNKNOWN = 3;

// The process-wide controller; the window procedure owns it and deletes it on WM_DESTROY.
extern CDisplayCtrl* g_DisplayCtrl;

// The vendor named by the driver key of the first display adapter (control set 001).
GraphicsProvider DetectGraphicsProvider();

// Creates the back-end of the detected vendor into g_DisplayCtrl (nothing when one exists already).
// Without a controller the process ends here with exit code 1.
void CreateDisplayCtrl();
