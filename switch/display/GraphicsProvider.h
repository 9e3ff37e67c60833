// Which vendor's driver drives the display adapter, and the factory of the matching controller.
#pragma once

class CDisplayCtrl;

using GraphicsProvider = int;
constexpr GraphicsProvider PROVIDER_ATI = 0;
constexpr GraphicsProvider PROVIDER_INTEL = 1;
constexpr GraphicsProvider PROVIDER_NVIDIA = 2;
constexpr GraphicsProvider PROVIDER_UNKNOWN = 3;
constexpr GraphicsProvider PROVIDER_WINDOWS = 4; // Windows' own display configuration

// The setting DisplayConfigApi: when the Windows back-end is used.
constexpr int DISPLAYCONFIG_NEVER = 0;
constexpr int DISPLAYCONFIG_FALLBACK = 1; // for an unknown vendor, or one whose Init fails
constexpr int DISPLAYCONFIG_ALWAYS = 2;

// The process-wide controller; the window procedure owns it and deletes it on WM_DESTROY.
extern CDisplayCtrl* g_DisplayCtrl;

// The vendor named by the driver key of the first display adapter (control set 001).
GraphicsProvider DetectGraphicsProvider();

// Creates the back-end of the detected vendor into g_DisplayCtrl (nothing when one exists already),
// or the Windows one as the setting DisplayConfigApi asks. Without a controller the process ends
// here with exit code 1.
void CreateDisplayCtrl();

// Runs the controller's Init: 1 ready, 0 failed. With DisplayConfigApi 1 a vendor back-end whose
// Init fails is replaced by the Windows one, which is then initialised in its place.
int InitDisplayCtrl();
