/*
 * Controls the displays through NVIDIA's NVAPI, whose functions are looked up by number at run
 * time and kept in one process-wide table. Init prepares that table and fetches the GPU and
 * display handles the other methods use. ReadConnectedDisplays gives each recognised output a slot
 * and records its mask in DeviceMaskArray. ReadActiveDisplays and ApplyPattern translate between
 * slots and masks through that array, so outside test mode the connected displays must be read
 * before either of them. In test mode the reads come from the settings and the driver is not
 * called.
 */
#include "switch/display/DispCtrlNvidia.h"

#include "switch/common/DebugLog.h"
#include "switch/common/UniqueHandle.h"
#include "switch/display/Retry.h"
#include "switch/display/VendorLibrary.h"

namespace
{
// Attempts for the preparatory step of a dual view in ApplyPattern; the other calls leave the
// number to CallWithRetry.
constexpr int kPrimaryAloneAttempts = 2;

struct ConnectorKind
{
    UINT32 connector;
    DisplayType type;
};
// An output whose connectors are all missing from this table gets no slot, so it can be neither
// shown nor switched to.
constexpr ConnectorKind kConnectorKinds[] = {
    {NVAPI_CONNECTOR_VGA_15_PIN, DISP_DSUB},
    {NVAPI_CONNECTOR_TV_SVIDEO, DISP_TV},
    {NVAPI_CONNECTOR_LVDS_SPWG, DISP_LCD},
    {NVAPI_CONNECTOR_HDMI_A, DISP_HDMI},
};

struct ViewModeOfConfig
{
    PatternConfig config;
    NvTargetViewMode mode;
};
// Searched in both directions, so each config and each mode may stand here only once.
constexpr ViewModeOfConfig kViewModes[] = {
    {CONFIG_EXTEND, NV_VIEW_MODE_DUALVIEW},
    {CONFIG_CLONE, NV_VIEW_MODE_CLONE},
    {CONFIG_SINGLE, NV_VIEW_MODE_STANDARD},
};

// The driver's functions. The library stays loaded for the life of the process: the handles it
// gave out point into it. Before NvAPI_Initialize has succeeded only its own entry is asked for, as
// a driver may hand out the others only once it is initialised; an entry that came back null is
// asked for again after the next successful initialisation.
struct NvApiEntries
{
    NvApiQueryInterfaceFn query;
    NvApiInitializeFn initialize;
    NvApiEnumPhysicalGpusFn enumPhysicalGpus;
    NvApiEnumNvidiaDisplayHandleFn enumNvidiaDisplayHandle;
    NvApiGpuGetConnectedOutputsFn gpuGetConnectedOutputs;
    NvApiGpuGetConnectorInfoFn gpuGetConnectorInfo;
    NvApiGetViewFn getView;
    NvApiSetViewFn setView;
};
// Shared by every controller in the process and still filled after one is destroyed, so a later
// controller finds the library loaded.
NvApiEntries g_NvApi = {};

// Does nothing for an entry already set, so it can be repeated after every initialisation.
// g_NvApi.query must be set, which LoadNvApi ensures.
template <typename Fn> void BindEntry(Fn& entry, UINT32 id)
{
    if (entry == nullptr)
    {
        entry = reinterpret_cast<Fn>(g_NvApi.query(id));
    }
}

// The library and its one export; looked for again on every call until both are found.
bool LoadNvApi()
{
    if (g_NvApi.query != nullptr)
    {
        return true;
    }
    UniqueModule library = LoadVendorLibrary(kNvApiLibrary);
    if (!library)
    {
        return false;
    }
    g_NvApi.query =
        reinterpret_cast<NvApiQueryInterfaceFn>(::GetProcAddress(library.get(), kNvApiQueryInterfaceExport));
    // Returning here unloads the library through its owner, and with query still null the next
    // call starts from the beginning.
    if (g_NvApi.query == nullptr)
    {
        return false;
    }
    // Gives up ownership so that the library stays loaded. Otherwise it would be freed at the
    // return and query would point into unloaded code.
    library.release();
    return true;
}

// An entry the driver refuses stays null without an error here; the failure shows only when its
// wrapper below is called.
void BindInitializedEntries()
{
    BindEntry(g_NvApi.enumPhysicalGpus, NVAPI_ID_ENUM_PHYSICAL_GPUS);
    BindEntry(g_NvApi.enumNvidiaDisplayHandle, NVAPI_ID_ENUM_NVIDIA_DISPLAY_HANDLE);
    BindEntry(g_NvApi.gpuGetConnectedOutputs, NVAPI_ID_GPU_GET_CONNECTED_OUTPUTS);
    BindEntry(g_NvApi.gpuGetConnectorInfo, NVAPI_ID_GPU_GET_CONNECTOR_INFO);
    BindEntry(g_NvApi.getView, NVAPI_ID_GET_VIEW);
    BindEntry(g_NvApi.setView, NVAPI_ID_SET_VIEW);
}

// The entry points as the driver's own interface library names them; a function the driver does
// not hand out fails as unimplemented.
NvAPI_Status NvAPI_Initialize()
{
    if (!LoadNvApi())
    {
        return NVAPI_LIBRARY_NOT_FOUND;
    }
    BindEntry(g_NvApi.initialize, NVAPI_ID_INITIALIZE);
    if (g_NvApi.initialize == nullptr)
    {
        return NVAPI_NO_IMPLEMENTATION;
    }
    // Called each time, even if an earlier call succeeded; only the loading and the binding are
    // skipped when already done.
    const NvAPI_Status status = g_NvApi.initialize();
    if (status == NVAPI_OK)
    {
        BindInitializedEntries();
    }
    return status;
}

// This wrapper and those after it turn a missing entry into a status, so callers handle it like
// any other driver error and never call through null.
NvAPI_Status NvAPI_EnumPhysicalGPUs(NvPhysicalGpuHandle handles[NVAPI_MAX_PHYSICAL_GPUS], UINT32* count)
{
    return g_NvApi.enumPhysicalGpus ? g_NvApi.enumPhysicalGpus(handles, count) : NVAPI_NO_IMPLEMENTATION;
}

NvAPI_Status NvAPI_EnumNvidiaDisplayHandle(UINT32 index, NvDisplayHandle* handle)
{
    return g_NvApi.enumNvidiaDisplayHandle ? g_NvApi.enumNvidiaDisplayHandle(index, handle)
                                           : NVAPI_NO_IMPLEMENTATION;
}

NvAPI_Status NvAPI_GPU_GetConnectedOutputs(NvPhysicalGpuHandle gpu, UINT32* outputMask)
{
    return g_NvApi.gpuGetConnectedOutputs ? g_NvApi.gpuGetConnectedOutputs(gpu, outputMask)
                                          : NVAPI_NO_IMPLEMENTATION;
}

NvAPI_Status NvAPI_GPU_GetConnectorInfo(NvPhysicalGpuHandle gpu, UINT32 outputId,
                                        NV_GPU_CONNECTOR_INFO_V1* info)
{
    return g_NvApi.gpuGetConnectorInfo ? g_NvApi.gpuGetConnectorInfo(gpu, outputId, info)
                                       : NVAPI_NO_IMPLEMENTATION;
}

NvAPI_Status NvAPI_GetView(NvDisplayHandle display, NV_VIEW_TARGET_INFO* targets, UINT32* targetCount,
                           NvTargetViewMode* viewMode)
{
    return g_NvApi.getView ? g_NvApi.getView(display, targets, targetCount, viewMode)
                           : NVAPI_NO_IMPLEMENTATION;
}

NvAPI_Status NvAPI_SetView(NvDisplayHandle display, NV_VIEW_TARGET_INFO* targets, NvTargetViewMode viewMode)
{
    return g_NvApi.setView ? g_NvApi.setView(display, targets, viewMode) : NVAPI_NO_IMPLEMENTATION;
}

} // namespace

