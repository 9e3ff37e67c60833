// nvapi64.dll of the simulated notebook: hands out the seven NVAPI functions Switch uses by their
// interface ids (all but NvAPI_Initialize only once it has succeeded) and answers them from the notebook
// description, in NVIDIA's codes only (output bits, connector types, target view modes). Every call is
// journaled with its arguments and the bytes of the structure it received; a successful SetView changes the
// notebook and tells the top-level windows WM_DISPLAYCHANGE.
//
// Faults are named after the functions ("fail NvAPI_SetView 2 -1", "fail nvapi_QueryInterface 1 0");
// raw values can replace:
//   NvAPI_EnumPhysicalGPUs count, NvAPI_GPU_GetConnectedOutputs mask,
//   NvAPI_GPU_GetConnectorInfo count, NvAPI_GetView mode / target0 / target1 (device masks).
#include "standins/notebook/Notebook.h"
#include "switch/display/vendor/NvApi.h"

#include <string>
#include <utility>

// The handles the stand-in gives out point at these.
struct NvPhysicalGpu
{
    int index;
};
struct NvDisplay
{
    int index;
};

namespace
{
NvPhysicalGpu g_Gpu = {0};
NvDisplay g_Display = {0};
bool g_Initialized = false;

struct ViewModeName
{
    NvTargetViewMode mode;
    Arrangement arrangement;
    UINT32 targets;
};
// Views the notebook can show; NVIDIA's spans (2, 3) and multi-view (5) it cannot.
constexpr ViewModeName kViews[] = {
    {NV_VIEW_MODE_STANDARD, Arrangement::Single, 1},
    {NV_VIEW_MODE_CLONE, Arrangement::Clone, 2},
    {NV_VIEW_MODE_DUALVIEW, Arrangement::Extend, 2},
};

const ViewModeName* FindView(NvTargetViewMode mode)
{
    for (const auto& view : kViews)
    {
        if (view.mode == mode)
        {
            return &view;
        }
    }
    return nullptr;
}

const ViewModeName* FindView(Arrangement arrangement)
{
    for (const auto& view : kViews)
    {
        if (view.arrangement == arrangement)
        {
            return &view;
        }
    }
    return nullptr;
}

UINT32 BitOf(const Display& d)
{
    return static_cast<UINT32>(d.nvBit);
}

UINT32 ConnectedOutputs(const Notebook& nb)
{
    UINT32 mask = 0;
    for (const Display& d : nb.Displays())
    {
        if (d.connected)
        {
            mask |= BitOf(d);
        }
    }
    return mask;
}

const Display* DisplayOfBit(const Notebook& nb, UINT32 bit)
{
    for (const Display& d : nb.Displays())
    {
        if (bit != 0 && BitOf(d) == bit)
        {
            return &d;
        }
    }
    return nullptr;
}

UINT32 BitOfName(Notebook& nb, const std::string& name)
{
    const Display* d = name.empty() ? nullptr : nb.Find(name);
    return d ? BitOf(*d) : 0;
}

// One call: the notebook as it is now, the journal line being built and the result.
class Call
{
public:
    explicit Call(const char* function) : m_Function(function), m_Path(NotebookPath())
    {
        m_Loaded = m_Notebook.Load(m_Path);
        m_Line = function;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    Notebook& Nb() { return m_Notebook; }
    void Note(const std::string& text) { m_Line += " " + text; }
    void NoteBlock(const char* label, const void* block, size_t size)
    {
        Note(Format("%s=%s", label, HexBytes(block, size).c_str()));
    }

    // An injected failure for this call, if one is pending.
    bool TakeFault(NvAPI_Status* status) { return m_Notebook.TakeFault(m_Function, status); }
    bool TakeOverride(const char* field, LONGLONG* value)
    {
        return m_Notebook.TakeOverride(m_Function, field, value);
    }

    // The answer before any work, in the order NVAPI gives it: an injected fault, NVAPI not
    // initialised, a handle that is not ours, a missing argument. NVAPI_OK lets the call go on.
    NvAPI_Status Precheck(bool handleIsOurs, bool argumentsPresent)
    {
        NvAPI_Status status = NVAPI_OK;
        if (TakeFault(&status))
        {
            return status;
        }
        if (!g_Initialized)
        {
            return NVAPI_API_NOT_INITIALIZED;
        }
        if (!handleIsOurs)
        {
            return NVAPI_INVALID_HANDLE;
        }
        return argumentsPresent ? NVAPI_OK : NVAPI_INVALID_ARGUMENT;
    }

    NvAPI_Status Finish(NvAPI_Status status)
    {
        m_Line += Format(" -> %d", status);
        if (m_Loaded)
        {
            m_Notebook.SaveIfChanged(m_Path);
        }
        m_Notebook.Journal(m_Path, m_Line);
        return status;
    }

private:
    std::string m_Function;
    std::wstring m_Path;
    Notebook m_Notebook;
    bool m_Loaded = false;
    std::string m_Line;
};

const char* HandleName(const void* handle, const void* ours)
{
    return handle == nullptr ? "null" : handle == ours ? "ok" : "foreign";
}

NvAPI_Status __cdecl Initialize()
{
    Call call("NvAPI_Initialize");
    NvAPI_Status status = NVAPI_OK;
    if (call.TakeFault(&status))
    {
        return call.Finish(status);
    }
    g_Initialized = true;
    return call.Finish(NVAPI_OK);
}

NvAPI_Status __cdecl EnumPhysicalGPUs(NvPhysicalGpuHandle handles[NVAPI_MAX_PHYSICAL_GPUS], UINT32* count)
{
    Call call("NvAPI_EnumPhysicalGPUs");
    if (const NvAPI_Status refused = call.Precheck(true, handles != nullptr && count != nullptr))
    {
        return call.Finish(refused);
    }
    handles[0] = &g_Gpu;
    *count = 1;
    LONGLONG raw = 0;
    if (call.TakeOverride("count", &raw))
    {
        *count = static_cast<UINT32>(raw);
    }
    call.Note(Format("count=%u", *count));
    return call.Finish(NVAPI_OK);
}

NvAPI_Status __cdecl EnumNvidiaDisplayHandle(UINT32 index, NvDisplayHandle* handle)
{
    Call call("NvAPI_EnumNvidiaDisplayHandle");
    call.Note(Format("index=%u", index));
    if (const NvAPI_Status refused = call.Precheck(true, handle != nullptr))
    {
        return call.Finish(refused);
    }
    // One desktop source drives every output of the notebook.
    if (index != 0)
    {
        return call.Finish(NVAPI_END_ENUMERATION);
    }
    *handle = &g_Display;
    return call.Finish(NVAPI_OK);
}

NvAPI_Status __cdecl GpuGetConnectedOutputs(NvPhysicalGpuHandle gpu, UINT32* outputMask)
{
    Call call("NvAPI_GPU_GetConnectedOutputs");
    call.Note(Format("gpu=%s", HandleName(gpu, &g_Gpu)));
    if (const NvAPI_Status refused = call.Precheck(gpu == &g_Gpu, outputMask != nullptr))
    {
        return call.Finish(refused);
    }
    *outputMask = ConnectedOutputs(call.Nb());
    LONGLONG raw = 0;
    if (call.TakeOverride("mask", &raw))
    {
        *outputMask = static_cast<UINT32>(raw);
    }
    call.Note(Format("mask=0x%x", *outputMask));
    return call.Finish(NVAPI_OK);
}

NvAPI_Status __cdecl GpuGetConnectorInfo(NvPhysicalGpuHandle gpu, UINT32 outputId,
                                         NV_GPU_CONNECTOR_INFO_V1* info)
{
    Call call("NvAPI_GPU_GetConnectorInfo");
    call.Note(Format("gpu=%s output=0x%x", HandleName(gpu, &g_Gpu), outputId));
    if (info != nullptr)
    {
        call.NoteBlock("in", info, sizeof(*info));
    }
    if (const NvAPI_Status refused = call.Precheck(gpu == &g_Gpu, info != nullptr))
    {
        return call.Finish(refused);
    }
    if (info->version != NV_GPU_CONNECTOR_INFO_VER1)
    {
        return call.Finish(NVAPI_INCOMPATIBLE_STRUCT_VERSION);
    }
    const Display* d = DisplayOfBit(call.Nb(), outputId);
    if (d == nullptr)
    {
        return call.Finish(NVAPI_INVALID_ARGUMENT);
    }
    info->platform = 0;
    info->connectorCount = 0;
    for (int type : d->nvConnectors)
    {
        if (info->connectorCount == NVAPI_MAX_CONNECTORS)
        {
            break;
        }
        info->connector[info->connectorCount] = {static_cast<UINT32>(type), info->connectorCount};
        ++info->connectorCount;
    }
    LONGLONG raw = 0;
    if (call.TakeOverride("count", &raw))
    {
        info->connectorCount = static_cast<UINT32>(raw);
    }
    call.NoteBlock("out", info, sizeof(*info));
    return call.Finish(NVAPI_OK);
}

NvAPI_Status __cdecl GetView(NvDisplayHandle display, NV_VIEW_TARGET_INFO* targets, UINT32* targetCount,
                             NvTargetViewMode* viewMode)
{
    Call call("NvAPI_GetView");
    call.Note(Format("display=%s", HandleName(display, &g_Display)));
    if (targets != nullptr)
    {
        call.NoteBlock("in", targets, sizeof(*targets));
    }
    if (targetCount != nullptr)
    {
        call.Note(Format("count=%u", *targetCount));
    }
    if (const NvAPI_Status refused = call.Precheck(
            display == &g_Display, targets != nullptr && targetCount != nullptr && viewMode != nullptr))
    {
        return call.Finish(refused);
    }
    if (targets->version != NV_VIEW_TARGET_INFO_VER2)
    {
        return call.Finish(NVAPI_INCOMPATIBLE_STRUCT_VERSION);
    }

    Notebook& nb = call.Nb();
    const ViewModeName* view = FindView(nb.Active());
    const UINT32 active[NVAPI_MAX_VIEW_TARGETS] = {BitOfName(nb, nb.ActiveFirst()),
                                                   BitOfName(nb, nb.ActiveSecond())};
    const UINT32 count = view ? view->targets : 0;
    const UINT32 room = *targetCount < count ? *targetCount : count;
    for (UINT32 i = 0; i < NVAPI_MAX_VIEW_TARGETS; ++i)
    {
        targets->target[i] = {};
    }
    for (UINT32 i = 0; i < room && i < NVAPI_MAX_VIEW_TARGETS; ++i)
    {
        targets->target[i].deviceMask = active[i];
        // A dual view shows a second desktop source on its second target.
        targets->target[i].sourceId = view->arrangement == Arrangement::Extend ? i : 0;
    }
    if (room > 0)
    {
        targets->target[0].flags = NV_VIEW_TARGET_PRIMARY | NV_VIEW_TARGET_GDI_PRIMARY;
    }
    targets->count = count;
    *targetCount = count;
    *viewMode = view ? view->mode : NV_VIEW_MODE_STANDARD;

    LONGLONG raw = 0;
    if (call.TakeOverride("mode", &raw))
    {
        *viewMode = static_cast<NvTargetViewMode>(raw);
    }
    if (call.TakeOverride("target0", &raw))
    {
        targets->target[0].deviceMask = static_cast<UINT32>(raw);
    }
    if (call.TakeOverride("target1", &raw))
    {
        targets->target[1].deviceMask = static_cast<UINT32>(raw);
    }
    call.Note(Format("mode=%d", *viewMode));
    call.NoteBlock("out", targets, sizeof(*targets));
    return call.Finish(NVAPI_OK);
}

// The display a target names, when it is one connected output.
const Display* ConnectedTarget(const Notebook& nb, const NV_VIEW_TARGET& target)
{
    const Display* d = DisplayOfBit(nb, target.deviceMask);
    return d != nullptr && d->connected ? d : nullptr;
}

NvAPI_Status __cdecl SetView(NvDisplayHandle display, NV_VIEW_TARGET_INFO* targets, NvTargetViewMode viewMode)
{
    Call call("NvAPI_SetView");
    call.Note(Format("display=%s mode=%d", HandleName(display, &g_Display), viewMode));
    if (targets != nullptr)
    {
        call.NoteBlock("in", targets, sizeof(*targets));
    }
    if (const NvAPI_Status refused = call.Precheck(display == &g_Display, targets != nullptr))
    {
        return call.Finish(refused);
    }
    if (targets->version != NV_VIEW_TARGET_INFO_VER2)
    {
        return call.Finish(NVAPI_INCOMPATIBLE_STRUCT_VERSION);
    }
    const ViewModeName* view = FindView(viewMode);
    if (view == nullptr || targets->count != view->targets)
    {
        return call.Finish(NVAPI_INVALID_ARGUMENT);
    }

    Notebook& nb = call.Nb();
    const Display* first = ConnectedTarget(nb, targets->target[0]);
    const Display* second = view->targets > 1 ? ConnectedTarget(nb, targets->target[1]) : nullptr;
    if (first == nullptr || (view->targets > 1 && (second == nullptr || second == first)))
    {
        return call.Finish(NVAPI_INVALID_ARGUMENT);
    }
    // The primary of a dual view is the target flagged so; the first when neither is.
    if (view->arrangement == Arrangement::Extend &&
        (targets->target[0].flags & NV_VIEW_TARGET_PRIMARY) == 0 &&
        (targets->target[1].flags & NV_VIEW_TARGET_PRIMARY) != 0)
    {
        std::swap(first, second);
    }
    nb.SetActive(view->arrangement, first->name, second ? second->name : std::string());
    const NvAPI_Status result = call.Finish(NVAPI_OK);
    nb.BroadcastDisplayChange();
    return result;
}

// The interface ids this stand-in answers, written out here rather than taken from Switch's own
// declarations: a wrong digit there must fail against the stand-in as it would against a driver.
// Like a driver, it hands out only its initialisation before NvAPI_Initialize has succeeded.
struct Entry
{
    UINT32 id;
    void* function;
};

void* FindEntry(UINT32 id)
{
    const Entry initialize = {0x0150E828, reinterpret_cast<void*>(&Initialize)};
    const Entry initialized[] = {
        {0xE5AC921F, reinterpret_cast<void*>(&EnumPhysicalGPUs)},
        {0x9ABDD40D, reinterpret_cast<void*>(&EnumNvidiaDisplayHandle)},
        {0x1730BFC9, reinterpret_cast<void*>(&GpuGetConnectedOutputs)},
        {0x4ECA2C10, reinterpret_cast<void*>(&GpuGetConnectorInfo)},
        {0xD6B99D89, reinterpret_cast<void*>(&GetView)},
        {0x0957D7B6, reinterpret_cast<void*>(&SetView)},
    };
    if (id == initialize.id)
    {
        return initialize.function;
    }
    for (const Entry& entry : initialized)
    {
        if (entry.id == id)
        {
            return g_Initialized ? entry.function : nullptr;
        }
    }
    return nullptr;
}
} // namespace

// "fail nvapi_QueryInterface N S" makes the next N questions answer null, whatever they ask for.
extern "C" void* __cdecl nvapi_QueryInterface(UINT32 id)
{
    const std::wstring path = NotebookPath();
    Notebook nb;
    const bool loaded = nb.Load(path);
    NvAPI_Status ignored = NVAPI_OK;
    void* const function = nb.TakeFault("nvapi_QueryInterface", &ignored) ? nullptr : FindEntry(id);
    if (loaded)
    {
        nb.SaveIfChanged(path);
    }
    nb.Journal(path, Format("nvapi_QueryInterface 0x%08x -> %s", id, function ? "found" : "null"));
    return function;
}
