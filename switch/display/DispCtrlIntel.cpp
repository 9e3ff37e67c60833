/*
 * Controls the displays through Intel's COM extension object. The constructor sets up COM, Init
 * creates the object, and ReadConnectedDisplays then fills both the slots and the current
 * arrangement, since one status word per device tells both. ApplyPattern goes the other way: from
 * slot to display type, from type to Intel's device uid, and from there to a request for one or
 * two adapters. Uids are not stored between calls but looked up again by type each time. In test
 * mode the object is not created and the settings supply the state.
 */
#include "switch/display/DispCtrlIntel.h"

#include "switch/common/DebugLog.h"
#include "switch/display/Retry.h"

#include <objbase.h>
#include <oleauto.h>
#include <strsafe.h>

#include <initializer_list>
#include <memory>
#include <new>

namespace
{
constexpr wchar_t kModuleName[] = L"DispCtrlIntel.cpp";

// SysAllocString hands over a string that must go back through SysFreeString; this lets
// UniqueHandle do so on every way out of a loop or function.
struct BstrTraits
{
    using Handle = BSTR;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::SysFreeString(h); }
};
using UniqueBstr = UniqueHandle<BstrTraits>;

struct TypeMapping
{
    DWORD intel;
    DisplayType display;
};
// Searched in both directions, so each Intel type and each display type may stand here only once;
// a second row with the same value would never be found in that direction.
constexpr TypeMapping kTypeMap[] = {
    {INTEL_TYPE_DSUB, DISP_DSUB},
    {INTEL_TYPE_LCD, DISP_LCD},
    {INTEL_TYPE_DIGITAL, DISP_HDMI},
    {INTEL_TYPE_TV, DISP_TV},
};

// Intel's own type and status for one slot, kept until both adapters are scanned, because the
// arrangement can only be told from all devices together.
struct DeviceEntry
{
    DWORD type;
    DWORD status;
};
} // namespace

CDisplayCtrlIntel::CDisplayCtrlIntel()
{
    // The result does not matter: an apartment already set up on this thread serves as well.
    static_cast<void>(::CoInitialize(nullptr));
}

DWORD CDisplayCtrlIntel::ToIntelDeviceType(DisplayType type)
{
    for (const auto& m : kTypeMap)
    {
        if (m.display == type)
        {
            return m.intel;
        }
    }
    return INTEL_TYPE_NONE;
}

DisplayType CDisplayCtrlIntel::FromIntelDeviceType(DWORD intelType)
{
    for (const auto& m : kTypeMap)
    {
        if (m.intel == intelType)
        {
            return m.display;
        }
    }
    return DISP_NONE;
}

int CDisplayCtrlIntel::CreateCUIExternal()
{
    CLSID clsid = {};
    if (::CLSIDFromProgID(kIntelProgId, &clsid) != S_OK)
    {
        m_Log->Write(L"CLSIDFromProgID error");
        return 0;
    }
    ICUIExternal* object = nullptr;
    if (::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, kIidCUIExternal,
                           reinterpret_cast<void**>(&object)) != S_OK)
    {
        // Only S_OK is accepted, so an object that arrived with any other result has to be
        // released here.
        if (object != nullptr)
        {
            object->Release();
        }
        m_Log->Write(L"CoCreateInstance error");
        return 0;
    }
    // CoCreateInstance returns the object with a reference already counted for the caller. The
    // owner takes over that reference, so there is no AddRef.
    m_CUIExternal.reset(object);
    return 1;
}

int CDisplayCtrlIntel::Init()
{
    if (!g_TestMode && !CreateCUIExternal())
    {
        return 0;
    }
    return CDisplayCtrl::Init();
}

// With no object or a null adapter name, which is what SysAllocString gives when memory runs out,
// the answer is all zeros. A zero status fails the status tests of both callers, so such a device
// is passed over.
CDisplayCtrlIntel::DeviceInfo CDisplayCtrlIntel::EnumDevice(BSTR adapter, DWORD index)
{
    DeviceInfo device = {};
    if (m_CUIExternal && adapter != nullptr)
    {
        // The result is not examined. Outputs start at zero for every call, so a failed call that
        // writes nothing reports no device instead of repeating the previous one.
        static_cast<void>(m_CUIExternal.get()->EnumAttachableDevices(adapter, index, &device.uid,
                                                                     &device.type, &device.status));
    }
    return device;
}

// The first adapter is searched before the second and the first match wins, so of two attached
// devices of the same type only the earlier one can be found. Being attached is enough here on
// either adapter, unlike in ReadConnectedDisplays.
int CDisplayCtrlIntel::FindDeviceUid(DWORD intelType, DWORD* uid)
{
    for (const wchar_t* name : {kIntelAdapter1, kIntelAdapter2})
    {
        UniqueBstr adapter(::SysAllocString(name));
        for (DWORD index = 0; index < kIntelDevicesPerAdapter; ++index)
        {
            const DeviceInfo device = EnumDevice(adapter.get(), index);
            if (device.type == intelType && (device.status & INTEL_STATUS_ATTACHED) != 0)
            {
                *uid = device.uid;
                return 1;
            }
        }
    }
    return 0;
}

