// The display controller for ATI graphics, through ATI's display library loaded at run time.
// A slot of the pattern model is the display's bit position in ATI's masks: slot i is bit i.
#pragma once

#include "switch/common/UniqueHandle.h"
#include "switch/display/DisplayCtrl.h"
#include "switch/display/vendor/AtiApi.h"

class CDisplayCtrlAti : public CDisplayCtrl
{
public:
    CDisplayCtrlAti() = default;

    int Init() override;
    int ReadConnectedDisplays() override;
    int ReadActiveDisplays() override;
    int ApplyPattern(int k) override;
    int IsDdcUnsupported() override;

    static DisplayType FromAtiDisplayType(INT32 code);
    static INT32 ToAtiConfig(PatternConfig config);
    static PatternConfig FromAtiConfig(INT32 code);
    // Position of the highest set bit of a non-zero mask (0-31).
    static int HighestBit(UINT32 mask);

protected:
    AtiGetActiveDisplaysFn* m_GetActiveDisplays = nullptr;
    AtiSetActiveDisplaysFn* m_SetActiveDisplays = nullptr;
    AtiEnumDisplaysFn* m_EnumDisplays = nullptr;
    AtiGetConnectedDisplaysFn* m_GetConnectedDisplays = nullptr;
    UniqueModule m_AtiLibrary; // the four addresses point into it
};
