#include "standins/intel/IntelRegistration.h"

#include "switch/common/UniqueHandle.h"

#include <objbase.h>
#include <strsafe.h>

namespace
{
// Added to each key access, so a 32-bit process also reaches the 64-bit view instead of being
// redirected.
constexpr REGSAM kView = KEY_WOW64_64KEY;
constexpr wchar_t kClasses[] = L"Software\\Classes";
// Spelt here as the driver registers it, not taken from the product: a wrong letter there must fail.
constexpr wchar_t kProgId[] = L"IgfxExt.CUIExternal";

std::wstring ClsidText()
{
    wchar_t text[64] = {};
    ::StringFromGUID2(kClsidIntelStandin, text, 64);
    return text;
}

// A null name sets the key's default value. Missing keys on the way are created.
LSTATUS SetValue(const std::wstring& subKey, const wchar_t* name, const wchar_t* value)
{
    HKEY raw = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0,
                                       KEY_SET_VALUE | kView, nullptr, &raw, nullptr);
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    UniqueRegKey key(raw);
    // REG_SZ data is counted in bytes with its terminator: "Apartment" is 9 characters, so (9 + 1)
    // * 2 = 20 bytes.
    const DWORD bytes = static_cast<DWORD>((::lstrlenW(value) + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
}

LSTATUS DeleteTree(const std::wstring& subKey)
{
    HKEY raw = nullptr;
    LSTATUS status =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClasses, 0,
                        KEY_ENUMERATE_SUB_KEYS | DELETE | KEY_QUERY_VALUE | KEY_SET_VALUE | kView, &raw);
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    UniqueRegKey classes(raw);
    status = ::RegDeleteTreeW(classes.get(), subKey.c_str());
    if (status == ERROR_SUCCESS)
    {
        status = ::RegDeleteKeyExW(classes.get(), subKey.c_str(), kView, 0);
    }
    // Either delete may find the key already gone, which is the wanted end state and therefore
    // success.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}
} // namespace

HRESULT RegisterIntelStandin(const wchar_t* serverPath)
{
    const std::wstring clsid = ClsidText();
    const std::wstring progId = std::wstring(kClasses) + L"\\" + kProgId;
    const std::wstring classKey = std::wstring(kClasses) + L"\\CLSID\\" + clsid;
    const std::wstring server = classKey + L"\\InprocServer32";
    struct Entry
    {
        std::wstring key;
        const wchar_t* name;
        const wchar_t* value;
    };
    const Entry entries[] = {
        {progId, nullptr, L"Intel graphics extension stand-in"},
        {progId + L"\\CLSID", nullptr, clsid.c_str()},
        {classKey, nullptr, L"Intel graphics extension stand-in"},
        {classKey + L"\\ProgID", nullptr, kProgId},
        {server, nullptr, serverPath},
        {server, L"ThreadingModel", L"Apartment"},
    };
    // Values written before a failure stay in place; UnregisterIntelStandin clears them.
    for (const Entry& entry : entries)
    {
        const LSTATUS status = SetValue(entry.key, entry.name, entry.value);
        if (status != ERROR_SUCCESS)
        {
            return HRESULT_FROM_WIN32(status);
        }
    }
    return S_OK;
}

HRESULT UnregisterIntelStandin()
{
    // Both trees are attempted even if the first fails, and the first error is the one returned.
    const LSTATUS progId = DeleteTree(kProgId);
    const LSTATUS classKey = DeleteTree(L"CLSID\\" + ClsidText());
    return HRESULT_FROM_WIN32(progId != ERROR_SUCCESS ? progId : classKey);
}

std::wstring IntelStandinBesideProgram()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length < MAX_PATH ? length : 0);
    // Keeps the trailing separator. Without one, npos + 1 is 0 and the bare DLL name is returned.
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + kIntelStandinDll;
}