CDisplayCtrlNvidia::CDisplayCtrlNvidia() = default;

// A config without a row falls back to the standard view, which ApplyPattern treats as one
// display.
NvTargetViewMode CDisplayCtrlNvidia::ToViewMode(PatternConfig config)
{
    for (const auto& entry : kViewModes)
    {
        if (entry.config == config)
        {
            return entry.mode;
        }
    }
    return NV_VIEW_MODE_STANDARD;
}

PatternConfig CDisplayCtrlNvidia::FromViewMode(NvTargetViewMode mode)
{
    for (const auto& entry : kViewModes)
    {
        if (entry.mode == mode)
        {
            return entry.config;
        }
    }
    return 0;
}

// An index outside the slots gives mask 0, which means no output.
UINT32 CDisplayCtrlNvidia::MaskOfSlot(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? DeviceMaskArray[slot] : 0;
}

// Looks for the same mask, not for a shared bit. With masks 0x1, 0x4, 0 and 0, the mask 0x4 gives
// slot 1, while 0x5 gives -1. Zero is excluded because unfilled slots hold it: without that test a
// target with no output would be taken for slot 2.
int CDisplayCtrlNvidia::SlotOfMask(UINT32 mask) const
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (DeviceMaskArray[slot] != 0 && DeviceMaskArray[slot] == mask)
        {
            return slot;
        }
    }
    return -1;
}

