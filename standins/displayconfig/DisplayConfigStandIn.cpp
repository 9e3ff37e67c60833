#include "standins/displayconfig/DisplayConfigStandIn.h"

#include "standins/notebook/Notebook.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr UINT32 kQueryKinds = QDC_ALL_PATHS | QDC_ONLY_ACTIVE_PATHS | QDC_DATABASE_CURRENT;
constexpr UINT32 kKnownSetFlags = SDC_VALIDATE | SDC_APPLY | SDC_USE_SUPPLIED_DISPLAY_CONFIG |
                                  SDC_ALLOW_CHANGES | SDC_SAVE_TO_DATABASE | SDC_NO_OPTIMIZATION;
constexpr UINT32 kEdidIdsValid = 0x4;    // DISPLAYCONFIG_TARGET_DEVICE_NAME_FLAGS.edidIdsValid
constexpr UINT32 kNameFromEdid = 0x1;    // .friendlyNameFromEdid
constexpr UINT16 kManufacturer = 0x520E; // "TPN" in EDID's three five-bit letters, our own
constexpr UINT16 kProductBase = 0x1200;

LUID LuidOf(LONGLONG value)
{
    LUID luid = {};
    luid.LowPart = static_cast<DWORD>(value & 0xFFFFFFFF);
    luid.HighPart = static_cast<LONG>(value >> 32);
    return luid;
}

LONGLONG ValueOf(const LUID& luid)
{
    return (static_cast<LONGLONG>(luid.HighPart) << 32) | luid.LowPart;
}

bool IsTarget(const Display& d, const LUID& adapter, UINT32 id)
{
    return d.dcAdapter == ValueOf(adapter) && static_cast<UINT32>(d.dcTarget) == id;
}

const Display* DisplayOf(const Notebook& nb, const LUID& adapter, UINT32 id)
{
    for (const Display& d : nb.Displays())
    {
        if (IsTarget(d, adapter, id))
        {
            return &d;
        }
    }
    return nullptr;
}

bool Available(const Display& d)
{
    return d.connected && d.dcAvailable;
}

// An adapter has as many sources as it has displays.
UINT32 SourceCount(const Notebook& nb, LONGLONG adapter)
{
    UINT32 count = 0;
    for (const Display& d : nb.Displays())
    {
        count += d.dcAdapter == adapter ? 1 : 0;
    }
    return count;
}

std::vector<LONGLONG> Adapters(const Notebook& nb)
{
    std::vector<LONGLONG> adapters;
    for (const Display& d : nb.Displays())
    {
        bool known = false;
        for (LONGLONG a : adapters)
        {
            known = known || a == d.dcAdapter;
        }
        if (!known)
        {
            adapters.push_back(d.dcAdapter);
        }
    }
    return adapters;
}

// The GDI device of the n-th source of all adapters, in the order the adapters first appear.
std::string GdiDeviceName(const Notebook& nb, LONGLONG adapter, UINT32 source)
{
    UINT32 before = 0;
    for (LONGLONG a : Adapters(nb))
    {
        if (a == adapter)
        {
            return Format("\\\\.\\DISPLAY%u", before + source + 1);
        }
        before += SourceCount(nb, a);
    }
    return {};
}

// Windows documents a target's rotation, scaling, refresh rate and scan-line ordering as
// meaningful for active paths only: an inactive entry carries what it last had, here a refresh rate
// left at 0/0 with progressive scan lines and no rotation or scaling at all, which SetDisplayConfig
// refuses for a path made active.
DISPLAYCONFIG_PATH_TARGET_INFO TargetInfo(const Display& d, UINT32 modeIndex, bool shown)
{
    DISPLAYCONFIG_PATH_TARGET_INFO target = {};
    target.adapterId = LuidOf(d.dcAdapter);
    target.id = static_cast<UINT32>(d.dcTarget);
    target.modeInfoIdx = modeIndex;
    target.outputTechnology = static_cast<DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY>(d.dcTechnology);
    target.rotation = shown ? DISPLAYCONFIG_ROTATION_IDENTITY : static_cast<DISPLAYCONFIG_ROTATION>(0);
    target.scaling = shown ? DISPLAYCONFIG_SCALING_IDENTITY : static_cast<DISPLAYCONFIG_SCALING>(0);
    target.refreshRate = shown ? DISPLAYCONFIG_RATIONAL{60, 1} : DISPLAYCONFIG_RATIONAL{0, 0};
    target.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
    target.targetAvailable = Available(d) ? TRUE : FALSE;
    target.statusFlags = shown ? DISPLAYCONFIG_TARGET_IN_USE : 0;
    return target;
}