int CDisplayCtrlIntel::ReadConnectedDisplays()
{
    if (g_TestMode)
    {
        LoadConnectedFromSettings();
        return 0;
    }

    // Entry i describes slot i. Entries not filled stay zero and so add nothing to the counts
    // below.
    DeviceEntry table[kSlotCount] = {};
    int n = 0;
    // On the second adapter an attached device counts only while it takes part in the desktop.
    struct AdapterRule
    {
        const wchar_t* name;
        DWORD requiredBits;
    };
    // One of the required bits is enough: a device on the second adapter passes as primary or as
    // secondary.
    constexpr AdapterRule kAdapters[] = {
        {kIntelAdapter1, INTEL_STATUS_ATTACHED},
        {kIntelAdapter2, INTEL_STATUS_PRIMARY | INTEL_STATUS_SECONDARY},
    };
    for (const auto& rule : kAdapters)
    {
        UniqueBstr adapter(::SysAllocString(rule.name));
        // n runs on across the adapters. If the first adapter fills slots 0 and 1, the first
        // accepted device of the second gets slot 2. The check against kSlotCount keeps both
        // arrays within bounds.
        for (DWORD index = 0; index < kIntelDevicesPerAdapter && n < kSlotCount; ++index)
        {
            const DeviceInfo device = EnumDevice(adapter.get(), index);
            if (device.type == INTEL_TYPE_NONE || (device.status & rule.requiredBits) == 0)
            {
                continue;
            }
            table[n] = {device.type, device.status};
            // A type missing from kTypeMap still takes a slot, shown as DISP_NONE, so slot numbers
            // and table entries stay in step.
            m_ConnectedDispArray[n] = FromIntelDeviceType(device.type);
            m_Log->Write(L"Display[%d] Type:%d Status:0x%03x", n, device.type, device.status);
            ++n;
        }
    }

    int activeCnt = 0;
    int primaryCnt = 0;
    for (const auto& entry : table)
    {
        activeCnt += (entry.status & INTEL_STATUS_ACTIVE) != 0 ? 1 : 0;
        primaryCnt += (entry.status & INTEL_STATUS_PRIMARY) != 0 ? 1 : 0;
        if (entry.type == INTEL_TYPE_DIGITAL)
        {
            m_ExternalDigitalAttached = 1;
        }
    }
    m_Log->Write(L"ActiveCnt=%d PrimaryCnt=%d", activeCnt, primaryCnt);

    // The arrangement follows from two counts. One active device is a single display; two active
    // with one primary are an extended desktop; two active that are both primary are a clone. In
    // any other case, such as no active device, the previous arrangement stays.
    if (activeCnt == 1)
    {
        m_ActiveDispConfig = CONFIG_SINGLE;
        for (int i = 0; i < kSlotCount; ++i)
        {
            if ((table[i].status & INTEL_STATUS_ACTIVE) != 0)
            {
                m_ActiveDispArray[0] = i;
                // Single patterns carry 0 as their second slot, so the same value is set here.
                m_ActiveDispArray[1] = 0;
                m_Log->Write(L"Single ActiveDisplay = %d", i);
            }
        }
    }
    else if (activeCnt >= 2 && primaryCnt == 1)
    {
        m_ActiveDispConfig = CONFIG_EXTEND;
        for (int i = 0; i < kSlotCount; ++i)
        {
            if ((table[i].status & INTEL_STATUS_PRIMARY) != 0)
            {
                m_ActiveDispArray[0] = i;
                m_Log->Write(L"Dual ActiveDisplay = %d", i);
            }
            if ((table[i].status & INTEL_STATUS_SECONDARY) != 0)
            {
                m_ActiveDispArray[1] = i;
                m_Log->Write(L"Dual ActiveDisplay = %d", i);
            }
        }
    }
    else if (activeCnt >= 2 && primaryCnt >= 2)
    {
        m_ActiveDispConfig = CONFIG_CLONE;
        int found = 0;
        // Stops after two, the size of a clone pair: with primaries in slots 0, 1 and 3 the pair
        // is 0 and 1.
        for (int i = 0; i < kSlotCount && found < 2; ++i)
        {
            if ((table[i].status & INTEL_STATUS_PRIMARY) != 0)
            {
                m_ActiveDispArray[found] = i;
                if (found == 0)
                {
                    m_Log->Write(L"Clone ActiveDisplay = %d", i);
                }
                ++found;
            }
        }
    }
    return 0;
}

int CDisplayCtrlIntel::ReadActiveDisplays()
{
    // Outside test mode the arrangement was read together with the connected displays.
    if (g_TestMode)
    {
        LoadActiveFromSettings();
    }
    return 0;
}