// The order matters: initialising binds the functions that the two enumerations call. The first
// step that still fails after its retries ends the preparation with 0.
int CDisplayCtrlNvidia::PrepareNvApi()
{
    if (CallWithRetry([] { return NvAPI_Initialize(); },
                      [this](NvAPI_Status s) { m_Log->Write(L"NvAPI_Initialize error:%d", s); }) != NVAPI_OK)
    {
        return 0;
    }
    UINT32 gpuCount = 0;
    if (CallWithRetry([this, &gpuCount] { return NvAPI_EnumPhysicalGPUs(m_GpuHandles, &gpuCount); },
                      [this](NvAPI_Status s) { m_Log->Write(L"EnumPhysicalGPUs error:%d", s); }) != NVAPI_OK)
    {
        return 0;
    }
    // Index 0 asks for the first NVIDIA display; its handle is the one that GetView and SetView
    // work on.
    if (CallWithRetry([this] { return NvAPI_EnumNvidiaDisplayHandle(0, &m_DisplayHandle); },
                      [this](NvAPI_Status s)
                      { m_Log->Write(L"EnumNvidiaDisplayHandle error:%d", s); }) != NVAPI_OK)
    {
        return 0;
    }
    return 1;
}

int CDisplayCtrlNvidia::Init()
{
    if (!g_TestMode && !PrepareNvApi())
    {
        return 0;
    }
    return CDisplayCtrl::Init();
}

int CDisplayCtrlNvidia::ReadConnectedDisplays()
{
    if (g_TestMode)
    {
        LoadConnectedFromSettings();
        return 0;
    }
    UINT32 outputs = 0;
    // Only the first GPU is asked, so outputs of a second one get no slots.
    if (CallWithRetry([this, &outputs] { return NvAPI_GPU_GetConnectedOutputs(m_GpuHandles[0], &outputs); },
                      [this](NvAPI_Status s)
                      { m_Log->Write(L"GPU_GetConnectedOutputs error:%d", s); }) != NVAPI_OK)
    {
        return 1;
    }
    m_Log->Write(L"Connected Outputs:0x%0x", outputs);

    int filled = 0;
    // Slots are filled without gaps, so a slot number is not a bit number. For outputs 0x12 with
    // both connectors known, bit 1 becomes slot 0 with mask 0x2 and bit 4 becomes slot 1 with mask
    // 0x10. The loop ends at bit 31 or when all slots are taken.
    for (int bitIndex = 0; bitIndex < 32 && filled < kSlotCount; ++bitIndex)
    {
        const UINT32 bit = 1u << bitIndex;
        if ((outputs & bit) == 0)
        {
            continue;
        }
        const DisplayType type = GetConnectorDisplayType(bit);
        // An output that cannot be identified is skipped before filled moves on, so it leaves no
        // hole.
        if (type == DISP_NONE)
        {
            continue;
        }
        m_ConnectedDispArray[filled] = type;
        // Written under the same index as the type above; the translation between slots and masks
        // depends on the two arrays staying in step.
        DeviceMaskArray[filled] = bit;
        m_Log->Write(L"Device:0x%0x = %d", bit, type);
        ++filled;
    }
    for (int slot = 0; slot < filled; ++slot)
    {
        m_Log->Write(L"DeviceMaskArray[%d]:0x%0x", slot, DeviceMaskArray[slot]);
    }
    return 0;
}

// Takes the output as a one-bit mask, not as a bit number. An output may list several connectors,
// and the first one found in kConnectorKinds decides the type. A failed query is logged and gives
// DISP_NONE, which the caller treats like an unknown connector.
DisplayType CDisplayCtrlNvidia::GetConnectorDisplayType(UINT32 outputBit)
{
    NV_GPU_CONNECTOR_INFO_V1 info = {};
    // NVAPI tells the structure's layout by its version field, so it has to be set before the
    // call.
    info.version = NV_GPU_CONNECTOR_INFO_VER1;
    if (CallWithRetry([this, outputBit, &info]
                      { return NvAPI_GPU_GetConnectorInfo(m_GpuHandles[0], outputBit, &info); },
                      [this, outputBit](NvAPI_Status s)
                      { m_Log->Write(L"GPU_GetConnectorInfo error:%d 0x%0x", s, outputBit); }) != NVAPI_OK)
    {
        return DISP_NONE;
    }
    // The driver's count is not trusted beyond the entries the structure holds.
    const UINT32 count =
        info.connectorCount < NVAPI_MAX_CONNECTORS ? info.connectorCount : NVAPI_MAX_CONNECTORS;
    for (UINT32 i = 0; i < count; ++i)
    {
        for (const auto& kind : kConnectorKinds)
        {
            if (kind.connector == info.connector[i].type)
            {
                return kind.type;
            }
        }
    }
    return DISP_NONE;
}