struct Answer
{
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
};

bool HasPath(const Answer& answer, const LUID& adapter, UINT32 source, const Display& d)
{
    for (const DISPLAYCONFIG_PATH_INFO& path : answer.paths)
    {
        if (ValueOf(path.sourceInfo.adapterId) == ValueOf(adapter) && path.sourceInfo.id == source &&
            IsTarget(d, path.targetInfo.adapterId, path.targetInfo.id))
        {
            return true;
        }
    }
    return false;
}

bool Shown(const std::vector<std::string>& shown, const std::string& name)
{
    return std::find(shown.begin(), shown.end(), name) != shown.end();
}

// The notebook as QueryDisplayConfig describes it: each shown display a path with its target mode
// and its source's mode (in the order Windows gives them, the target's first), then, for all paths,
// every other pairing of a source with a target of the same adapter.
Answer Describe(const Notebook& nb, bool allPaths)
{
    Answer answer;
    std::vector<std::string> shown;
    for (const DisplaySource& source : nb.Sources())
    {
        UINT32 sourceMode = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
        for (const std::string& name : source.displays)
        {
            const Display* d = nb.Find(name);
            if (d == nullptr)
            {
                continue;
            }
            DISPLAYCONFIG_MODE_INFO targetMode = {};
            targetMode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
            targetMode.id = static_cast<UINT32>(d->dcTarget);
            targetMode.adapterId = LuidOf(d->dcAdapter);
            DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = targetMode.targetMode.targetVideoSignalInfo;
            signal.activeSize = {static_cast<UINT32>(source.width), static_cast<UINT32>(source.height)};
            signal.totalSize = signal.activeSize;
            signal.vSyncFreq = {60, 1};
            signal.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
            const UINT32 targetIndex = static_cast<UINT32>(answer.modes.size());
            answer.modes.push_back(targetMode);
            if (sourceMode == DISPLAYCONFIG_PATH_MODE_IDX_INVALID)
            {
                DISPLAYCONFIG_MODE_INFO mode = {};
                mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
                mode.id = static_cast<UINT32>(source.id);
                mode.adapterId = LuidOf(source.adapter);
                mode.sourceMode = {static_cast<UINT32>(source.width),
                                   static_cast<UINT32>(source.height),
                                   DISPLAYCONFIG_PIXELFORMAT_32BPP,
                                   {source.x, source.y}};
                sourceMode = static_cast<UINT32>(answer.modes.size());
                answer.modes.push_back(mode);
            }
            DISPLAYCONFIG_PATH_INFO path = {};
            path.sourceInfo.adapterId = LuidOf(source.adapter);
            path.sourceInfo.id = static_cast<UINT32>(source.id);
            path.sourceInfo.modeInfoIdx = sourceMode;
            path.sourceInfo.statusFlags = DISPLAYCONFIG_SOURCE_IN_USE;
            path.targetInfo = TargetInfo(*d, targetIndex, true);
            path.flags = DISPLAYCONFIG_PATH_ACTIVE;
            answer.paths.push_back(path);
            shown.push_back(name);
        }
    }
    if (!allPaths)
    {
        return answer;
    }
    const std::vector<DISPLAYCONFIG_PATH_INFO> active = answer.paths;
    const auto sourceShown = [&active](const LUID& adapter, UINT32 source)
    {
        return std::any_of(active.begin(), active.end(),
                           [&](const DISPLAYCONFIG_PATH_INFO& path) {
                               return ValueOf(path.sourceInfo.adapterId) == ValueOf(adapter) &&
                                      path.sourceInfo.id == source;
                           });
    };
    for (LONGLONG adapter : Adapters(nb))
    {
        const LUID luid = LuidOf(adapter);
        for (UINT32 source = 0; source < SourceCount(nb, adapter); ++source)
        {
            for (const Display& d : nb.Displays())
            {
                if (d.dcAdapter != adapter || HasPath(answer, luid, source, d))
                {
                    continue;
                }
                DISPLAYCONFIG_PATH_INFO path = {};
                path.sourceInfo.adapterId = luid;
                path.sourceInfo.id = source;
                path.sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
                path.sourceInfo.statusFlags = sourceShown(luid, source) ? DISPLAYCONFIG_SOURCE_IN_USE : 0;
                path.targetInfo = TargetInfo(d, DISPLAYCONFIG_PATH_MODE_IDX_INVALID, false);
                path.targetInfo.statusFlags = Shown(shown, d.name) ? DISPLAYCONFIG_TARGET_IN_USE : 0;
                answer.paths.push_back(path);
            }
        }
    }
    return answer;
}

