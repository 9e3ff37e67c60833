#include "switch/display/DispCtrlWindows.h"

#include "switch/common/DebugLog.h"
#include "switch/display/DisplayConfigApi.h"
#include "switch/display/Retry.h"

#include <algorithm>

namespace
{
// Windows' own limit of paths; sizes beyond it are not believed.
constexpr UINT32 kMaxPaths = DISPLAYCONFIG_MAXPATH;
constexpr UINT32 kMaxModes = 2 * DISPLAYCONFIG_MAXPATH;

constexpr UINT32 kValidateFlags = SDC_VALIDATE | SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_ALLOW_CHANGES;
constexpr UINT32 kApplyFlags =
    SDC_APPLY | SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_ALLOW_CHANGES | SDC_SAVE_TO_DATABASE;

struct TechnologyKind
{
    DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology;
    DisplayType type;
};
// The wireless display (Miracast) is reported as HDMI, as the Intel back-end reports its own.
constexpr TechnologyKind kTechnologyKinds[] = {
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL, DISP_LCD},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_LVDS, DISP_LCD},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED, DISP_LCD},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_UDI_EMBEDDED, DISP_LCD},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HD15, DISP_DSUB},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI, DISP_HDMI},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DVI, DISP_HDMI},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL, DISP_HDMI},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_UDI_EXTERNAL, DISP_HDMI},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_MIRACAST, DISP_HDMI},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_SVIDEO, DISP_TV},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_COMPOSITE_VIDEO, DISP_TV},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_COMPONENT_VIDEO, DISP_TV},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_D_JPN, DISP_TV},
};

bool SameLuid(const LUID& a, const LUID& b)
{
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

bool SameSource(const DISPLAYCONFIG_PATH_SOURCE_INFO& a, const DISPLAYCONFIG_PATH_SOURCE_INFO& b)
{
    return SameLuid(a.adapterId, b.adapterId) && a.id == b.id;
}

bool SameTarget(const DISPLAYCONFIG_PATH_TARGET_INFO& a, const LUID& adapter, UINT32 id)
{
    return SameLuid(a.adapterId, adapter) && a.id == id;
}

bool IsActive(const DISPLAYCONFIG_PATH_INFO& path)
{
    return (path.flags & DISPLAYCONFIG_PATH_ACTIVE) != 0;
}

// The mode of the path's source, when the path names one that really is its source's.
const DISPLAYCONFIG_SOURCE_MODE* SourceModeOf(const CDisplayCtrlWindows::Answer& answer,
                                              const DISPLAYCONFIG_PATH_INFO& path)
{
    const UINT32 index = path.sourceInfo.modeInfoIdx;
    if (index >= answer.modes.size())
    {
        return nullptr; // DISPLAYCONFIG_PATH_MODE_IDX_INVALID included
    }
    const DISPLAYCONFIG_MODE_INFO& mode = answer.modes[index];
    if (mode.infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE || mode.id != path.sourceInfo.id ||
        !SameLuid(mode.adapterId, path.sourceInfo.adapterId))
    {
        return nullptr;
    }
    return &mode.sourceMode;
}

bool AtOrigin(const CDisplayCtrlWindows::Answer& answer, const DISPLAYCONFIG_PATH_INFO& path)
{
    const DISPLAYCONFIG_SOURCE_MODE* mode = SourceModeOf(answer, path);
    return mode != nullptr && mode->position.x == 0 && mode->position.y == 0;
}

// One target as the all-paths answer and its target-name query describe it.
struct TargetReading
{
    LUID adapter;
    UINT32 id;
    DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY pathTechnology;
    DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology;
    bool available;
    int edid;
    DisplayType type;
};

// The LCD first, then by adapter and target id: a pattern's slots mean the same displays each run.
bool ComesFirst(const TargetReading& a, const TargetReading& b)
{
    const bool aLcd = a.type == DISP_LCD;
    const bool bLcd = b.type == DISP_LCD;
    if (aLcd != bLcd)
    {
        return aLcd;
    }
    if (a.adapter.HighPart != b.adapter.HighPart)
    {
        return a.adapter.HighPart < b.adapter.HighPart;
    }
    if (a.adapter.LowPart != b.adapter.LowPart)
    {
        return a.adapter.LowPart < b.adapter.LowPart;
    }
    return a.id < b.id;
}

// The paths of the all-paths answer that end at a target, the one showing it now first.
std::vector<const DISPLAYCONFIG_PATH_INFO*> PathsTo(const CDisplayCtrlWindows::Answer& all,
                                                    const LUID& adapter, UINT32 id)
{
    std::vector<const DISPLAYCONFIG_PATH_INFO*> paths;
    for (const DISPLAYCONFIG_PATH_INFO& path : all.paths)
    {
        if (SameTarget(path.targetInfo, adapter, id))
        {
            paths.push_back(&path);
        }
    }
    std::stable_partition(paths.begin(), paths.end(),
                          [](const DISPLAYCONFIG_PATH_INFO* p) { return IsActive(*p); });
    return paths;
}

// The paths of a pattern's topology. Single: the first display on one source. Clone: both on one
// source. Extended: two sources. Of the ways to do it, the one that keeps most displays on the
// sources showing them now.
bool ChoosePaths(const CDisplayCtrlWindows::Answer& all, PatternConfig config,
                 const DisplayConfigTarget& first, const DisplayConfigTarget& second,
                 const DISPLAYCONFIG_PATH_INFO* chosen[2])
{
    const auto toFirst = PathsTo(all, first.adapter, first.id);
    if (config == CONFIG_SINGLE)
    {
        chosen[0] = toFirst.empty() ? nullptr : toFirst[0];
        return chosen[0] != nullptr;
    }
    int kept = -1;
    for (const DISPLAYCONFIG_PATH_INFO* p0 : toFirst)
    {
        for (const DISPLAYCONFIG_PATH_INFO* p1 : PathsTo(all, second.adapter, second.id))
        {
            const int both = (IsActive(*p0) ? 1 : 0) + (IsActive(*p1) ? 1 : 0);
            if (SameSource(p0->sourceInfo, p1->sourceInfo) == (config == CONFIG_CLONE) && both > kept)
            {
                kept = both;
                chosen[0] = p0;
                chosen[1] = p1;
            }
        }
    }
    return kept != -1;
}
} // namespace

