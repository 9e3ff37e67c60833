// Windows' four display-configuration calls answered from the simulated notebook, in process: tests
// put them into the Windows back-end's seam. They keep Windows' rules: the buffer sizes first, then
// the query, which answers ERROR_INSUFFICIENT_BUFFER when its arrays are smaller than the notebook
// needs now; ERROR_INVALID_PARAMETER for flags, arguments and mode indexes Windows refuses, and for
// a path made active with a rotation or scaling Windows does not know or a refresh rate of 0/0
// with a scan-line ordering other than unspecified (or the reverse); ERROR_BAD_CONFIGURATION for a
// topology the notebook cannot show: more displays than it shows at once, no primary at the
// origin, sources that overlap or leave a gap, two sources at one place on one adapter, or on two
// adapters where the notebook cannot clone across them; SDC_VALIDATE changes nothing. A successful
// apply writes the sources into the notebook and tells the top-level windows WM_DISPLAYCHANGE
// (unless the notebook's broadcast is off). Every call is journaled.
//
// All paths name every target of an adapter once per source of that adapter (as many sources as
// the adapter has displays), the active paths first; modes are given for the active paths only,
// and an inactive path's rotation, scaling, refresh rate and scan-line ordering are leftovers that
// Windows does not promise to be meaningful. A source's GDI device is "\\.\DISPLAYn", the sources
// of all adapters counted in the order the adapters first appear.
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