// One call with its injected answers.
class Call : public NotebookCall
{
public:
    using NotebookCall::NotebookCall;

    // A pending injected failure of this function (or of one kind of its calls).
    bool Fault(LONG* status, const std::string& kind = {})
    {
        INT32 injected = 0;
        if (Nb().TakeFault(Function(), &injected) ||
            (!kind.empty() && Nb().TakeFault(Function() + "." + kind, &injected)))
        {
            *status = injected;
            return true;
        }
        return false;
    }
    template <typename T> T Raw(const char* field, T real)
    {
        LONGLONG value = 0;
        return Nb().TakeOverride(Function(), field, &value) ? static_cast<T>(value) : real;
    }
    // The journal line ends with the result, then what the call handed out.
    LONG Finish(LONG status, const std::string& outputs = {})
    {
        Journal(Format("%ld", static_cast<long>(status)) + (outputs.empty() ? "" : " " + outputs));
        return status;
    }
};

// Exactly one of the three kinds of query.
bool OneQueryKind(UINT32 flags)
{
    const UINT32 kind = flags & kQueryKinds;
    return (flags & ~kQueryKinds) == 0 &&
           (kind == QDC_ALL_PATHS || kind == QDC_ONLY_ACTIVE_PATHS || kind == QDC_DATABASE_CURRENT);
}

LONG WINAPI GetBufferSizes(UINT32 flags, UINT32* numPaths, UINT32* numModes)
{
    Call call("GetDisplayConfigBufferSizes");
    call.Note(Format("flags=0x%x", flags));
    LONG status = ERROR_SUCCESS;
    if (!call.Loaded())
    {
        return call.Finish(ERROR_GEN_FAILURE);
    }
    if (call.Fault(&status))
    {
        return call.Finish(status);
    }
    if (!OneQueryKind(flags) || numPaths == nullptr || numModes == nullptr)
    {
        return call.Finish(ERROR_INVALID_PARAMETER);
    }
    if ((flags & QDC_DATABASE_CURRENT) != 0)
    {
        return call.Finish(ERROR_NOT_SUPPORTED); // the notebook keeps no database of topologies
    }
    const Answer answer = Describe(call.Nb(), (flags & QDC_ALL_PATHS) != 0);
    *numPaths = call.Raw("paths", static_cast<UINT32>(answer.paths.size()));
    *numModes = call.Raw("modes", static_cast<UINT32>(answer.modes.size()));
    return call.Finish(ERROR_SUCCESS, Format("paths=%u modes=%u", *numPaths, *numModes));
}

