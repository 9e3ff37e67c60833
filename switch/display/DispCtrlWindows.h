// The display controller over Windows' own display configuration (Windows 7 and later), for the PCs
// whose graphics driver offers none of the three vendor interfaces. A slot keeps the adapter and
// target id of its display; nothing needs preparing, so Init is the base's. It drives every display
// Windows reports (docks with several monitors, USB and Thunderbolt displays, displays on a second
// adapter), so it offers the arrangements over all of them too.
#pragma once

#include "switch/display/DisplayCtrl.h"

#include <vector>

// A display as the display configuration names it.
struct DisplayConfigTarget
{
    LUID adapter;
    UINT32 id;
    int edid; // 1 valid EDID ids, 0 none, -1 not known (the target-name query failed)
};

class CDisplayCtrlWindows : public CDisplayCtrl
{
public:
    CDisplayCtrlWindows();

    int ReadConnectedDisplays() override;
    int ReadActiveDisplays() override;
    int ApplyPattern(int k) override;
    int IsDdcUnsupported() override;

    // The kind an output technology shows as; DISP_NONE for one the patterns never use.
    static DisplayType FromOutputTechnology(DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology);

    // One answer of QueryDisplayConfig.
    struct Answer
    {
        std::vector<DISPLAYCONFIG_PATH_INFO> paths;
        std::vector<DISPLAYCONFIG_MODE_INFO> modes;
    };

    // What shows one picture now: the active paths of one source, and of the sources on other
    // adapters at the same place with the same size (a clone over two adapters).
    struct ViewNow
    {
        unsigned slots; // one bit per slot shown
        int displays;   // paths, also those to targets without a slot
        bool slotless;  // a path ends at a target without a slot
        bool placed;    // the source mode is known
        DISPLAYCONFIG_SOURCE_MODE mode;
        std::vector<const DISPLAYCONFIG_PATH_INFO*> paths;
    };

    // The slots of each picture an arrangement asks for, the primary one first.
    using Views = std::vector<std::vector<int>>;

protected:
    // Clones whose displays share no source, and the arrangements over every display, are offered
    // only when Windows validates one way to show them.
    bool CanShowPattern(PatternConfig config, int a, int b) override;
    // The GDI devices of the source that shows the first display of the arrangement made last (at
    // start: the active one), asked of Windows; the vendors' names in test mode.
    void FindResolutionDevices(ResolutionDevices* devices) override;

    // The buffer-size dance under the retry rule: 0, or the status of the last failed call.
    LONG Query(UINT32 flags, Answer& answer);
    // A device-information request about a target or source under the retry rule: 0 or the last
    // status.
    template <typename Packet>
    LONG AskAbout(Packet& packet, DISPLAYCONFIG_DEVICE_INFO_TYPE type, const LUID& adapter, UINT32 id);
    // The slot showing this target, or -1.
    int SlotOf(const DISPLAYCONFIG_PATH_TARGET_INFO& target) const;
    std::vector<ViewNow> ViewsNow(const Answer& answer) const;
    Views ViewsOf(PatternConfig config, int a, int b) const;
    // Tries the ways to show the views, in order of preference, until Windows accepts one: with
    // apply, validated and applied; otherwise validated only. 0, or the status of the last refusal.
    LONG ShowViews(const Answer& all, const Views& views, bool apply);
    // The preferred mode of a slot's display as a source size, false when Windows does not say.
    bool PreferredSize(int slot, DISPLAYCONFIG_SOURCE_MODE* size);

    DisplayConfigTarget m_Targets[kSlotCount] = {};
    Answer m_AllAtStart;         // the all-paths answer of ReadConnectedDisplays
    int m_ResolutionSlot = -1;   // the first display of the arrangement made last
    bool m_DevicesKnown = false; // m_Devices holds the answer for m_ResolutionSlot
    ResolutionDevices m_Devices = {};
};
