// Stand-in for Intel's graphics extension object: an in-process COM server over the simulated
// notebook. It speaks Intel's codes only, keeps the notebook true after a successful request and
// journals every call of the interface.
#include "standins/intel/IntelRegistration.h"
#include "standins/intel/IntelStandin.h"
#include "standins/notebook/Notebook.h"
#include "switch/display/vendor/IntelApi.h"

#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace
{
HMODULE g_Module = nullptr;
LONG g_Objects = 0;
LONG g_Locks = 0;

std::string Narrow(const wchar_t* text)
{
    if (text == nullptr)
    {
        return "(null)";
    }
    char buffer[256] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof(buffer) - 1, nullptr, nullptr);
    return buffer;
}

std::string GuidText(const GUID* guid)
{
    if (guid == nullptr)
    {
        return "(null)";
    }
    wchar_t text[64] = {};
    ::StringFromGUID2(*guid, text, 64);
    return Narrow(text);
}

// True when guid is the id written as text (the stand-in's own spelling of it).
bool IsId(const GUID* guid, const wchar_t* text)
{
    wchar_t spelled[64] = {};
    return guid != nullptr && ::StringFromGUID2(*guid, spelled, 64) != 0 && ::lstrcmpiW(spelled, text) == 0;
}

int AdapterNumber(const wchar_t* name)
{
    if (name == nullptr)
    {
        return 0;
    }
    if (::lstrcmpiW(name, kIntelAdapter1) == 0)
    {
        return 1;
    }
    return ::lstrcmpiW(name, kIntelAdapter2) == 0 ? 2 : 0;
}

// The status word of a device: attachment from the notebook, activity from its arrangement, and
// whatever extra bits the notebook adds.
DWORD StatusOf(const Notebook& nb, const Display& d)
{
    DWORD status = d.intelStatus;
    if (!d.connected)
    {
        return status;
    }
    status |= INTEL_STATUS_ATTACHED;
    const bool first = d.name == nb.ActiveFirst();
    const bool second = d.name == nb.ActiveSecond();
    switch (nb.Active())
    {
    case Arrangement::Single:
        status |= first ? INTEL_STATUS_ACTIVE | INTEL_STATUS_PRIMARY : 0;
        break;
    case Arrangement::Clone:
        status |= first || second ? INTEL_STATUS_ACTIVE | INTEL_STATUS_PRIMARY : 0;
        break;
    case Arrangement::Extend:
        status |= first ? INTEL_STATUS_ACTIVE | INTEL_STATUS_PRIMARY : 0;
        status |= second ? INTEL_STATUS_ACTIVE | INTEL_STATUS_SECONDARY : 0;
        break;
    case Arrangement::None:
        break;
    }
    return status;
}

const Display* AttachedByUid(const Notebook& nb, DWORD uid)
{
    for (const Display& d : nb.Displays())
    {
        if (d.connected && static_cast<DWORD>(d.intelUid) == uid)
        {
            return &d;
        }
    }
    return nullptr;
}

bool SameName(const WCHAR (&field)[kIntelAdapterNameChars], const wchar_t* name)
{
    WCHAR terminated[kIntelAdapterNameChars + 1] = {};
    std::copy(std::begin(field), std::end(field), terminated);
    return ::lstrcmpiW(terminated, name) == 0;
}

struct Request
{
    Arrangement arrangement = Arrangement::None;
    DWORD uids[2] = {};
};

// Reads the active-devices records: one record for a single device or a clone on the first
// adapter, two single-device records for an extended desktop (primary on the first adapter).
bool ParseRequest(DWORD size, const BYTE* data, Request* out)
{
    if (size != kIntelAdapterConfigSize && size != 2 * kIntelAdapterConfigSize)
    {
        return false;
    }
    IntelAdapterConfig records[2] = {};
    std::copy(data, data + size, reinterpret_cast<BYTE*>(records));
    const IntelAdapterConfig& first = records[0];
    if (first.size != kIntelAdapterConfigSize || !SameName(first.adapterName, kIntelAdapter1))
    {
        return false;
    }
    if (size == kIntelAdapterConfigSize)
    {
        if (first.arrangement == INTEL_CONFIG_SINGLE && first.uidCount == 1 && first.uids[1] == 0)
        {
            *out = {Arrangement::Single, {first.uids[0], 0}};
            return true;
        }
        if (first.arrangement == INTEL_CONFIG_CLONE && first.uidCount == 2 &&
            first.primaryUid == first.uids[0] && first.uids[0] != first.uids[1])
        {
            *out = {Arrangement::Clone, {first.uids[0], first.uids[1]}};
            return true;
        }
        return false;
    }
    const IntelAdapterConfig& second = records[1];
    if (second.size != kIntelAdapterConfigSize || !SameName(second.adapterName, kIntelAdapter2) ||
        first.arrangement != INTEL_CONFIG_SINGLE || first.uidCount != 1 ||
        second.arrangement != INTEL_CONFIG_SINGLE || second.uidCount != 1 || first.uids[0] == second.uids[0])
    {
        return false;
    }
    *out = {Arrangement::Extend, {first.uids[0], second.uids[0]}};
    return true;
}