DisplayType CDisplayCtrlWindows::FromOutputTechnology(DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology)
{
    for (const TechnologyKind& kind : kTechnologyKinds)
    {
        if (kind.technology == technology)
        {
            return kind.type;
        }
    }
    return DISP_NONE;
}

LONG CDisplayCtrlWindows::Query(UINT32 flags, Answer& answer)
{
    return CallWithRetry(
        [&]
        {
            UINT32 paths = 0;
            UINT32 modes = 0;
            LONG status = g_DisplayConfigApi.getBufferSizes(flags, &paths, &modes);
            if (status != ERROR_SUCCESS)
            {
                m_Log->Write(L"GetDisplayConfigBufferSizes error:%ld", status);
                return status;
            }
            // The query refuses a missing array: there is always room for one entry.
            answer.paths.assign(std::clamp(paths, 1u, kMaxPaths), DISPLAYCONFIG_PATH_INFO{});
            answer.modes.assign(std::clamp(modes, 1u, kMaxModes), DISPLAYCONFIG_MODE_INFO{});
            UINT32 pathCount = static_cast<UINT32>(answer.paths.size());
            UINT32 modeCount = static_cast<UINT32>(answer.modes.size());
            // ERROR_INSUFFICIENT_BUFFER when a display came between the two calls: the next try asks
            // for the sizes again.
            status = g_DisplayConfigApi.query(flags, &pathCount, answer.paths.data(), &modeCount,
                                              answer.modes.data(), nullptr);
            if (status != ERROR_SUCCESS)
            {
                m_Log->Write(L"QueryDisplayConfig error:%ld", status);
                return status;
            }
            // Counts past the buffer are not believed beyond what the buffer holds.
            answer.paths.resize(std::min<size_t>(pathCount, answer.paths.size()));
            answer.modes.resize(std::min<size_t>(modeCount, answer.modes.size()));
            m_Log->Write(L"QueryDisplayConfig(%s):paths=%u modes=%u",
                         flags == QDC_ALL_PATHS ? L"QDC_ALL_PATHS" : L"QDC_ONLY_ACTIVE_PATHS",
                         static_cast<UINT32>(answer.paths.size()), static_cast<UINT32>(answer.modes.size()));
            return status;
        },
        [](LONG) {});
}

