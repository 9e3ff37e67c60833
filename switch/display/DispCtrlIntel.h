// The Intel back-end: displays, arrangement and DDC answer through Intel's graphics extension object.
#pragma once

#include "switch/common/UniqueHandle.h"
#include "switch/display/DisplayCtrl.h"
#include "switch/display/vendor/IntelApi.h"

struct CUIExternalTraits
{
    using Handle = ICUIExternal*;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { h->Release(); }
};

class CDisplayCtrlIntel : public CDisplayCtrl
{
public:
    CDisplayCtrlIntel();

    int Init() override;
    int ReadConnectedDisplays() override;
    int ReadActiveDisplays() override;
    int ApplyPattern(int k) override;
    int IsDdcUnsupported() override;

    static DWORD ToIntelDeviceType(DisplayType type);
    static DisplayType FromIntelDeviceType(DWORD intelType);

protected:
    // Looks up the ProgID and creates the object: 1 ready, 0 failed (logged).
    int CreateCUIExternal();
    // The uid of the first attached device of the given Intel type: 1 found, 0 not (uid untouched).
    int FindDeviceUid(DWORD intelType, DWORD* uid);

    UniqueHandle<CUIExternalTraits> m_CUIExternal;

private:
    struct DeviceInfo
    {
        DWORD uid;
        DWORD type;
        DWORD status;
    };
    // Method 10 with fresh outputs, so a failed call reports no device instead of the previous one.
    DeviceInfo EnumDevice(BSTR adapter, DWORD index);
    HRESULT RequestDeviceData(DWORD uid, DWORD* error);
};