std::string Outcome(HRESULT hr, DWORD error)
{
    return Format(" -> hr=0x%08lx error=%lu", static_cast<unsigned long>(hr),
                  static_cast<unsigned long>(error));
}

class CUIExternalStandin final : public ICUIExternal
{
public:
    CUIExternalStandin() { ::InterlockedIncrement(&g_Objects); }
    ~CUIExternalStandin() { ::InterlockedDecrement(&g_Objects); }
    CUIExternalStandin(const CUIExternalStandin&) = delete;
    CUIExternalStandin& operator=(const CUIExternalStandin&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
        {
            return E_POINTER;
        }
        if (!IsEqualIID(iid, IID_IUnknown) && !IsId(&iid, kIntelStandinInterfaceId))
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<ICUIExternal*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_Refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG refs = ::InterlockedDecrement(&m_Refs);
        if (refs == 0)
        {
            delete this;
        }
        return static_cast<ULONG>(refs);
    }

    HRESULT STDMETHODCALLTYPE ChangeActiveDevices(const GUID* request, DWORD size, BYTE* data,
                                                  DWORD* error) override;
    HRESULT STDMETHODCALLTYPE EnumAttachableDevices(BSTR adapter, DWORD index, DWORD* uid, DWORD* type,
                                                    DWORD* status) override;
    HRESULT STDMETHODCALLTYPE GetDeviceData(const GUID* request, DWORD size, BYTE* data,
                                            DWORD* error) override;

    HRESULT STDMETHODCALLTYPE Unused01() override { return Unused(1); }
    HRESULT STDMETHODCALLTYPE Unused02() override { return Unused(2); }
    HRESULT STDMETHODCALLTYPE Unused03() override { return Unused(3); }
    HRESULT STDMETHODCALLTYPE Unused04() override { return Unused(4); }
    HRESULT STDMETHODCALLTYPE Unused05() override { return Unused(5); }
    HRESULT STDMETHODCALLTYPE Unused06() override { return Unused(6); }
    HRESULT STDMETHODCALLTYPE Unused07() override { return Unused(7); }
    HRESULT STDMETHODCALLTYPE Unused08() override { return Unused(8); }
    HRESULT STDMETHODCALLTYPE Unused11() override { return Unused(11); }
    HRESULT STDMETHODCALLTYPE Unused12() override { return Unused(12); }
    HRESULT STDMETHODCALLTYPE Unused13() override { return Unused(13); }
    HRESULT STDMETHODCALLTYPE Unused14() override { return Unused(14); }
    HRESULT STDMETHODCALLTYPE Unused15() override { return Unused(15); }
    HRESULT STDMETHODCALLTYPE Unused16() override { return Unused(16); }
    HRESULT STDMETHODCALLTYPE Unused17() override { return Unused(17); }
    HRESULT STDMETHODCALLTYPE Unused18() override { return Unused(18); }
    HRESULT STDMETHODCALLTYPE Unused19() override { return Unused(19); }
    HRESULT STDMETHODCALLTYPE Unused20() override { return Unused(20); }
    HRESULT STDMETHODCALLTYPE Unused21() override { return Unused(21); }
    HRESULT STDMETHODCALLTYPE Unused22() override { return Unused(22); }
    HRESULT STDMETHODCALLTYPE Unused23() override { return Unused(23); }
    HRESULT STDMETHODCALLTYPE Unused24() override { return Unused(24); }
    HRESULT STDMETHODCALLTYPE Unused25() override { return Unused(25); }
    HRESULT STDMETHODCALLTYPE Unused26() override { return Unused(26); }
    HRESULT STDMETHODCALLTYPE Unused27() override { return Unused(27); }
    HRESULT STDMETHODCALLTYPE Unused28() override { return Unused(28); }
    HRESULT STDMETHODCALLTYPE Unused29() override { return Unused(29); }
    HRESULT STDMETHODCALLTYPE Unused30() override { return Unused(30); }
    HRESULT STDMETHODCALLTYPE Unused31() override { return Unused(31); }
    HRESULT STDMETHODCALLTYPE Unused32() override { return Unused(32); }
    HRESULT STDMETHODCALLTYPE Unused33() override { return Unused(33); }
    HRESULT STDMETHODCALLTYPE Unused34() override { return Unused(34); }
    HRESULT STDMETHODCALLTYPE Unused35() override { return Unused(35); }
    HRESULT STDMETHODCALLTYPE Unused36() override { return Unused(36); }
    HRESULT STDMETHODCALLTYPE Unused37() override { return Unused(37); }
    HRESULT STDMETHODCALLTYPE Unused38() override { return Unused(38); }
    HRESULT STDMETHODCALLTYPE Unused39() override { return Unused(39); }
    HRESULT STDMETHODCALLTYPE Unused40() override { return Unused(40); }

private:
    static HRESULT Unused(int method)
    {
        const std::wstring path = NotebookPath();
        Notebook nb;
        nb.Load(path);
        nb.Journal(path, Format("Unused%02d -> hr=0x%08lx", method, static_cast<unsigned long>(E_NOTIMPL)));
        return E_NOTIMPL;
    }