template <typename Packet>
LONG CDisplayCtrlWindows::AskAboutTarget(Packet& packet, DISPLAYCONFIG_DEVICE_INFO_TYPE type,
                                         const LUID& adapter, UINT32 id)
{
    return CallWithRetry(
        [&]
        {
            packet.header.type = type;
            packet.header.size = sizeof(packet);
            packet.header.adapterId = adapter;
            packet.header.id = id;
            const LONG status = g_DisplayConfigApi.getDeviceInfo(&packet.header);
            if (status != ERROR_SUCCESS)
            {
                m_Log->Write(L"DisplayConfigGetDeviceInfo error:%ld 0x%x", status, id);
            }
            return status;
        },
        [](LONG) {});
}

int CDisplayCtrlWindows::SlotOf(const DISPLAYCONFIG_PATH_TARGET_INFO& target) const
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_ConnectedDispArray[slot] != DISP_NONE &&
            SameTarget(target, m_Targets[slot].adapter, m_Targets[slot].id))
        {
            return slot;
        }
    }
    return -1;
}

int CDisplayCtrlWindows::ReadConnectedDisplays()
{
    if (g_TestMode)
    {
        LoadConnectedFromSettings();
        return 0;
    }
    Answer all;
    const LONG status = Query(QDC_ALL_PATHS, all);
    if (status != ERROR_SUCCESS)
    {
        return static_cast<int>(status);
    }

    // The answer names a target once for every source that could drive it.
    std::vector<TargetReading> targets;
    for (const DISPLAYCONFIG_PATH_INFO& path : all.paths)
    {
        const DISPLAYCONFIG_PATH_TARGET_INFO& t = path.targetInfo;
        const auto seen =
            std::find_if(targets.begin(), targets.end(),
                         [&t](const TargetReading& r) { return SameTarget(t, r.adapter, r.id); });
        if (seen != targets.end())
        {
            seen->available = seen->available || t.targetAvailable != FALSE;
            continue;
        }
        targets.push_back({t.adapterId, t.id, t.outputTechnology, t.outputTechnology,
                           t.targetAvailable != FALSE, -1, DISP_NONE});
    }

    for (TargetReading& target : targets)
    {
        // The target-name answer wins over the path's technology: it is the one question about
        // this target alone, asked of the driver with its EDID ids, and the DDC decision rests on
        // the same answer. Where the two disagree (Wine names every path's target external
        // DisplayPort and the same target internal), a built-in panel read as an external one
        // would lose every LCD pattern, the LCD alone included. When the query fails, the path's
        // technology decides and the EDID stays unknown.
        if (target.available)
        {
            DISPLAYCONFIG_TARGET_DEVICE_NAME name = {};
            const LONG nameStatus =
                AskAboutTarget(name, DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, target.adapter, target.id);
            if (nameStatus == ERROR_SUCCESS)
            {
                target.technology = name.outputTechnology;
                target.edid = name.flags.edidIdsValid != 0 ? 1 : 0;
            }
        }
        target.type = FromOutputTechnology(target.technology);
        m_Log->Write(L"Target:0x%x Adapter:%08lX%08lX Technology:0x%x/0x%x Available:%d EDID:%d Type:%d",
                     target.id, static_cast<unsigned long>(target.adapter.HighPart), target.adapter.LowPart,
                     static_cast<UINT32>(target.pathTechnology), static_cast<UINT32>(target.technology),
                     target.available ? 1 : 0, target.edid, target.type);
    }

    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [](const TargetReading& r) { return !r.available || r.type == DISP_NONE; }),
                  targets.end());
    std::stable_sort(targets.begin(), targets.end(), ComesFirst);
    const int filled = std::min(static_cast<int>(targets.size()), kSlotCount);
    for (int slot = 0; slot < filled; ++slot)
    {
        const TargetReading& target = targets[slot];
        m_ConnectedDispArray[slot] = target.type;
        m_Targets[slot] = {target.adapter, target.id, target.edid};
        // Leaving the wireless display runs the closer of its application.
        if (target.technology == DISPLAYCONFIG_OUTPUT_TECHNOLOGY_MIRACAST)
        {
            m_ExternalDigitalAttached = 1;
        }
        m_Log->Write(L"Display[%d] Type:%d Target:0x%x", slot, target.type, target.id);
    }
    return 0;
}