LONG WINAPI Query(UINT32 flags, UINT32* numPaths, DISPLAYCONFIG_PATH_INFO* paths, UINT32* numModes,
                  DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topology)
{
    Call call("QueryDisplayConfig");
    call.Note(Format("flags=0x%x paths=%u modes=%u topology=%s", flags, numPaths ? *numPaths : 0,
                     numModes ? *numModes : 0, topology ? "given" : "null"));
    LONG status = ERROR_SUCCESS;
    if (!call.Loaded())
    {
        return call.Finish(ERROR_GEN_FAILURE);
    }
    if (call.Fault(&status))
    {
        return call.Finish(status);
    }
    if (!OneQueryKind(flags) || numPaths == nullptr || numModes == nullptr || paths == nullptr ||
        modes == nullptr || (topology != nullptr) != ((flags & QDC_DATABASE_CURRENT) != 0))
    {
        return call.Finish(ERROR_INVALID_PARAMETER);
    }
    if ((flags & QDC_DATABASE_CURRENT) != 0)
    {
        return call.Finish(ERROR_NOT_SUPPORTED);
    }
    Answer answer = Describe(call.Nb(), (flags & QDC_ALL_PATHS) != 0);
    if (*numPaths < answer.paths.size() || *numModes < answer.modes.size())
    {
        return call.Finish(ERROR_INSUFFICIENT_BUFFER);
    }
    for (DISPLAYCONFIG_PATH_INFO& path : answer.paths)
    {
        path.targetInfo.id = call.Raw("targetid", path.targetInfo.id);
        path.sourceInfo.modeInfoIdx = call.Raw("sourceindex", path.sourceInfo.modeInfoIdx);
        path.targetInfo.outputTechnology = call.Raw("tech", path.targetInfo.outputTechnology);
        path.targetInfo.targetAvailable = call.Raw("available", path.targetInfo.targetAvailable);
    }
    for (DISPLAYCONFIG_MODE_INFO& mode : answer.modes)
    {
        mode.id = call.Raw("modeid", mode.id);
    }
    std::copy(answer.paths.begin(), answer.paths.end(), paths);
    std::copy(answer.modes.begin(), answer.modes.end(), modes);
    *numPaths = call.Raw("paths", static_cast<UINT32>(answer.paths.size()));
    *numModes = call.Raw("modes", static_cast<UINT32>(answer.modes.size()));
    return call.Finish(ERROR_SUCCESS, Format("paths=%u modes=%u", *numPaths, *numModes));
}

LONG WINAPI GetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request)
{
    Call call("DisplayConfigGetDeviceInfo");
    if (request == nullptr)
    {
        call.Note("null");
        return call.Finish(ERROR_INVALID_PARAMETER);
    }
    call.Note(Format("type=%d size=%u adapter=0x%llx id=0x%x", static_cast<int>(request->type), request->size,
                     ValueOf(request->adapterId), request->id));
    LONG status = ERROR_SUCCESS;
    if (!call.Loaded())
    {
        return call.Finish(ERROR_GEN_FAILURE);
    }
    if (call.Fault(&status))
    {
        return call.Finish(status);
    }
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME)
    {
        if (request->size < sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME))
        {
            return call.Finish(ERROR_INSUFFICIENT_BUFFER);
        }
        const LONGLONG adapter = ValueOf(request->adapterId);
        const std::string device = GdiDeviceName(call.Nb(), adapter, request->id);
        if (device.empty() || request->id >= SourceCount(call.Nb(), adapter))
        {
            return call.Finish(ERROR_INVALID_PARAMETER);
        }
        auto* name = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
        for (size_t i = 0; i < ARRAYSIZE(name->viewGdiDeviceName); ++i)
        {
            name->viewGdiDeviceName[i] = i < device.size() ? static_cast<WCHAR>(device[i]) : L'\0';
        }
        return call.Finish(ERROR_SUCCESS, "device=" + device);
    }
    const Display* d = DisplayOf(call.Nb(), request->adapterId, request->id);
    if (d == nullptr)
    {
        return call.Finish(ERROR_INVALID_PARAMETER);
    }
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME)
    {
        if (request->size < sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME))
        {
            return call.Finish(ERROR_INSUFFICIENT_BUFFER);
        }
        auto* name = reinterpret_cast<DISPLAYCONFIG_TARGET_DEVICE_NAME*>(request);
        name->flags.value = call.Raw("edid", d->ddc ? kEdidIdsValid | kNameFromEdid : 0u);
        name->outputTechnology =
            call.Raw("tech", static_cast<DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY>(d->dcNameTechnology));
        name->edidManufactureId = d->ddc ? kManufacturer : 0;
        name->edidProductCodeId = d->ddc ? static_cast<UINT16>(kProductBase + (d->dcTarget & 0xFF)) : 0;
        name->connectorInstance = 0;
        for (size_t i = 0; i < d->name.size() && i + 1 < ARRAYSIZE(name->monitorFriendlyDeviceName); ++i)
        {
            name->monitorFriendlyDeviceName[i] = static_cast<WCHAR>(static_cast<unsigned char>(d->name[i]));
        }
        return call.Finish(
            ERROR_SUCCESS,
            Format("tech=0x%x edid=0x%x", static_cast<UINT32>(name->outputTechnology), name->flags.value));
    }
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_PREFERRED_MODE)
    {
        if (request->size < sizeof(DISPLAYCONFIG_TARGET_PREFERRED_MODE))
        {
            return call.Finish(ERROR_INSUFFICIENT_BUFFER);
        }
        auto* preferred = reinterpret_cast<DISPLAYCONFIG_TARGET_PREFERRED_MODE*>(request);
        preferred->width = static_cast<UINT32>(d->dcWidth);
        preferred->height = static_cast<UINT32>(d->dcHeight);
        DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = preferred->targetMode.targetVideoSignalInfo;
        signal.activeSize = {preferred->width, preferred->height};
        signal.totalSize = signal.activeSize;
        signal.vSyncFreq = {60, 1};
        return call.Finish(ERROR_SUCCESS, Format("mode=%ux%u", preferred->width, preferred->height));
    }
    return call.Finish(ERROR_NOT_SUPPORTED);
}

