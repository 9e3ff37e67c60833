#include "switch/display/DispCtrlWindows.h"

#include "switch/common/DebugLog.h"
#include "switch/display/DisplayConfigApi.h"
#include "switch/display/Retry.h"

#include <strsafe.h>

#include <algorithm>

namespace
{
// Windows' own limit of paths; sizes beyond it are not believed.
constexpr UINT32 kMaxPaths = DISPLAYCONFIG_MAXPATH;
constexpr UINT32 kMaxModes = 2 * DISPLAYCONFIG_MAXPATH;

constexpr UINT32 kValidateFlags = SDC_VALIDATE | SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_ALLOW_CHANGES;
constexpr UINT32 kApplyFlags =
    SDC_APPLY | SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_ALLOW_CHANGES | SDC_SAVE_TO_DATABASE;

// Ways to show one arrangement tried at most, each a validation: when a switch is made, and when
// Init asks whether an arrangement can be shown at all (the ways after the first two mostly differ
// only in which free source a display takes).
constexpr size_t kMaxWays = 4;
constexpr size_t kMaxWaysAtStart = 2;

// DisplayPort tunnelled over USB4 or Thunderbolt; MinGW's wingdi.h stops at 17.
constexpr auto kDisplayPortUsbTunnel = static_cast<DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY>(18);

struct TechnologyKind
{
    DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology;
    DisplayType type;
    const wchar_t* leftOut; // why a technology of no kind is left out; nullptr for the others
};
// The wireless display (Miracast) is reported as HDMI, as the Intel back-end reports its own; so are
// monitors on USB display adapters and DisplayLink docks (each its own adapter) and DisplayPort over
// USB4/Thunderbolt. A virtual display of remote or streaming software is no monitor on the desk.
constexpr TechnologyKind kTechnologyKinds[] = {
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL, DISP_LCD, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_LVDS, DISP_LCD, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED, DISP_LCD, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_UDI_EMBEDDED, DISP_LCD, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HD15, DISP_DSUB, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI, DISP_HDMI, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DVI, DISP_HDMI, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL, DISP_HDMI, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_UDI_EXTERNAL, DISP_HDMI, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_MIRACAST, DISP_HDMI, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INDIRECT_WIRED, DISP_HDMI, nullptr},
    {kDisplayPortUsbTunnel, DISP_HDMI, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_SVIDEO, DISP_TV, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_COMPOSITE_VIDEO, DISP_TV, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_COMPONENT_VIDEO, DISP_TV, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_D_JPN, DISP_TV, nullptr},
    {DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INDIRECT_VIRTUAL, DISP_NONE, L"virtual display"},
};

const TechnologyKind* KindOf(DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology)
{
    for (const TechnologyKind& kind : kTechnologyKinds)
    {
        if (kind.technology == technology)
        {
            return &kind;
        }
    }
    return nullptr;
}

// Refusals that trying again cannot change: a malformed request, a topology the hardware cannot show.
bool IsFinalRefusal(LONG status)
{
    return status == ERROR_INVALID_PARAMETER || status == ERROR_BAD_CONFIGURATION;
}

unsigned Bit(int slot)
{
    return slot >= 0 && slot < kSlotCount ? 1u << slot : 0u;
}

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

bool SamePlace(const DISPLAYCONFIG_SOURCE_MODE& a, const DISPLAYCONFIG_SOURCE_MODE& b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y && a.width == b.width &&
           a.height == b.height;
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

bool AtOrigin(const CDisplayCtrlWindows::ViewNow& view)
{
    return view.placed && view.mode.position.x == 0 && view.mode.position.y == 0;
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
                                                    const DisplayConfigTarget& target)
{
    std::vector<const DISPLAYCONFIG_PATH_INFO*> paths;
    for (const DISPLAYCONFIG_PATH_INFO& path : all.paths)
    {
        if (SameTarget(path.targetInfo, target.adapter, target.id))
        {
            paths.push_back(&path);
        }
    }
    std::stable_partition(paths.begin(), paths.end(),
                          [](const DISPLAYCONFIG_PATH_INFO* p) { return IsActive(*p); });
    return paths;
}

// One way to pair the views' displays with sources: each view's displays on one adapter share one
// source, a view over two adapters takes a source on each, and no source shows two views.
struct Choice
{
    const DISPLAYCONFIG_PATH_INFO* path;
    int view;
    int slot;
};
struct Topology
{
    std::vector<Choice> choices;
    int kept; // displays that stay on the source showing them now
};

bool Fits(const std::vector<Choice>& chosen, const DISPLAYCONFIG_PATH_INFO& path, int view)
{
    for (const Choice& c : chosen)
    {
        const bool sameSource = SameSource(c.path->sourceInfo, path.sourceInfo);
        const bool sameAdapter = SameLuid(c.path->sourceInfo.adapterId, path.sourceInfo.adapterId);
        if (c.view == view ? sameAdapter != sameSource : sameSource)
        {
            return false;
        }
    }
    return true;
}

} // namespace