int CDisplayCtrlWindows::ReadActiveDisplays()
{
    if (g_TestMode)
    {
        LoadActiveFromSettings();
        return 0;
    }
    Answer active;
    const LONG status = Query(QDC_ONLY_ACTIVE_PATHS, active);
    if (status != ERROR_SUCCESS)
    {
        return static_cast<int>(status);
    }
    for (const DISPLAYCONFIG_PATH_INFO& path : active.paths)
    {
        const DISPLAYCONFIG_SOURCE_MODE* mode = SourceModeOf(active, path);
        if (mode != nullptr)
        {
            m_Log->Write(L"ActivePath Source:%u Target:0x%x Slot:%d Position:%ld,%ld", path.sourceInfo.id,
                         path.targetInfo.id, SlotOf(path.targetInfo), mode->position.x, mode->position.y);
        }
        else
        {
            m_Log->Write(L"ActivePath Source:%u Target:0x%x Slot:%d", path.sourceInfo.id, path.targetInfo.id,
                         SlotOf(path.targetInfo));
        }
    }

    // An arrangement the patterns cannot show (three displays, a display without a slot, no
    // primary at the origin) leaves no pattern active.
    m_ActiveDispConfig = 0;
    m_ActiveDispArray[0] = -1;
    m_ActiveDispArray[1] = -1;
    if (active.paths.size() == 1)
    {
        const int slot = SlotOf(active.paths[0].targetInfo);
        if (slot != -1)
        {
            m_ActiveDispConfig = CONFIG_SINGLE;
            m_ActiveDispArray[0] = slot;
            m_ActiveDispArray[1] = 0;
        }
    }
    else if (active.paths.size() == 2)
    {
        const DISPLAYCONFIG_PATH_INFO& first = active.paths[0];
        const DISPLAYCONFIG_PATH_INFO& second = active.paths[1];
        const int a = SlotOf(first.targetInfo);
        const int b = SlotOf(second.targetInfo);
        const bool firstPrimary = AtOrigin(active, first);
        if (a != -1 && b != -1 && a != b && SameSource(first.sourceInfo, second.sourceInfo))
        {
            m_ActiveDispConfig = CONFIG_CLONE;
            m_ActiveDispArray[0] = a;
            m_ActiveDispArray[1] = b;
        }
        else if (a != -1 && b != -1 && a != b && firstPrimary != AtOrigin(active, second))
        {
            m_ActiveDispConfig = CONFIG_EXTEND;
            m_ActiveDispArray[0] = firstPrimary ? a : b;
            m_ActiveDispArray[1] = firstPrimary ? b : a;
        }
    }
    m_Log->Write(L"ActiveConfig:%d", m_ActiveDispConfig);
    m_Log->Write(L"ActiveDisplay:%d %d", m_ActiveDispArray[0], m_ActiveDispArray[1]);
    return 0;
}