// The mode a path names for its source (type SOURCE) or target (type TARGET): true with no mode
// when the index is invalid, false when it names no such mode.
bool ModeOf(UINT32 index, DISPLAYCONFIG_MODE_INFO_TYPE type, UINT32 id, const LUID& adapter, UINT32 numModes,
            const DISPLAYCONFIG_MODE_INFO* modes, const DISPLAYCONFIG_MODE_INFO** mode)
{
    *mode = nullptr;
    if (index == DISPLAYCONFIG_PATH_MODE_IDX_INVALID)
    {
        return true;
    }
    if (index >= numModes || modes[index].infoType != type || modes[index].id != id ||
        ValueOf(modes[index].adapterId) != ValueOf(adapter))
    {
        return false;
    }
    *mode = &modes[index];
    return true;
}

bool Overlap(const DisplaySource& a, const DisplaySource& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool SamePlace(const DisplaySource& a, const DisplaySource& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The values SetDisplayConfig takes for a path made active: a rotation and a scaling it knows, and
// a refresh rate of 0/0 exactly when the scan-line ordering is left unspecified.
bool TargetValuesValid(const DISPLAYCONFIG_PATH_TARGET_INFO& t)
{
    const bool rotation =
        t.rotation >= DISPLAYCONFIG_ROTATION_IDENTITY && t.rotation <= DISPLAYCONFIG_ROTATION_ROTATE270;
    const bool scaling =
        (t.scaling >= DISPLAYCONFIG_SCALING_IDENTITY && t.scaling <= DISPLAYCONFIG_SCALING_CUSTOM) ||
        t.scaling == DISPLAYCONFIG_SCALING_PREFERRED;
    const bool noRate = t.refreshRate.Numerator == 0 && t.refreshRate.Denominator == 0;
    const bool rate = noRate || t.refreshRate.Denominator != 0;
    const bool ordering = t.scanLineOrdering <= DISPLAYCONFIG_SCANLINE_ORDERING_INTERLACED_LOWERFIELDFIRST &&
                          noRate == (t.scanLineOrdering == DISPLAYCONFIG_SCANLINE_ORDERING_UNSPECIFIED);
    return rotation && scaling && rate && ordering;
}

// The sources the supplied paths ask for, primary first, or the status Windows refuses them with.
LONG Arrange(const Notebook& nb, UINT32 numPaths, const DISPLAYCONFIG_PATH_INFO* paths, UINT32 numModes,
             const DISPLAYCONFIG_MODE_INFO* modes, bool allowChanges, std::vector<DisplaySource>* arranged,
             std::string* notes)
{
    struct Placed
    {
        DisplaySource source;
        UINT32 modeIndex;
        bool sized;
    };
    std::vector<Placed> placed;
    size_t shown = 0;
    for (UINT32 i = 0; i < numPaths; ++i)
    {
        const DISPLAYCONFIG_PATH_INFO& path = paths[i];
        if ((path.flags & DISPLAYCONFIG_PATH_ACTIVE) == 0)
        {
            continue; // paths not made active are off
        }
        const DISPLAYCONFIG_PATH_SOURCE_INFO& s = path.sourceInfo;
        const DISPLAYCONFIG_PATH_TARGET_INFO& t = path.targetInfo;
        *notes += Format(" %u>0x%x", s.id, t.id);
        const Display* d = DisplayOf(nb, t.adapterId, t.id);
        const DISPLAYCONFIG_MODE_INFO* sourceMode = nullptr;
        const DISPLAYCONFIG_MODE_INFO* targetMode = nullptr;
        if (d == nullptr || (path.flags & ~DISPLAYCONFIG_PATH_VALID_FLAGS) != 0 || !TargetValuesValid(t) ||
            ValueOf(s.adapterId) != ValueOf(t.adapterId) || s.id >= SourceCount(nb, d->dcAdapter) ||
            !ModeOf(s.modeInfoIdx, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE, s.id, s.adapterId, numModes, modes,
                    &sourceMode) ||
            !ModeOf(t.modeInfoIdx, DISPLAYCONFIG_MODE_INFO_TYPE_TARGET, t.id, t.adapterId, numModes, modes,
                    &targetMode))
        {
            return ERROR_INVALID_PARAMETER;
        }
        if (sourceMode != nullptr)
        {
            const DISPLAYCONFIG_SOURCE_MODE& m = sourceMode->sourceMode;
            *notes += Format("@%ld,%ld+%ux%u", m.position.x, m.position.y, m.width, m.height);
        }
        if (!Available(*d))
        {
            return ERROR_BAD_CONFIGURATION;
        }
        for (const Placed& p : placed)
        {
            for (const std::string& name : p.source.displays)
            {
                if (name == d->name)
                {
                    return ERROR_INVALID_PARAMETER; // one target on two paths
                }
            }
        }
        Placed* group = nullptr;
        for (Placed& p : placed)
        {
            if (p.source.adapter == ValueOf(s.adapterId) && p.source.id == static_cast<int>(s.id))
            {
                group = &p;
            }
        }
        if (group != nullptr && group->modeIndex != s.modeInfoIdx)
        {
            return ERROR_INVALID_PARAMETER; // two modes for one source
        }
        if (group == nullptr)
        {
            DisplaySource source;
            source.adapter = ValueOf(s.adapterId);
            source.id = static_cast<int>(s.id);
            if (sourceMode != nullptr)
            {
                const DISPLAYCONFIG_SOURCE_MODE& m = sourceMode->sourceMode;
                source.x = m.position.x;
                source.y = m.position.y;
                source.width = static_cast<int>(m.width);
                source.height = static_cast<int>(m.height);
            }
            placed.push_back({source, s.modeInfoIdx, sourceMode != nullptr});
            group = &placed.back();
        }
        group->source.displays.push_back(d->name);
        ++shown;
    }
    if (shown == 0)
    {
        return ERROR_INVALID_PARAMETER;
    }
    if (shown > static_cast<size_t>(std::max(nb.MaxShown(), 0)))
    {
        return ERROR_BAD_CONFIGURATION;
    }
    // Without a mode a source takes its display's preferred one, at the origin when that is free,
    // else to the right of the rest; only when changes are allowed.
    for (Placed& p : placed)
    {
        if (p.sized)
        {
            continue;
        }
        if (!allowChanges)
        {
            return ERROR_BAD_CONFIGURATION;
        }
        const Display* d = nb.Find(p.source.displays[0]);
        p.source.width = d->dcWidth;
        p.source.height = d->dcHeight;
        bool originTaken = false;
        LONG right = 0;
        for (const Placed& other : placed)
        {
            if (&other != &p && other.sized)
            {
                originTaken = originTaken || (other.source.x == 0 && other.source.y == 0);
                right = std::max<LONG>(right, other.source.x + other.source.width);
            }
        }
        p.source.x = originTaken ? right : 0;
        p.source.y = 0;
        p.sized = true;
    }
    // The desktop: sizes, the primary at the origin, sources without gaps or overlaps. Sources of two
    // adapters at one place with one size show one picture (a clone over two adapters) where the
    // notebook's graphics can do that; on one adapter a clone is one source.
    std::vector<DisplaySource> sources;
    for (const Placed& p : placed)
    {
        if (p.source.width <= 0 || p.source.height <= 0)
        {
            return ERROR_INVALID_PARAMETER;
        }
        const bool primary = p.source.x == 0 && p.source.y == 0;
        const auto after =
            std::find_if(sources.begin(), sources.end(),
                         [](const DisplaySource& other) { return other.x != 0 || other.y != 0; });
        sources.insert(primary ? after : sources.end(), p.source);
    }
    if (sources[0].x != 0 || sources[0].y != 0)
    {
        return ERROR_BAD_CONFIGURATION;
    }
    std::vector<const DisplaySource*> pictures;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const DisplaySource* twin = nullptr;
        for (const DisplaySource* other : pictures)
        {
            if (SamePlace(*other, sources[i]))
            {
                twin = other;
            }
            else if (Overlap(*other, sources[i]))
            {
                return ERROR_BAD_CONFIGURATION;
            }
        }
        if (twin != nullptr && (twin->adapter == sources[i].adapter || !nb.CrossAdapterClone()))
        {
            return ERROR_BAD_CONFIGURATION;
        }
        if (twin == nullptr)
        {
            pictures.push_back(&sources[i]);
        }
    }
    // Every picture reached from the primary through pictures that touch.
    std::vector<const DisplaySource*> reached = {pictures[0]};
    for (size_t i = 0; i < reached.size(); ++i)
    {
        for (const DisplaySource* other : pictures)
        {
            if (std::find(reached.begin(), reached.end(), other) == reached.end() &&
                SourcesTouch(*reached[i], *other))
            {
                reached.push_back(other);
            }
        }
    }
    if (reached.size() != pictures.size())
    {
        return ERROR_BAD_CONFIGURATION;
    }
    *arranged = std::move(sources);
    return ERROR_SUCCESS;
}

LONG WINAPI Set(UINT32 numPaths, DISPLAYCONFIG_PATH_INFO* paths, UINT32 numModes,
                DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags)
{
    Call call("SetDisplayConfig");
    call.Note(Format("flags=0x%x paths=%u modes=%u", flags, numPaths, numModes));
    const bool validate = (flags & SDC_VALIDATE) != 0;
    const bool apply = (flags & SDC_APPLY) != 0;
    LONG status = ERROR_SUCCESS;
    if (!call.Loaded())
    {
        return call.Finish(ERROR_GEN_FAILURE);
    }
    if (call.Fault(&status, validate ? "validate" : "apply"))
    {
        return call.Finish(status);
    }
    if ((flags & ~kKnownSetFlags) != 0 || validate == apply ||
        (validate && (flags & SDC_SAVE_TO_DATABASE) != 0))
    {
        return call.Finish(ERROR_INVALID_PARAMETER);
    }
    if ((flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) == 0)
    {
        return call.Finish(ERROR_NOT_SUPPORTED); // the notebook keeps no database of topologies
    }
    if (numPaths == 0 || paths == nullptr || (numModes != 0 && modes == nullptr))
    {
        return call.Finish(ERROR_INVALID_PARAMETER);
    }
    std::vector<DisplaySource> sources;
    std::string notes;
    status = Arrange(call.Nb(), numPaths, paths, numModes, modes, (flags & SDC_ALLOW_CHANGES) != 0, &sources,
                     &notes);
    call.Note(notes.empty() ? "none" : notes.substr(1));
    if (status != ERROR_SUCCESS || validate)
    {
        return call.Finish(status);
    }
    call.Nb().SetSources(std::move(sources));
    if (!call.Save())
    {
        return call.Finish(ERROR_GEN_FAILURE);
    }
    call.Nb().BroadcastDisplayChange();
    return call.Finish(ERROR_SUCCESS);
}
} // namespace

DisplayConfigApi DisplayConfigStandIn()
{
    return {GetBufferSizes, Query, Set, GetDeviceInfo};
}

ScopedDisplayConfigStandIn::ScopedDisplayConfigStandIn() : m_Saved(g_DisplayConfigApi)
{
    g_DisplayConfigApi = DisplayConfigStandIn();
}

ScopedDisplayConfigStandIn::~ScopedDisplayConfigStandIn()
{
    g_DisplayConfigApi = m_Saved;
}
