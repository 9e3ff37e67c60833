// The display controller for NVIDIA graphics: connected outputs, the current view and new views
// through NVAPI. Each slot of the pattern model keeps the output bit of its display.
#pragma once

#include "switch/display/DisplayCtrl.h"
#include "switch/display/vendor/NvApi.h"

class CDisplayCtrlNvidia : public CDisplayCtrl
{
public:
    CDisplayCtrlNvidia();

    int Init() override;
    int ReadConnectedDisplays() override;
    int ReadActiveDisplays() override;
    int ApplyPattern(int k) override;
    int IsDdcUnsupported() override;

    static NvTargetViewMode ToViewMode(PatternConfig config);
    static PatternConfig FromViewMode(NvTargetViewMode mode);

protected:
    // Initialises NVAPI and takes the GPU and display handles: 1 ready, 0 failed.
    int PrepareNvApi();
    DisplayType GetConnectorDisplayType(UINT32 outputBit);
    // The output bit of a slot; 0 for an empty slot or an index that names no slot.
    UINT32 MaskOfSlot(int slot) const;
    // The filled slot whose output bit is mask, or -1.
    int SlotOfMask(UINT32 mask) const;

    NvPhysicalGpuHandle m_GpuHandles[NVAPI_MAX_PHYSICAL_GPUS] = {};
    NvDisplayHandle m_DisplayHandle = nullptr;
    UINT32 DeviceMaskArray[kSlotCount] = {};
};