    LONG m_Refs = 1;
};

HRESULT CUIExternalStandin::EnumAttachableDevices(BSTR adapter, DWORD index, DWORD* uid, DWORD* type,
                                                  DWORD* status)
{
    const std::wstring path = NotebookPath();
    Notebook nb;
    nb.Load(path);
    std::string line = Format("%s adapter=%s index=%lu", kIntelEnumAttachableDevices, Narrow(adapter).c_str(),
                              static_cast<unsigned long>(index));
    HRESULT hr = S_OK;
    INT32 fault = 0;
    DWORD values[3] = {}; // uid, type, status
    bool answered = false;
    if (uid == nullptr || type == nullptr || status == nullptr)
    {
        hr = E_POINTER;
    }
    else if (nb.TakeFault(kIntelEnumAttachableDevices, &fault))
    {
        hr = fault;
    }
    else
    {
        const int number = AdapterNumber(adapter);
        const auto& displays = nb.Displays();
        const auto it =
            std::find_if(displays.begin(), displays.end(),
                         [&](const Display& d)
                         { return d.intelAdapter == number && d.intelIndex == static_cast<int>(index); });
        if (it == displays.end())
        {
            hr = E_INVALIDARG;
        }
        else
        {
            values[0] = static_cast<DWORD>(it->intelUid);
            values[1] = static_cast<DWORD>(it->intelType);
            values[2] = StatusOf(nb, *it);
        }
        constexpr const char* kFields[] = {"uid", "type", "status"};
        for (int f = 0; f < 3; ++f)
        {
            LONGLONG raw = 0;
            if (nb.TakeOverride(kIntelEnumAttachableDevices, kFields[f], &raw))
            {
                values[f] = static_cast<DWORD>(raw);
            }
        }
        *uid = values[0];
        *type = values[1];
        *status = values[2];
        answered = true;
    }
    line += Format(" -> hr=0x%08lx", static_cast<unsigned long>(hr));
    if (answered)
    {
        line += Format(" uid=0x%lx type=%lu status=0x%03lx", static_cast<unsigned long>(values[0]),
                       static_cast<unsigned long>(values[1]), static_cast<unsigned long>(values[2]));
    }
    nb.SaveIfChanged(path);
    nb.Journal(path, line);
    return hr;
}

