// What the main command reads from Switch.log: while Switch runs, whether a press has been painted;
// at the end, the lines that matter with a word of English beside the key ones.
#pragma once

#include <string>
#include <vector>

struct SwitchLog
{
    std::vector<std::wstring> lines; // as written, with their time
    std::vector<int> patternIcons;   // the icon of each offered pattern, by index
    int activeIndex = -1;            // highlighted when the overlay opens; -1 none
    std::vector<int> highlights;     // the index highlighted by each press after the first
    int pushes = 0;                  // presses that reached the open overlay
    bool paintedSincePush = false;   // the overlay has been painted since the last of them
    bool started = false;
    bool ended = false;
};

SwitchLog ReadSwitchLog(const std::wstring& path);

// "LCD alone", "clone LCD + HDMI" ... for an icon of the overlay.
std::wstring PatternName(int iconId);
// The name of the pattern at an index of the log's pattern list.
std::wstring PatternAt(const SwitchLog& log, int index);

// The log as the main command prints it: "hh:mm:ss  line  note", without the lines of each paint.
// lastSwitch: the setting LastSwitch as Switch read it (0 when it had never switched).
std::vector<std::wstring> DigestLog(const SwitchLog& log, long long lastSwitch);
