// Windows' four display-configuration calls answered from the simulated notebook, in process: tests
// put them into the Windows back-end's seam. They keep Windows' rules: the buffer sizes first, then
// the query, which answers ERROR_INSUFFICIENT_BUFFER when its arrays are smaller than the notebook
// needs now; ERROR_INVALID_PARAMETER for flags, arguments and mode indexes Windows refuses;
// ERROR_BAD_CONFIGURATION for a topology the notebook cannot show; SDC_VALIDATE changes nothing.
// A successful apply writes the sources into the notebook and tells the top-level windows
// WM_DISPLAYCHANGE (unless the notebook's broadcast is off). Every call is journaled.
//
// All paths name every target of an adapter once per source of that adapter (as many sources as
// the adapter has displays), the active paths first; modes are given for the active paths only.
//
// Faults (notebook "fail" lines) by function name, statuses as Windows gives them (5 access denied
// on a locked session, 31 general failure, 87 invalid parameter, 1610 bad configuration); for
// SetDisplayConfig also "SetDisplayConfig.validate" and "SetDisplayConfig.apply" for one kind of
// call only. Raw values (notebook "override" lines):
//   GetDisplayConfigBufferSizes paths / modes: the sizes answered;
//   QueryDisplayConfig paths / modes: the counts answered (the arrays are filled as far as they go);
//     targetid, sourceindex, tech, available: that field of every path; modeid: of every mode;
//   DisplayConfigGetDeviceInfo tech / edid: the target name's technology and flag word.
#pragma once

#include "switch/display/DisplayConfigApi.h"

// The four calls of the stand-in.
DisplayConfigApi DisplayConfigStandIn();

// The stand-in in the seam for the life of the object; what was there comes back.
class ScopedDisplayConfigStandIn
{
public:
    ScopedDisplayConfigStandIn();
    ~ScopedDisplayConfigStandIn();
    ScopedDisplayConfigStandIn(const ScopedDisplayConfigStandIn&) = delete;
    ScopedDisplayConfigStandIn& operator=(const ScopedDisplayConfigStandIn&) = delete;

private:
    DisplayConfigApi m_Saved;
};