int CDisplayCtrlIntel::ApplyPattern(int k)
{
    if (g_TestMode)
    {
        return 0;
    }
    if (k < 0 || k >= m_PatternCount || !m_CUIExternal)
    {
        return E_INVALIDARG;
    }
    const SwitchPattern& pattern = m_Patterns[k];

    // The empty parentheses zero both entries, so fields not set below go out as zero. The nothrow
    // form gives null on failure, which the next check relies on.
    std::unique_ptr<IntelAdapterConfig[]> request(new (std::nothrow) IntelAdapterConfig[2]());
    if (!request)
    {
        m_Log->Write(L"%s:%d malloc error", kModuleName, __LINE__);
        return 1;
    }
    for (int r = 0; r < 2; ++r)
    {
        request[r].size = kIntelAdapterConfigSize;
        ::StringCchCopyW(request[r].adapterName, kIntelAdapterNameChars,
                         r == 0 ? kIntelAdapter1 : kIntelAdapter2);
    }

    // A pattern knows only slots, so the slot's type is the key for finding the uid that Intel's
    // interface wants.
    const DWORD typeP = ToIntelDeviceType(TypeOfSlot(pattern.display0));
    DWORD uidP = 0;
    const int foundP = FindDeviceUid(typeP, &uidP);
    m_Log->Write(L"ret = %d DispType(Pri) = %d uid = %d", foundP, typeP, uidP);
    // Looked up for single patterns too (their second slot is 0); the answer is then unused.
    const DWORD typeS = ToIntelDeviceType(TypeOfSlot(pattern.display1));
    DWORD uidS = 0;
    const int foundS = FindDeviceUid(typeS, &uidS);
    m_Log->Write(L"ret = %d DispType(Sec) = %d uid = %d", foundS, typeS, uidS);

    DWORD size = kIntelAdapterConfigSize;
    IntelAdapterConfig& first = request[0];
    // An extended desktop needs one single-display entry per adapter, so both entries are sent and
    // the size doubles. A clone is one entry on the first adapter that lists both uids. A single
    // display uses the first entry alone, and the size keeps the second from being sent.
    switch (pattern.config)
    {
    case CONFIG_EXTEND:
        first.arrangement = INTEL_CONFIG_SINGLE;
        first.uidCount = 1;
        first.uids[0] = uidP;
        request[1].arrangement = INTEL_CONFIG_SINGLE;
        request[1].uidCount = 1;
        request[1].uids[0] = uidS;
        size = 2 * kIntelAdapterConfigSize;
        break;
    case CONFIG_CLONE:
        first.arrangement = INTEL_CONFIG_CLONE;
        first.primaryUid = uidP;
        first.uidCount = 2;
        first.uids[0] = uidP;
        first.uids[1] = uidS;
        break;
    case CONFIG_SINGLE:
        first.arrangement = INTEL_CONFIG_SINGLE;
        first.uidCount = 1;
        first.uids[0] = uidP;
        break;
    default:
        break;
    }

    DWORD error = 0;
    const HRESULT hr = CallWithRetry(
        [&]
        {
            // Cleared before each attempt, so the logged code belongs to the attempt that just
            // failed.
            error = 0;
            return m_CUIExternal.get()->ChangeActiveDevices(&kGuidActiveDevices, size,
                                                            reinterpret_cast<BYTE*>(request.get()), &error);
        },
        [&](HRESULT) { m_Log->Write(L"ChangeActiveDevices error:%d", error); });
    if (hr == S_OK)
    {
        m_Log->Write(L"ChangeActiveDevices complete");
    }
    return hr;
}

// Whatever is written into the local structure is dropped; the caller looks only at the result and
// the error code, to see whether the device answers at all.
HRESULT CDisplayCtrlIntel::RequestDeviceData(DWORD uid, DWORD* error)
{
    IntelDeviceDataRequest data = {};
    data.uid = uid;
    return m_CUIExternal.get()->GetDeviceData(&kGuidDeviceData, kIntelDeviceDataRequestSize,
                                              reinterpret_cast<BYTE*>(&data), error);
}

int CDisplayCtrlIntel::IsDdcUnsupported()
{
    if (g_TestMode || !m_CUIExternal)
    {
        return 0;
    }
    DWORD uidD = 0;
    DWORD uidL = 0;
    DWORD errD = 0;
    DWORD errL = 0;
    // The return value can be ignored because the uid stays 0 when no such device is attached, and
    // the last line tests for that.
    FindDeviceUid(INTEL_TYPE_DSUB, &uidD);
    const HRESULT hrD = RequestDeviceData(uidD, &errD);
    FindDeviceUid(INTEL_TYPE_LCD, &uidL);
    const HRESULT hrL = RequestDeviceData(uidL, &errL);
    if (hrD == S_OK && hrL == S_OK && errD == 0 && errL == 0)
    {
        return 0;
    }
    // A failed request counts only if both displays are there. With the LCD attached but no D-sub,
    // uidD is 0 and the answer is 0, whatever the requests returned.
    return uidD != 0 && uidL != 0 ? 1 : 0;
}
