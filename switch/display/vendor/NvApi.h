// Our own declarations of the part of NVIDIA's driver interface (NVAPI) that Switch uses.
// NVAPI is reached through one export of "nvapi64.dll", nvapi_QueryInterface, which hands out
// every other function by a 32-bit interface id. The structures and codes are shared by the
// back-end and the stand-in; the stand-in spells the interface ids itself.
#pragma once

#include <windows.h>

#include <cstddef>

// 0 is success; every other value is a failure and is logged as a signed decimal.
using NvAPI_Status = INT32;
constexpr NvAPI_Status NVAPI_OK = 0;
constexpr NvAPI_Status NVAPI_ERROR = -1;
constexpr NvAPI_Status NVAPI_LIBRARY_NOT_FOUND = -2;
constexpr NvAPI_Status NVAPI_NO_IMPLEMENTATION = -3;
constexpr NvAPI_Status NVAPI_API_NOT_INITIALIZED = -4;
constexpr NvAPI_Status NVAPI_INVALID_ARGUMENT = -5;
constexpr NvAPI_Status NVAPI_END_ENUMERATION = -7;
constexpr NvAPI_Status NVAPI_INVALID_HANDLE = -8;
constexpr NvAPI_Status NVAPI_INCOMPATIBLE_STRUCT_VERSION = -9;

// Opaque handles: only the driver knows what they point at.
struct NvPhysicalGpu;
struct NvDisplay;
using NvPhysicalGpuHandle = NvPhysicalGpu*;
using NvDisplayHandle = NvDisplay*;

constexpr int NVAPI_MAX_PHYSICAL_GPUS = 64;

// Connector types of the connector information.
constexpr UINT32 NVAPI_CONNECTOR_VGA_15_PIN = 0x00;
constexpr UINT32 NVAPI_CONNECTOR_TV_SVIDEO = 0x11;
constexpr UINT32 NVAPI_CONNECTOR_LVDS_SPWG = 0x40;
constexpr UINT32 NVAPI_CONNECTOR_HDMI_A = 0x61;

// Target view modes.
using NvTargetViewMode = INT32;
constexpr NvTargetViewMode NV_VIEW_MODE_STANDARD = 0;
constexpr NvTargetViewMode NV_VIEW_MODE_CLONE = 1;
constexpr NvTargetViewMode NV_VIEW_MODE_DUALVIEW = 4;

// Flags of a view target.
constexpr UINT32 NV_VIEW_TARGET_PRIMARY = 0x1;
constexpr UINT32 NV_VIEW_TARGET_GDI_PRIMARY = 0x4;

// Every structure starts with a version word: its size in the low 16 bits, its version above.
constexpr UINT32 NvStructVersion(std::size_t size, UINT32 version)
{
    return static_cast<UINT32>(size) | (version << 16);
}

constexpr int NVAPI_MAX_CONNECTORS = 4;

struct NV_CONNECTOR_ENTRY
{
    UINT32 type;
    UINT32 locationIndex;
};

struct NV_GPU_CONNECTOR_INFO_V1
{
    UINT32 version;
    UINT32 platform;
    UINT32 connectorCount;
    NV_CONNECTOR_ENTRY connector[NVAPI_MAX_CONNECTORS];
};
static_assert(sizeof(NV_GPU_CONNECTOR_INFO_V1) == 44, "connector information v1 is 44 bytes");
static_assert(offsetof(NV_GPU_CONNECTOR_INFO_V1, connectorCount) == 8, "connector count at byte 8");
static_assert(offsetof(NV_GPU_CONNECTOR_INFO_V1, connector) == 12, "connectors from byte 12");
constexpr UINT32 NV_GPU_CONNECTOR_INFO_VER1 = NvStructVersion(sizeof(NV_GPU_CONNECTOR_INFO_V1), 1);
static_assert(NV_GPU_CONNECTOR_INFO_VER1 == 0x1002C, "connector information version word");

constexpr int NVAPI_MAX_VIEW_TARGETS = 2;

struct NV_VIEW_TARGET
{
    UINT32 deviceMask; // one output bit
    UINT32 sourceId;
    UINT32 flags; // NV_VIEW_TARGET_PRIMARY, NV_VIEW_TARGET_GDI_PRIMARY
};

struct NV_VIEW_TARGET_INFO
{
    UINT32 version;
    UINT32 count;
    NV_VIEW_TARGET target[NVAPI_MAX_VIEW_TARGETS];
};
static_assert(sizeof(NV_VIEW_TARGET) == 12, "a view target is 12 bytes");
static_assert(sizeof(NV_VIEW_TARGET_INFO) == 32, "view target information v2 is 32 bytes");
static_assert(offsetof(NV_VIEW_TARGET_INFO, target) == 8, "targets from byte 8");
constexpr UINT32 NV_VIEW_TARGET_INFO_VER2 = NvStructVersion(sizeof(NV_VIEW_TARGET_INFO), 2);
static_assert(NV_VIEW_TARGET_INFO_VER2 == 0x20020, "view target information version word");

// The library, its one export and the interface ids it answers.
constexpr wchar_t kNvApiLibrary[] = L"nvapi64.dll";
constexpr char kNvApiQueryInterfaceExport[] = "nvapi_QueryInterface";

constexpr UINT32 NVAPI_ID_INITIALIZE = 0x0150E828;
constexpr UINT32 NVAPI_ID_ENUM_PHYSICAL_GPUS = 0xE5AC921F;
constexpr UINT32 NVAPI_ID_ENUM_NVIDIA_DISPLAY_HANDLE = 0x9ABDD40D;
constexpr UINT32 NVAPI_ID_GPU_GET_CONNECTED_OUTPUTS = 0x1730BFC9;
constexpr UINT32 NVAPI_ID_GPU_GET_CONNECTOR_INFO = 0x4ECA2C10;
constexpr UINT32 NVAPI_ID_GET_VIEW = 0xD6B99D89;
constexpr UINT32 NVAPI_ID_SET_VIEW = 0x0957D7B6;

using NvApiQueryInterfaceFn = void*(__cdecl*)(UINT32 id);
using NvApiInitializeFn = NvAPI_Status(__cdecl*)();
using NvApiEnumPhysicalGpusFn = NvAPI_Status(__cdecl*)(NvPhysicalGpuHandle handles[NVAPI_MAX_PHYSICAL_GPUS],
                                                       UINT32* count);
using NvApiEnumNvidiaDisplayHandleFn = NvAPI_Status(__cdecl*)(UINT32 index, NvDisplayHandle* handle);
using NvApiGpuGetConnectedOutputsFn = NvAPI_Status(__cdecl*)(NvPhysicalGpuHandle gpu, UINT32* outputMask);
using NvApiGpuGetConnectorInfoFn = NvAPI_Status(__cdecl*)(NvPhysicalGpuHandle gpu, UINT32 outputId,
                                                          NV_GPU_CONNECTOR_INFO_V1* info);
using NvApiGetViewFn = NvAPI_Status(__cdecl*)(NvDisplayHandle display, NV_VIEW_TARGET_INFO* targets,
                                              UINT32* targetCount, NvTargetViewMode* viewMode);
using NvApiSetViewFn = NvAPI_Status(__cdecl*)(NvDisplayHandle display, NV_VIEW_TARGET_INFO* targets,
                                              NvTargetViewMode viewMode);
