// Marks along Switch's start-up, from the process's first line to its first painted frame, so that
// a benchmark can say where the time goes. Switch itself records nothing: the library's StageMark
// is empty (StageClock.cpp), and only the benchmark build links a recorder in its place.
#pragma once

#include <cstddef>
#include <iterator>

// Each mark ends a stage that began at the mark before it; declared in the order of the start-up,
// except GDI+, which starts where it is first needed (PNG artwork, the resolution text).
enum class Stage : unsigned char
{
    ProcessCreated, // the two first are the recorder's own: Switch's code runs only from wWinMain
    RuntimeStarted,
    ProcessStarted,
    SingleInstance,
    SettingsRead,
    ForbiddenWindowChecked,
    ExclusionDone,
    IntervalsRead,
    GdiplusStarted,
    ClassRegistered,
    FirstMessage,
    ViewCreated,
    ControllerCreated,
    CreateMessage,
    ColourKeySet,
    CloserReady,
    VendorInterface,
    ConnectedDisplays,
    ActiveDisplays,
    Patterns,
    DdcChecked,
    ResolutionMasks,
    ResolutionList,
    SelectionMade,
    LaidOut,
    CreateDone,
    PaintBegun,
    Background,
    PatternIcon,
    ResolutionIcon,
    ResolutionText,
    FirstFrame,
    Count,
};

// What each stage does, for the benchmark's table.
constexpr const char* kStageNames[] = {
    "relay: from the post to the process's creation",
    "loader: load-time DLLs, up to the runtime's start-up",
    "runtime start-up, up to wWinMain",
    "names from the resources, single-instance mutex",
    "settings: folder, TestMode, DebugPrint, WiDiSupport",
    "forbidden-window check",
    "exclusion protocol",
    "settings: timer intervals",
    "GDI+ start-up, where first needed",
    "window class registered",
    "window creation up to its first message",
    "view made",
    "factory: DisplayConfigApi, vendor, controller made",
    "window creation up to WM_CREATE",
    "colour key",
    "closer's Init",
    "vendor interface (the back-end's own Init)",
    "Init: settings, pattern table, connected displays",
    "Init: active displays",
    "Init: patterns",
    "resolution list, when first asked for: fixed clone mode, DDC",
    "resolution list: masks read",
    "resolution list: display modes",
    "WM_CREATE: pattern count, last switch, selection",
    "WM_CREATE: window layout",
    "WM_CREATE: timers",
    "window shown, up to the first WM_PAINT",
    "paint: background composition",
    "paint: pattern icon",
    "paint: resolution icon",
    "paint: resolution text",
    "paint: end (the frame copied to the window, EndPaint)",
};
static_assert(std::size(kStageNames) == static_cast<size_t>(Stage::Count), "one name per stage");

void StageMark(Stage stage);