CDisplayCtrlWindows::CDisplayCtrlWindows()
{
    m_EveryDisplay = true;
}

DisplayType CDisplayCtrlWindows::FromOutputTechnology(DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology)
{
    const TechnologyKind* kind = KindOf(technology);
    return kind != nullptr ? kind->type : DISP_NONE;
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
LONG CDisplayCtrlWindows::AskAbout(Packet& packet, DISPLAYCONFIG_DEVICE_INFO_TYPE type, const LUID& adapter,
                                   UINT32 id)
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
    Answer& all = m_AllAtStart;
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
                AskAbout(name, DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, target.adapter, target.id);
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

    // Every target left out is named with its technology and why.
    const auto leaveOut = [this](const TargetReading& target, const wchar_t* why)
    {
        m_Log->Write(L"Target:0x%x left out:Technology:0x%x %s", target.id,
                     static_cast<UINT32>(target.technology), why);
    };
    std::vector<TargetReading> kept;
    for (const TargetReading& target : targets)
    {
        const TechnologyKind* kind = KindOf(target.technology);
        if (target.type == DISP_NONE)
        {
            leaveOut(target, kind != nullptr && kind->leftOut != nullptr ? kind->leftOut : L"unknown");
        }
        else if (!target.available)
        {
            leaveOut(target, L"not available");
        }
        else
        {
            kept.push_back(target);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), ComesFirst);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        const TargetReading& target = kept[i];
        if (i >= kSlotCount)
        {
            leaveOut(target, L"no slot");
            continue;
        }
        const int slot = static_cast<int>(i);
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

std::vector<CDisplayCtrlWindows::ViewNow> CDisplayCtrlWindows::ViewsNow(const Answer& answer) const
{
    std::vector<ViewNow> views;
    for (const DISPLAYCONFIG_PATH_INFO& path : answer.paths)
    {
        if (!IsActive(path))
        {
            continue;
        }
        const DISPLAYCONFIG_SOURCE_MODE* mode = SourceModeOf(answer, path);
        const auto joins = [&](const ViewNow& view)
        {
            const bool sameSource = std::any_of(view.paths.begin(), view.paths.end(),
                                                [&](const DISPLAYCONFIG_PATH_INFO* p)
                                                { return SameSource(p->sourceInfo, path.sourceInfo); });
            return sameSource || (mode != nullptr && view.placed && SamePlace(view.mode, *mode));
        };
        auto view = std::find_if(views.begin(), views.end(), joins);
        if (view == views.end())
        {
            views.push_back(
                {0, 0, false, mode != nullptr, mode != nullptr ? *mode : DISPLAYCONFIG_SOURCE_MODE{}, {}});
            view = views.end() - 1;
        }
        const int slot = SlotOf(path.targetInfo);
        view->slots |= Bit(slot);
        view->slotless = view->slotless || slot == -1;
        ++view->displays;
        view->paths.push_back(&path);
    }
    return views;
}

int CDisplayCtrlWindows::ReadActiveDisplays()
{
    if (g_TestMode)
    {
        LoadActiveFromSettings();
        return 0;
    }
    // The all-paths answer of ReadConnectedDisplays holds the active paths too, flagged, with their
    // modes: one question less at every start.
    Answer active;
    active.modes = m_AllAtStart.modes;
    for (const DISPLAYCONFIG_PATH_INFO& path : m_AllAtStart.paths)
    {
        if (IsActive(path))
        {
            active.paths.push_back(path);
        }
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

    // An arrangement the patterns cannot show (a display without a slot, a slot shown twice, no
    // primary at the origin, some displays cloned and others extended) leaves no pattern active.
    // A clone over two adapters shows as two sources at one place with one size.
    m_ActiveDispConfig = 0;
    m_ActiveDispArray[0] = -1;
    m_ActiveDispArray[1] = -1;
    const std::vector<ViewNow> views = ViewsNow(active);
    unsigned shown = 0;
    int displays = 0;
    bool readable = !views.empty();
    for (const ViewNow& view : views)
    {
        readable = readable && !view.slotless && (shown & view.slots) == 0;
        shown |= view.slots;
        displays += view.displays;
    }
    const auto slotsOf = [](unsigned bits)
    {
        std::vector<int> slots;
        for (int slot = 0; slot < kSlotCount; ++slot)
        {
            if ((bits & Bit(slot)) != 0)
            {
                slots.push_back(slot);
            }
        }
        return slots;
    };
    readable = readable && static_cast<int>(slotsOf(shown).size()) == displays;
    const bool singles =
        std::all_of(views.begin(), views.end(), [](const ViewNow& v) { return v.displays == 1; });
    const auto primary = std::count_if(views.begin(), views.end(), AtOrigin) == 1
                             ? std::find_if(views.begin(), views.end(), AtOrigin)
                             : views.end();
    const bool everyDisplay = SlotsShown(CONFIG_EXTEND_ALL, 0, 0) == shown;
    const bool externalsOnly = SlotsShown(CONFIG_EXTERNAL_ONLY, 0, 0) == shown;
    const bool manyDisplays = slotsOf(PatternDisplays()).size() >= 3;
    if (readable && views.size() == 1)
    {
        // The order of a clone is the order of its paths.
        std::vector<int> slots;
        for (const DISPLAYCONFIG_PATH_INFO* path : views[0].paths)
        {
            slots.push_back(SlotOf(path->targetInfo));
        }
        if (slots.size() == 1)
        {
            m_ActiveDispConfig = CONFIG_SINGLE;
            m_ActiveDispArray[0] = slots[0];
            m_ActiveDispArray[1] = 0;
        }
        else if (slots.size() == 2)
        {
            m_ActiveDispConfig = CONFIG_CLONE;
            m_ActiveDispArray[0] = slots[0];
            m_ActiveDispArray[1] = slots[1];
        }
        else if (everyDisplay)
        {
            m_ActiveDispConfig = CONFIG_CLONE_ALL;
            m_ActiveDispArray[0] = slotsOf(shown)[0];
            m_ActiveDispArray[1] = 0;
        }
    }
    else if (readable && singles && primary != views.end())
    {
        const int first = slotsOf(primary->slots)[0];
        const int other = slotsOf(shown & ~primary->slots)[0];
        if (manyDisplays && externalsOnly)
        {
            m_ActiveDispConfig = CONFIG_EXTERNAL_ONLY;
        }
        else if (views.size() == 2)
        {
            m_ActiveDispConfig = CONFIG_EXTEND;
        }
        else if (everyDisplay)
        {
            m_ActiveDispConfig = CONFIG_EXTEND_ALL;
        }
        if (m_ActiveDispConfig != 0)
        {
            m_ActiveDispArray[0] = first;
            m_ActiveDispArray[1] = m_ActiveDispConfig == CONFIG_EXTEND ? other : 0;
        }
    }
    m_ResolutionSlot = m_ActiveDispConfig != 0 ? m_ActiveDispArray[0] : -1;
    m_Log->Write(L"ActiveConfig:%d", m_ActiveDispConfig);
    m_Log->Write(L"ActiveDisplay:%d %d", m_ActiveDispArray[0], m_ActiveDispArray[1]);
    return 0;
}

CDisplayCtrlWindows::Views CDisplayCtrlWindows::ViewsOf(PatternConfig config, int a, int b) const
{
    switch (config)
    {
    case CONFIG_SINGLE:
        return {{a}};
    case CONFIG_CLONE:
        return {{a, b}};
    case CONFIG_EXTEND:
        return {{a}, {b}};
    default:
        break;
    }
    // Over every display: the first one, then the others in slot order; each its own picture unless
    // all show one.
    Views views = {{a}};
    const unsigned shown = SlotsShown(config, a, b);
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (slot != a && (shown & Bit(slot)) != 0)
        {
            if (config == CONFIG_CLONE_ALL)
            {
                views[0].push_back(slot);
            }
            else
            {
                views.push_back({slot});
            }
        }
    }
    return views;
}

bool CDisplayCtrlWindows::PreferredSize(int slot, DISPLAYCONFIG_SOURCE_MODE* size)
{
    DISPLAYCONFIG_TARGET_PREFERRED_MODE preferred = {};
    if (AskAbout(preferred, DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_PREFERRED_MODE, m_Targets[slot].adapter,
                 m_Targets[slot].id) != ERROR_SUCCESS ||
        preferred.width == 0 || preferred.height == 0)
    {
        return false;
    }
    *size = {preferred.width, preferred.height, DISPLAYCONFIG_PIXELFORMAT_32BPP, {0, 0}};
    return true;
}

LONG CDisplayCtrlWindows::ShowViews(const Answer& all, const Views& views, bool apply)
{
    // The ways to pair displays with sources, those that keep most displays where they are first.
    struct Wanted
    {
        int view;
        int slot;
        std::vector<const DISPLAYCONFIG_PATH_INFO*> paths;
    };
    std::vector<Wanted> wanted;
    for (size_t v = 0; v < views.size(); ++v)
    {
        for (int slot : views[v])
        {
            wanted.push_back({static_cast<int>(v), slot, PathsTo(all, m_Targets[slot])});
        }
    }
    std::vector<Topology> topologies;
    std::vector<Choice> chosen;
    // Depth first over the displays, one path each; the lambda takes itself to recurse.
    const auto pick = [&](const auto& self, size_t i) -> void
    {
        if (i == wanted.size())
        {
            const int kept = static_cast<int>(std::count_if(
                chosen.begin(), chosen.end(), [](const Choice& c) { return IsActive(*c.path); }));
            topologies.push_back({chosen, kept});
            return;
        }
        for (const DISPLAYCONFIG_PATH_INFO* path : wanted[i].paths)
        {
            if (Fits(chosen, *path, wanted[i].view))
            {
                chosen.push_back({path, wanted[i].view, wanted[i].slot});
                self(self, i + 1);
                chosen.pop_back();
            }
        }
    };
    pick(pick, 0);
    std::stable_sort(topologies.begin(), topologies.end(),
                     [](const Topology& x, const Topology& y) { return x.kept > y.kept; });
    if (topologies.empty())
    {
        m_Log->Write(L"Topology error:no path");
        return ERROR_NOT_FOUND;
    }

    // The pictures shown now: a display leaving a clone gets its preferred mode back, and when the
    // desktop keeps its pictures, each with the same displays, they keep the places the user gave
    // them (only the primary may change).
    const std::vector<ViewNow> now = ViewsNow(all);
    const auto viewNowOf = [&now](int slot)
    {
        return std::find_if(now.begin(), now.end(),
                            [slot](const ViewNow& v) { return (v.slots & Bit(slot)) != 0; });
    };
    const auto slotsOfView = [](const std::vector<int>& slots)
    {
        unsigned bits = 0;
        for (int slot : slots)
        {
            bits |= Bit(slot);
        }
        return bits;
    };
    const bool extended = views.size() > 1;
    bool layoutKept = extended && now.size() == views.size();
    for (const std::vector<int>& view : views)
    {
        const auto was = viewNowOf(view[0]);
        layoutKept = layoutKept && was != now.end() && was->placed && was->slots == slotsOfView(view) &&
                     static_cast<int>(view.size()) == was->displays;
    }
    const POINTL origin = layoutKept ? viewNowOf(views[0][0])->mode.position : POINTL{0, 0};

    // A display's preferred mode is asked once.
    DISPLAYCONFIG_SOURCE_MODE preferred[kSlotCount] = {};
    int preferredKnown[kSlotCount] = {}; // 0 not asked, 1 known, -1 not given
    const auto preferredSize = [&](int slot, DISPLAYCONFIG_SOURCE_MODE* size)
    {
        if (preferredKnown[slot] == 0)
        {
            preferredKnown[slot] = PreferredSize(slot, &preferred[slot]) ? 1 : -1;
        }
        *size = preferred[slot];
        return preferredKnown[slot] == 1;
    };

    LONG status = ERROR_BAD_CONFIGURATION;
    size_t ways = 0;
    const size_t maxWays = apply ? kMaxWays : kMaxWaysAtStart;
    for (const Topology& topology : topologies)
    {
        if (ways >= maxWays)
        {
            break;
        }
        // Each view's source size: kept, the preferred one, or Windows' choice (empty); a view over
        // two adapters needs one size for all its sources, so each of its displays offers its own.
        std::vector<std::vector<DISPLAYCONFIG_SOURCE_MODE>> sizes(views.size());
        bool sizesKnown = true;
        for (size_t v = 0; v < views.size(); ++v)
        {
            const std::vector<int>& view = views[v];
            const auto first = std::find_if(topology.choices.begin(), topology.choices.end(),
                                            [&](const Choice& c) { return c.slot == view[0]; });
            const bool twoAdapters = std::any_of(topology.choices.begin(), topology.choices.end(),
                                                 [&](const Choice& c)
                                                 {
                                                     return c.view == static_cast<int>(v) &&
                                                            !SameLuid(c.path->sourceInfo.adapterId,
                                                                      first->path->sourceInfo.adapterId);
                                                 });
            const auto was = viewNowOf(view[0]);
            const bool leavesClone =
                was != now.end() && was->displays > 1 && (was->slots != slotsOfView(view) || was->slotless);
            const DISPLAYCONFIG_SOURCE_MODE* current = SourceModeOf(all, *first->path);
            DISPLAYCONFIG_SOURCE_MODE size = {};
            if (layoutKept)
            {
                size = was->mode;
                size.position = {was->mode.position.x - origin.x, was->mode.position.y - origin.y};
                sizes[v].push_back(size);
            }
            else if (IsActive(*first->path) && current != nullptr && !leavesClone)
            {
                sizes[v].push_back(*current);
            }
            else if ((leavesClone || extended || twoAdapters) && preferredSize(view[0], &size))
            {
                sizes[v].push_back(size);
            }
            for (size_t i = 1; twoAdapters && i < view.size(); ++i)
            {
                if (preferredSize(view[i], &size) &&
                    std::none_of(sizes[v].begin(), sizes[v].end(),
                                 [&](const DISPLAYCONFIG_SOURCE_MODE& s)
                                 { return s.width == size.width && s.height == size.height; }))
                {
                    sizes[v].push_back(size);
                }
            }
            sizesKnown = sizesKnown && !(twoAdapters && sizes[v].empty());
        }
        if (!sizesKnown)
        {
            continue;
        }
        size_t variants = 1;
        for (const auto& options : sizes)
        {
            variants = std::max(variants, options.size());
        }

        for (size_t variant = 0; variant < variants && ways < maxWays; ++variant, ++ways)
        {
            // One source mode per source; the primary's at the origin and each next picture to the
            // right of the one before, unless the places are kept; a picture right of one whose size
            // Windows chooses is placed by Windows too.
            std::vector<DISPLAYCONFIG_PATH_INFO> paths;
            std::vector<DISPLAYCONFIG_MODE_INFO> modes;
            LONG right = 0;
            bool placeable = true;
            for (size_t v = 0; v < views.size(); ++v)
            {
                const bool sized = placeable && !sizes[v].empty();
                DISPLAYCONFIG_SOURCE_MODE size =
                    sized ? sizes[v][std::min(variant, sizes[v].size() - 1)] : DISPLAYCONFIG_SOURCE_MODE{};
                if (sized && !layoutKept)
                {
                    size.position = {right, 0};
                    right += static_cast<LONG>(size.width);
                }
                placeable = sized;
                for (const Choice& c : topology.choices)
                {
                    if (c.view != static_cast<int>(v))
                    {
                        continue;
                    }
                    DISPLAYCONFIG_PATH_INFO path = *c.path;
                    // What an inactive entry carries is meaningful for active paths only.
                    if (!IsActive(path))
                    {
                        path.targetInfo.rotation = DISPLAYCONFIG_ROTATION_IDENTITY;
                        path.targetInfo.scaling = DISPLAYCONFIG_SCALING_PREFERRED;
                        path.targetInfo.refreshRate = {0, 0};
                        path.targetInfo.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_UNSPECIFIED;
                    }
                    path.flags = DISPLAYCONFIG_PATH_ACTIVE;
                    path.targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
                    path.sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
                    const auto shared = std::find_if(paths.begin(), paths.end(),
                                                     [&](const DISPLAYCONFIG_PATH_INFO& p)
                                                     { return SameSource(p.sourceInfo, path.sourceInfo); });
                    if (shared != paths.end())
                    {
                        path.sourceInfo.modeInfoIdx = shared->sourceInfo.modeInfoIdx;
                        if (apply)
                        {
                            m_Log->Write(L"Path Source:%u Target:0x%x Clone", path.sourceInfo.id,
                                         path.targetInfo.id);
                        }
                    }
                    else if (sized)
                    {
                        DISPLAYCONFIG_MODE_INFO mode = {};
                        mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
                        mode.id = path.sourceInfo.id;
                        mode.adapterId = path.sourceInfo.adapterId;
                        mode.sourceMode = size;
                        path.sourceInfo.modeInfoIdx = static_cast<UINT32>(modes.size());
                        modes.push_back(mode);
                        if (apply)
                        {
                            m_Log->Write(L"Path Source:%u Target:0x%x Position:%ld,%ld Size:%ux%u", mode.id,
                                         path.targetInfo.id, size.position.x, size.position.y, size.width,
                                         size.height);
                        }
                    }
                    else if (apply)
                    {
                        m_Log->Write(L"Path Source:%u Target:0x%x Mode:auto", path.sourceInfo.id,
                                     path.targetInfo.id);
                    }
                    paths.push_back(path);
                }
            }

            // Validation first, so that a topology Windows refuses is never applied half-way. A busy
            // or locked desktop is asked again; a refusal that cannot change goes on to the next way.
            const auto pathCount = static_cast<UINT32>(paths.size());
            const auto modeCount = static_cast<UINT32>(modes.size());
            DISPLAYCONFIG_MODE_INFO* modeArray = modes.empty() ? nullptr : modes.data();
            status = CallUntilFinal(
                [&]
                {
                    LONG s =
                        g_DisplayConfigApi.set(pathCount, paths.data(), modeCount, modeArray, kValidateFlags);
                    if (s != ERROR_SUCCESS)
                    {
                        m_Log->Write(L"SetDisplayConfig(SDC_VALIDATE) error:%ld", s);
                        return s;
                    }
                    if (!apply)
                    {
                        return s;
                    }
                    s = g_DisplayConfigApi.set(pathCount, paths.data(), modeCount, modeArray, kApplyFlags);
                    if (s != ERROR_SUCCESS)
                    {
                        m_Log->Write(L"SetDisplayConfig error:%ld", s);
                        return s;
                    }
                    m_Log->Write(L"SetDisplayConfig complete");
                    return s;
                },
                IsFinalRefusal);
            if (!IsFinalRefusal(status))
            {
                return status;
            }
        }
    }
    return status;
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
    const Views views = ViewsOf(pattern.config, pattern.display0, pattern.display1);
    const bool pair = pattern.config == CONFIG_EXTEND || pattern.config == CONFIG_CLONE;
    m_Log->Write(L"Topology Config=%d Target=0x%x 0x%x", pattern.config, m_Targets[pattern.display0].id,
                 pair ? m_Targets[pattern.display1].id : 0u);

    // The paths come from a fresh answer: only paths Windows names now can be supplied.
    Answer all;
    LONG status = Query(QDC_ALL_PATHS, all);
    if (status != ERROR_SUCCESS)
    {
        return static_cast<int>(status);
    }
    status = ShowViews(all, views, true);
    if (status == ERROR_SUCCESS)
    {
        m_ResolutionSlot = pattern.display0;
        m_DevicesKnown = false;
    }
    else if (IsFinalRefusal(status))
    {
        m_Log->Write(L"Topology error:refused Config=%d Disp0=%d Disp1=%d", pattern.config, pattern.display0,
                     pattern.display1);
    }
    return static_cast<int>(status);
}

bool CDisplayCtrlWindows::CanShowPattern(PatternConfig config, int a, int b)
{
    if (g_TestMode || config == CONFIG_SINGLE || config == CONFIG_EXTEND)
    {
        return true;
    }
    const Views views = ViewsOf(config, a, b);
    if (config == CONFIG_CLONE)
    {
        // Two displays a source of one adapter can both show: the clone every adapter has.
        for (const DISPLAYCONFIG_PATH_INFO* p0 : PathsTo(m_AllAtStart, m_Targets[a]))
        {
            for (const DISPLAYCONFIG_PATH_INFO* p1 : PathsTo(m_AllAtStart, m_Targets[b]))
            {
                if (SameSource(p0->sourceInfo, p1->sourceInfo))
                {
                    return true;
                }
            }
        }
    }
    if (ShowViews(m_AllAtStart, views, false) == ERROR_SUCCESS)
    {
        return true;
    }
    m_Log->Write(L"Topology error:refused Config=%d Disp0=%d Disp1=%d", config, a,
                 config == CONFIG_CLONE ? b : 0);
    return false;
}

void CDisplayCtrlWindows::FindResolutionDevices(ResolutionDevices* devices)
{
    CDisplayCtrl::FindResolutionDevices(devices);
    if (g_TestMode)
    {
        return;
    }
    if (m_DevicesKnown)
    {
        *devices = m_Devices;
        return;
    }
    Answer active;
    if (Query(QDC_ONLY_ACTIVE_PATHS, active) != ERROR_SUCCESS)
    {
        return;
    }
    // The picture of the first display, or the primary one when that display is not shown; its
    // sources in order, the first display's first.
    const std::vector<ViewNow> views = ViewsNow(active);
    auto view = std::find_if(views.begin(), views.end(),
                             [this](const ViewNow& v) { return (v.slots & Bit(m_ResolutionSlot)) != 0; });
    if (view == views.end())
    {
        view = std::find_if(views.begin(), views.end(), AtOrigin);
    }
    if (view == views.end())
    {
        return;
    }
    std::vector<const DISPLAYCONFIG_PATH_INFO*> paths = view->paths;
    std::stable_partition(paths.begin(), paths.end(),
                          [this](const DISPLAYCONFIG_PATH_INFO* p)
                          { return SlotOf(p->targetInfo) == m_ResolutionSlot; });
    std::vector<const DISPLAYCONFIG_PATH_INFO*> sources;
    for (const DISPLAYCONFIG_PATH_INFO* path : paths)
    {
        if (std::none_of(sources.begin(), sources.end(),
                         [path](const DISPLAYCONFIG_PATH_INFO* s)
                         { return SameSource(s->sourceInfo, path->sourceInfo); }))
        {
            sources.push_back(path);
        }
    }
    ResolutionDevices found = {};
    for (const DISPLAYCONFIG_PATH_INFO* source : sources)
    {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME name = {};
        if (AskAbout(name, DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, source->sourceInfo.adapterId,
                     source->sourceInfo.id) != ERROR_SUCCESS)
        {
            return;
        }
        if (found.changeCount < kChangeDevices)
        {
            ::StringCchCopyW(found.change[found.changeCount++], CCHDEVICENAME, name.viewGdiDeviceName);
        }
    }
    // The second display of the picture is read where it is shown: on the same source, or on the
    // source at the same place on its own adapter.
    ::StringCchCopyW(found.first, CCHDEVICENAME, found.change[0]);
    if (paths.size() > 1)
    {
        ::StringCchCopyW(found.second, CCHDEVICENAME, found.change[found.changeCount > 1 ? 1 : 0]);
    }
    m_Log->Write(L"ResolutionDevice Slot:%d Device:%s Second:%s Sources:%d", m_ResolutionSlot, found.first,
                 found.second, found.changeCount);
    m_Devices = found;
    m_DevicesKnown = true;
    *devices = found;
}

int CDisplayCtrlWindows::IsDdcUnsupported()
{
    if (g_TestMode)
    {
        return 0;
    }
    // Without an answer from the target-name query the back-end cannot tell.
    const int slot = FindPatternSlot(DISP_DSUB);
    return slot != -1 && m_Targets[slot].edid == 0 ? 1 : 0;
}