HRESULT CUIExternalStandin::ChangeActiveDevices(const GUID* request, DWORD size, BYTE* data, DWORD* error)
{
    const std::wstring path = NotebookPath();
    Notebook nb;
    nb.Load(path);
    std::string line = Format("%s guid=%s size=%lu block=", kIntelChangeActiveDevices,
                              GuidText(request).c_str(), static_cast<unsigned long>(size));
    if (data != nullptr)
    {
        line += HexBytes(data, std::min<DWORD>(size, 2 * kIntelAdapterConfigSize));
    }

    HRESULT hr = S_OK;
    DWORD code = 0;
    INT32 fault = 0;
    Request parsed;
    if (nb.TakeFault(kIntelChangeActiveDevices, &fault))
    {
        hr = fault;
        code = static_cast<DWORD>(fault);
    }
    else if (!IsId(request, kIntelStandinActiveDevicesId) || data == nullptr ||
             !ParseRequest(size, data, &parsed))
    {
        hr = E_INVALIDARG;
        code = kIntelErrorBadRequest;
    }
    else
    {
        const Display* first = AttachedByUid(nb, parsed.uids[0]);
        const Display* second =
            parsed.arrangement == Arrangement::Single ? nullptr : AttachedByUid(nb, parsed.uids[1]);
        if (first == nullptr || (parsed.arrangement != Arrangement::Single && second == nullptr))
        {
            hr = E_INVALIDARG;
            code = kIntelErrorUnknownDevice;
        }
        else
        {
            nb.SetActive(parsed.arrangement, first->name, second != nullptr ? second->name : std::string());
        }
    }
    if (error != nullptr)
    {
        *error = code;
    }
    nb.SaveIfChanged(path);
    nb.Journal(path, line + Outcome(hr, code));
    if (hr == S_OK)
    {
        nb.BroadcastDisplayChange();
    }
    return hr;
}

HRESULT CUIExternalStandin::GetDeviceData(const GUID* request, DWORD size, BYTE* data, DWORD* error)
{
    const std::wstring path = NotebookPath();
    Notebook nb;
    nb.Load(path);
    std::string line = Format("%s guid=%s size=%lu block=", kIntelGetDeviceData, GuidText(request).c_str(),
                              static_cast<unsigned long>(size));
    if (data != nullptr)
    {
        line += HexBytes(data, std::min<DWORD>(size, kIntelDeviceDataRequestSize));
    }

    HRESULT hr = S_OK;
    DWORD code = 0;
    INT32 fault = 0;
    if (nb.TakeFault(kIntelGetDeviceData, &fault))
    {
        hr = fault;
        code = static_cast<DWORD>(fault);
    }
    else if (!IsId(request, kIntelStandinDeviceDataId) || data == nullptr ||
             size != kIntelDeviceDataRequestSize)
    {
        hr = E_INVALIDARG;
        code = kIntelErrorBadRequest;
    }
    else
    {
        IntelDeviceDataRequest block = {};
        std::copy(data, data + size, reinterpret_cast<BYTE*>(&block));
        const Display* d = AttachedByUid(nb, block.uid);
        if (d == nullptr)
        {
            hr = E_INVALIDARG;
            code = kIntelErrorUnknownDevice;
        }
        else if (!d->ddc)
        {
            // The request itself went through; the monitor just had nothing to say.
            code = kIntelErrorNoDdc;
        }
    }
    if (error != nullptr)
    {
        *error = code;
    }
    nb.SaveIfChanged(path);
    nb.Journal(path, line + Outcome(hr, code));
    return hr;
}

class ClassFactory final : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
        {
            return E_POINTER;
        }
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // The factory is one static object that lives as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (out == nullptr)
        {
            return E_POINTER;
        }
        *out = nullptr;
        if (outer != nullptr)
        {
            return CLASS_E_NOAGGREGATION;
        }
        CUIExternalStandin* object = new (std::nothrow) CUIExternalStandin();
        if (object == nullptr)
        {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
        {
            ::InterlockedIncrement(&g_Locks);
        }
        else
        {
            ::InterlockedDecrement(&g_Locks);
        }
        return S_OK;
    }
};

ClassFactory g_Factory;
} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        g_Module = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out)
{
    if (out == nullptr)
    {
        return E_POINTER;
    }
    *out = nullptr;
    if (!IsEqualCLSID(clsid, kClsidIntelStandin))
    {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return g_Factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow()
{
    return g_Objects == 0 && g_Locks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(g_Module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
    {
        return SELFREG_E_CLASS;
    }
    return RegisterIntelStandin(path);
}

STDAPI DllUnregisterServer()
{
    return UnregisterIntelStandin();
}