int CDisplayCtrlWindows::ApplyPattern(int k)
{
    if (g_TestMode)
    {
        return 0;
    }
    if (k < 0 || k >= m_PatternCount)
    {
        return 1;
    }
    const SwitchPattern& pattern = m_Patterns[k];
    const bool single = pattern.config == CONFIG_SINGLE;
    const DisplayConfigTarget& first = m_Targets[pattern.display0];
    const DisplayConfigTarget& second = m_Targets[single ? pattern.display0 : pattern.display1];
    m_Log->Write(L"Topology Config=%d Target=0x%x 0x%x", pattern.config, first.id, single ? 0u : second.id);

    // The paths come from a fresh answer: only paths Windows names now can be supplied.
    Answer all;
    LONG status = Query(QDC_ALL_PATHS, all);
    if (status != ERROR_SUCCESS)
    {
        return static_cast<int>(status);
    }

    const DISPLAYCONFIG_PATH_INFO* chosen[2] = {};
    if (!ChoosePaths(all, pattern.config, first, second, chosen))
    {
        m_Log->Write(L"Topology error:no path");
        return ERROR_NOT_FOUND;
    }

    // One source mode per source, the primary's at the origin and each next one to the right of
    // the one before; a source right of one whose size is unknown is placed by Windows too.
    const bool clone = pattern.config == CONFIG_CLONE;
    const UINT32 pathCount = single ? 1 : 2;
    DISPLAYCONFIG_PATH_INFO paths[2] = {};
    DISPLAYCONFIG_MODE_INFO modes[2] = {};
    UINT32 modeCount = 0;
    LONG right = 0;
    bool placeable = true;
    for (UINT32 i = 0; i < pathCount; ++i)
    {
        paths[i] = *chosen[i];
        paths[i].flags = DISPLAYCONFIG_PATH_ACTIVE;
        paths[i].targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
        paths[i].sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
        if (i == 1 && clone)
        {
            paths[1].sourceInfo.modeInfoIdx = paths[0].sourceInfo.modeInfoIdx;
            m_Log->Write(L"Path Source:%u Target:0x%x Clone", paths[1].sourceInfo.id, paths[1].targetInfo.id);
            continue;
        }
        DISPLAYCONFIG_SOURCE_MODE size = {};
        placeable = placeable && SourceSize(all, *chosen[i], pattern.config == CONFIG_EXTEND, &size);
        if (!placeable)
        {
            m_Log->Write(L"Path Source:%u Target:0x%x Mode:auto", paths[i].sourceInfo.id,
                         paths[i].targetInfo.id);
            continue;
        }
        DISPLAYCONFIG_MODE_INFO& mode = modes[modeCount];
        mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
        mode.id = paths[i].sourceInfo.id;
        mode.adapterId = paths[i].sourceInfo.adapterId;
        mode.sourceMode = size;
        mode.sourceMode.position = {right, 0};
        right += static_cast<LONG>(size.width);
        paths[i].sourceInfo.modeInfoIdx = modeCount++;
        m_Log->Write(L"Path Source:%u Target:0x%x Position:%ld,%ld Size:%ux%u", mode.id,
                     paths[i].targetInfo.id, mode.sourceMode.position.x, mode.sourceMode.position.y,
                     size.width, size.height);
    }

    // Validation first, so that a topology Windows refuses is never applied half-way.
    DISPLAYCONFIG_MODE_INFO* modeArray = modeCount != 0 ? modes : nullptr;
    status = CallWithRetry(
        [&]
        {
            LONG s = g_DisplayConfigApi.set(pathCount, paths, modeCount, modeArray, kValidateFlags);
            if (s != ERROR_SUCCESS)
            {
                m_Log->Write(L"SetDisplayConfig(SDC_VALIDATE) error:%ld", s);
                return s;
            }
            s = g_DisplayConfigApi.set(pathCount, paths, modeCount, modeArray, kApplyFlags);
            if (s != ERROR_SUCCESS)
            {
                m_Log->Write(L"SetDisplayConfig error:%ld", s);
                return s;
            }
            m_Log->Write(L"SetDisplayConfig complete");
            return s;
        },
        [](LONG) {});
    return static_cast<int>(status);
}

bool CDisplayCtrlWindows::SourceSize(const Answer& all, const DISPLAYCONFIG_PATH_INFO& path, bool extended,
                                     DISPLAYCONFIG_SOURCE_MODE* size)
{
    if (IsActive(path))
    {
        const DISPLAYCONFIG_SOURCE_MODE* now = SourceModeOf(all, path);
        if (now != nullptr)
        {
            *size = *now;
        }
        return now != nullptr;
    }
    if (!extended)
    {
        return false;
    }
    DISPLAYCONFIG_TARGET_PREFERRED_MODE preferred = {};
    if (AskAboutTarget(preferred, DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_PREFERRED_MODE,
                       path.targetInfo.adapterId, path.targetInfo.id) != ERROR_SUCCESS ||
        preferred.width == 0 || preferred.height == 0)
    {
        return false;
    }
    *size = {preferred.width, preferred.height, DISPLAYCONFIG_PIXELFORMAT_32BPP, {0, 0}};
    return true;
}

int CDisplayCtrlWindows::IsDdcUnsupported()
{
    if (g_TestMode)
    {
        return 0;
    }
    // Without an answer from the target-name query the back-end cannot tell.
    const int slot = FindConnectedSlot(DISP_DSUB);
    return slot != -1 && m_Targets[slot].edid == 0 ? 1 : 0;
}
