// Our own declarations of Intel's graphics extension object ("IgfxExt.CUIExternal"), shared by the
// Intel back-end and its stand-in (which spells the three ids itself). Only what the back-end calls is given
// a real signature; every other method keeps its vtable place as a placeholder without arguments.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>

constexpr wchar_t kIntelProgId[] = L"IgfxExt.CUIExternal";

// The interface asked for at creation.
constexpr GUID kIidCUIExternal = {
    0xF932C038, 0x6484, 0x45CA, {0x8F, 0xA1, 0x7C, 0x8C, 0x27, 0x9F, 0x7A, 0xEE}};
// Request ids passed with a data block.
constexpr GUID kGuidActiveDevices = {
    0x381ECED3, 0xEFF1, 0x4DF2, {0xB5, 0x60, 0x66, 0x48, 0xE3, 0x52, 0xB1, 0x8E}};
constexpr GUID kGuidDeviceData = {
    0x897843AE, 0x998A, 0x4EEC, {0xA2, 0x1E, 0xEA, 0x64, 0x2B, 0x44, 0x90, 0xEC}};

// Adapter device names the object enumerates.
constexpr wchar_t kIntelAdapter1[] = L"\\\\.\\Display1";
constexpr wchar_t kIntelAdapter2[] = L"\\\\.\\Display2";
constexpr DWORD kIntelDevicesPerAdapter = 4;

// Intel device-type codes.
constexpr DWORD INTEL_TYPE_NONE = 0;
constexpr DWORD INTEL_TYPE_DSUB = 1;
constexpr DWORD INTEL_TYPE_LCD = 2;
constexpr DWORD INTEL_TYPE_DIGITAL = 3; // HDMI and other external digital displays
constexpr DWORD INTEL_TYPE_TV = 4;

// Bits of a device's status word.
constexpr DWORD INTEL_STATUS_ATTACHED = 0x002;
constexpr DWORD INTEL_STATUS_ACTIVE = 0x010;
constexpr DWORD INTEL_STATUS_PRIMARY = 0x100;
constexpr DWORD INTEL_STATUS_SECONDARY = 0x200; // second display of an extended desktop

// Arrangement of the devices on one adapter.
constexpr DWORD INTEL_CONFIG_SINGLE = 1;
constexpr DWORD INTEL_CONFIG_CLONE = 3;

constexpr int kIntelAdapterNameChars = 40;

// One adapter's part of the active-devices request; the request is always two of them.
struct IntelAdapterConfig
{
    DWORD size; // 120
    WCHAR adapterName[kIntelAdapterNameChars];
    DWORD arrangement; // INTEL_CONFIG_SINGLE or INTEL_CONFIG_CLONE
    DWORD primaryUid;  // clone only, else 0
    DWORD uidCount;    // 1 or 2
    DWORD uids[2];
    BYTE reserved[16];
};
constexpr DWORD kIntelAdapterConfigSize = 120;
static_assert(sizeof(IntelAdapterConfig) == kIntelAdapterConfigSize, "one adapter record is 120 bytes");
static_assert(offsetof(IntelAdapterConfig, adapterName) == 4, "adapter name at 4");
static_assert(offsetof(IntelAdapterConfig, arrangement) == 84, "arrangement at 84");
static_assert(offsetof(IntelAdapterConfig, primaryUid) == 88, "primary uid at 88");
static_assert(offsetof(IntelAdapterConfig, uidCount) == 92, "uid count at 92");
static_assert(offsetof(IntelAdapterConfig, uids) == 96, "uids at 96");
static_assert(offsetof(IntelAdapterConfig, reserved) == 104, "zero tail at 104");

// The per-device data request; what the object writes back is not read.
struct IntelDeviceDataRequest
{
    DWORD uid;
    BYTE data[264];
};
constexpr DWORD kIntelDeviceDataRequestSize = 268;
static_assert(sizeof(IntelDeviceDataRequest) == kIntelDeviceDataRequestSize,
              "device data request is 268 bytes");

// Methods are numbered from 1 after IUnknown's three, so method n sits in vtable slot n + 2.
struct ICUIExternal : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Unused01() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused02() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused03() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused04() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused05() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused06() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused07() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused08() = 0;
    // Method 9: applies a request block (kGuidActiveDevices with IntelAdapterConfig records).
    virtual HRESULT STDMETHODCALLTYPE ChangeActiveDevices(const GUID* request, DWORD size, BYTE* data,
                                                          DWORD* error) = 0;
    // Method 10: device `index` (0-3) of an adapter.
    virtual HRESULT STDMETHODCALLTYPE EnumAttachableDevices(BSTR adapter, DWORD index, DWORD* uid,
                                                            DWORD* type, DWORD* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused11() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused12() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused13() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused14() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused15() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused16() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused17() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused18() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused19() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused20() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused21() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused22() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused23() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused24() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused25() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused26() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused27() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused28() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused29() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused30() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused31() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused32() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused33() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused34() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused35() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused36() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused37() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused38() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused39() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused40() = 0;
    // Method 41: a request block for one device (kGuidDeviceData with IntelDeviceDataRequest).
    virtual HRESULT STDMETHODCALLTYPE GetDeviceData(const GUID* request, DWORD size, BYTE* data,
                                                    DWORD* error) = 0;
};

// Raw vtable slots of the three methods (IUnknown's three come first).
constexpr int kSlotChangeActiveDevices = 11;
constexpr int kSlotEnumAttachableDevices = 12;
constexpr int kSlotGetDeviceData = 43;