int CDisplayCtrlNvidia::ReadActiveDisplays()
{
    if (g_TestMode)
    {
        LoadActiveFromSettings();
        return 0;
    }
    // Tells the driver how many targets the structure has room for.
    UINT32 targetCount = NVAPI_MAX_VIEW_TARGETS;
    NvTargetViewMode mode = NV_VIEW_MODE_STANDARD;
    NV_VIEW_TARGET_INFO info = {};
    info.version = NV_VIEW_TARGET_INFO_VER2;
    if (CallWithRetry([this, &info, &targetCount, &mode]
                      { return NvAPI_GetView(m_DisplayHandle, &info, &targetCount, &mode); },
                      [this](NvAPI_Status s) { m_Log->Write(L"GetView error:%d", s); }) != NVAPI_OK)
    {
        return 1;
    }
    m_Log->Write(L"TargetViewMode:%d 0x%0x 0x%0x", mode, info.target[0].deviceMask,
                 info.target[1].deviceMask);

    m_ActiveDispConfig = FromViewMode(mode);
    // A target that is none of our displays (an output without a slot, or no output) is absent,
    // not silently slot 0.
    m_ActiveDispArray[0] = SlotOfMask(info.target[0].deviceMask);
    // In a single view the second entry is left as it was. A mode missing from kViewModes gives
    // config 0, and its second target is read like that of a pair.
    if (m_ActiveDispConfig != CONFIG_SINGLE)
    {
        m_ActiveDispArray[1] = SlotOfMask(info.target[1].deviceMask);
    }
    m_Log->Write(L"ActiveConfig:%d", m_ActiveDispConfig);
    m_Log->Write(L"ActiveDisplay:%d %d", m_ActiveDispArray[0], m_ActiveDispArray[1]);
    return 0;
}

int CDisplayCtrlNvidia::ApplyPattern(int k)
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
    const NvTargetViewMode mode = ToViewMode(pattern.config);

    NV_VIEW_TARGET_INFO view = {};
    view.version = NV_VIEW_TARGET_INFO_VER2;
    view.count = 1;
    view.target[0].deviceMask = MaskOfSlot(pattern.display0);
    view.target[0].flags = NV_VIEW_TARGET_PRIMARY | NV_VIEW_TARGET_GDI_PRIMARY;
    // The first target keeps source 0 from the initialiser, so the two targets have different
    // sources. This has no bearing on a single view, where count stays 1.
    view.target[1].sourceId = 1;
    // Only two-display modes name the second target. For a single pattern its mask stays 0, so the
    // pattern's second slot is not used.
    if (mode != NV_VIEW_MODE_STANDARD)
    {
        view.target[1].deviceMask = MaskOfSlot(pattern.display1);
        view.count = 2;
    }

    const auto logSetViewError = [this](NvAPI_Status s) { m_Log->Write(L"SetView error:%d", s); };
    if (mode == NV_VIEW_MODE_DUALVIEW)
    {
        // A dual view is set up from the primary display standing alone.
        NV_VIEW_TARGET_INFO primaryAlone = view;
        // Changes a copy, so view keeps both targets for the final call. With masks 0x1 and 0x4,
        // the driver first gets a standard view of 0x1 alone and then the dual view of 0x1 and
        // 0x4. If the first step fails, the second is not tried.
        primaryAlone.count = 1;
        primaryAlone.target[1].deviceMask = 0;
        if (CallWithRetry([this, &primaryAlone]
                          { return NvAPI_SetView(m_DisplayHandle, &primaryAlone, NV_VIEW_MODE_STANDARD); },
                          logSetViewError, kPrimaryAloneAttempts) != NVAPI_OK)
        {
            return 1;
        }
    }

    m_Log->Write(L"Mode=%d Display=0x%0x 0x%0x", mode, view.target[0].deviceMask, view.target[1].deviceMask);
    // Clone and single views get here directly, so this is their only call to the driver; for a
    // dual view it is the second.
    if (CallWithRetry([this, &view, mode] { return NvAPI_SetView(m_DisplayHandle, &view, mode); },
                      logSetViewError) != NVAPI_OK)
    {
        return 1;
    }
    return 0;
}

// The driver is not asked: the answer is 0 for any display, in test mode or not.
int CDisplayCtrlNvidia::IsDdcUnsupported()
{
    return 0;
}
