// A stand-in for the application around the real overlay: the real class, window and view, with
// a small procedure that paints a given set of icons in the application's order and moves the
// highlight on clicks. Used by the rendering tests and by overlay_demo.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "switch/view/SwitchView.h"

struct PatternIcon
{
    WORD offId; // picture without highlight
    WORD onId;  // highlighted picture
};

struct ResolutionIcon
{
    DWORD width;
    DWORD height;
};

struct OverlayScene
{
    std::vector<PatternIcon> patterns;
    std::vector<ResolutionIcon> resolutions;
    int selected = 0; // combined index: patterns first, then resolutions
};

// Up to twelve distinct pattern pictures and seven resolutions, repeated beyond that.
OverlayScene MakeScene(int patternCount, int resolutionCount, int selected);

// What the procedure saw, for the tests.
struct OverlayTrace
{
    int paints = 0;
    int erases = 0;
    RECT lastPaint = {};
    std::vector<UINT> positionFlags; // of every WM_WINDOWPOSCHANGING, in order
};

extern OverlayScene g_Scene;
extern OverlayTrace g_Trace;
extern std::unique_ptr<CSwitchView> g_View;
extern int g_FailCreate; // WM_CREATE answers -1 while set

// Loads the names, registers the class once and creates the window, shown unless showCmd is
// SW_HIDE; the CreateOverlayWindow result.
int OpenOverlay(HINSTANCE instance, const OverlayScene& scene, int showCmd);
void CloseOverlay();
// Moves the highlight as the selection cycle does: the old and the new icon are repainted.
void SelectIcon(int index);
