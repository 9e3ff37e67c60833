// The display controller over Windows' own display configuration (Windows 7 and later), for the PCs
// whose graphics driver offers none of the three vendor interfaces. A slot keeps the adapter and
// target id of its display; nothing needs preparing, so Init is the base's.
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

protected:
    // The buffer-size dance under the retry rule: 0, or the status of the last failed call.
    LONG Query(UINT32 flags, Answer& answer);
    // A device-information request about a target under the retry rule: 0 or the last status.
    template <typename Packet>
    LONG AskAboutTarget(Packet& packet, DISPLAYCONFIG_DEVICE_INFO_TYPE type, const LUID& adapter, UINT32 id);
    // The slot showing this target, or -1.
    int SlotOf(const DISPLAYCONFIG_PATH_TARGET_INFO& target) const;
    // The size a source gets for a path of the new topology: the one it shows now when the path
    // is active already, the target's preferred one when it joins an extended desktop; false when
    // Windows is left to choose.
    bool SourceSize(const Answer& all, const DISPLAYCONFIG_PATH_INFO& path, bool extended,
                    DISPLAYCONFIG_SOURCE_MODE* size);

    DisplayConfigTarget m_Targets[kSlotCount] = {};
};
