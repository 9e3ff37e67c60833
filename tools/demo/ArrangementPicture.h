// The picture of the simulated notebook's arrangement that the main command leaves beside its
// screenshots. The bench has one virtual desktop, so a screenshot cannot show which displays are on;
// this picture draws them: each display a rectangle where it stands, primary, clone, extended or off,
// with the resolution it shows.
#pragma once

#include "standins/notebook/Notebook.h"

#include <windows.h>

#include <string>
#include <vector>

enum class DisplayRole
{
    Primary,  // shows the desktop with the taskbar
    Clone,    // shows the same picture as its twin
    Extended, // the desktop goes on here, right of the primary
    Off,      // connected, not in use
};

struct DisplayBox
{
    std::string name;
    DisplayRole role = DisplayRole::Off;
    RECT place = {}; // in panel pixels
};

// The mode of the desktop. The bench simulates one: the one the primary (or both clones) show.
struct DesktopMode
{
    int width = 0;
    int height = 0;
};

// The picture: a panel before, an arrow, a panel after. Every box of LayOutArrangement lies inside
// its panel.
constexpr int kPanelWidth = 600;
constexpr int kPanelHeight = 380;
constexpr int kPanelGap = 64;
constexpr int kPictureWidth = 2 * kPanelWidth + kPanelGap;

// Where each connected display of the notebook is drawn in one panel: the active ones in a row at
// the top, sized by the desktop's mode; the extended one directly right of the primary, where
// Windows puts it; clones side by side; the displays that are off in a row below.
std::vector<DisplayBox> LayOutArrangement(const Notebook& notebook, DesktopMode mode);

// "LCD alone", "clone LCD + HDMI", "extended LCD (primary) + HDMI", "no display".
std::wstring DescribeArrangement(const Notebook& notebook);

// Draws before and after side by side and saves the picture as PNG; true on success.
bool SaveArrangementPicture(const std::wstring& path, const Notebook& before, DesktopMode beforeMode,
                            const Notebook& after, DesktopMode afterMode);
