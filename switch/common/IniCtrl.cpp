#include "switch/common/IniCtrl.h"

#include "switch/common/Names.h"
#include "switch/common/UniqueHandle.h"

#include <shlobj.h>
#include <strsafe.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace
{
constexpr int kValueBuffer = 30;      // resolution values
constexpr int kLastSwitchBuffer = 20; // LastSwitch text

constexpr DWORD kFirstSectionBuffer = 4096;
constexpr DWORD kMaxSectionBuffer = 1u << 20; // far beyond any section the product writes

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// [begin, end) without the blanks at either end.
void Trim(const wchar_t*& begin, const wchar_t*& end)
{
    while (begin < end && IsBlank(*begin))
    {
        ++begin;
    }
    while (end > begin && IsBlank(end[-1]))
    {
        --end;
    }
}

bool SameName(const wchar_t* a, const wchar_t* aEnd, const wchar_t* b, const wchar_t* bEnd)
{
    return ::CompareStringOrdinal(a, static_cast<int>(aEnd - a), b, static_cast<int>(bEnd - b), TRUE) ==
           CSTR_EQUAL;
}

DWORD CopyCut(const wchar_t* begin, const wchar_t* end, wchar_t* buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
    {
        return 0;
    }
    const DWORD length = static_cast<DWORD>(std::min<size_t>(static_cast<size_t>(end - begin), size - 1));
    std::copy(begin, begin + length, buffer);
    buffer[length] = L'\0';
    return length;
}

DWORD ParseLeadingNumber(const wchar_t* text)
{
    return static_cast<DWORD>(std::wcstoul(text, nullptr, 10));
}

// The waits that carry a chosen switch to its end: after a click, after the apply, the retries and
// the end itself. A window timer of 0 is never started and one beyond the system's maximum (a
// negative value) runs for weeks, so either would leave a frozen overlay, or a hidden Switch that
// swallows every later press, waiting forever: such a value reads as the default. The push and
// mouse waits keep what is stored: 0 there means the overlay stays until it is clicked.
UINT ReadWait(const IniCtrl& ini, const wchar_t* key, UINT def)
{
    const UINT value = ini.ReadInt(ini::kOption, key, static_cast<INT>(def));
    return value == 0 || value > USER_TIMER_MAXIMUM ? def : value;
}
} // namespace

bool ProfileSection::Read(const wchar_t* path, const wchar_t* section)
{
    // The platform answers size - 2 when the section does not fit.
    for (DWORD size = kFirstSectionBuffer; size <= kMaxSectionBuffer; size *= 2)
    {
        m_Entries.assign(size, L'\0');
        const DWORD length = ::GetPrivateProfileSectionW(section, m_Entries.data(), size, path);
        if (length + 2 < size)
        {
            m_Entries.resize(length + 1);
            return true;
        }
    }
    m_Entries.clear();
    return false;
}

const wchar_t* ProfileSection::Find(const wchar_t* key) const
{
    const wchar_t* keyBegin = key != nullptr ? key : L"";
    const wchar_t* keyEnd = keyBegin + std::wcslen(keyBegin);
    Trim(keyBegin, keyEnd);
    const wchar_t* entry = m_Entries.data();
    const wchar_t* const last = entry + m_Entries.size();
    while (entry < last && *entry != L'\0')
    {
        const wchar_t* const entryEnd = entry + std::wcslen(entry);
        const wchar_t* nameBegin = entry;
        const wchar_t* nameEnd = std::find(entry, entryEnd, L'=');
        Trim(nameBegin, nameEnd);
        if (*nameBegin != L';' && SameName(nameBegin, nameEnd, keyBegin, keyEnd))
        {
            return entry;
        }
        entry = entryEnd + 1;
    }
    return nullptr;
}

bool ProfileSection::Has(const wchar_t* key) const
{
    const wchar_t* entry = Find(key);
    return entry != nullptr && std::wcschr(entry, L'=') != nullptr;
}

bool ProfileSection::GetPlainNumber(const wchar_t* key, UINT& value) const
{
    constexpr ptrdiff_t kMaxDigits = 9; // below 2^31: no sign, no overflow to tell apart
    const wchar_t* const entry = Find(key);
    const wchar_t* const equals = entry != nullptr ? std::wcschr(entry, L'=') : nullptr;
    if (equals == nullptr)
    {
        return false;
    }
    const wchar_t* begin = equals + 1;
    const wchar_t* end = begin + std::wcslen(begin);
    Trim(begin, end);
    if (begin == end || end - begin > kMaxDigits ||
        !std::all_of(begin, end, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    {
        return false;
    }
    UINT number = 0;
    for (const wchar_t* digit = begin; digit < end; ++digit)
    {
        number = number * 10 + static_cast<UINT>(*digit - L'0');
    }
    value = number;
    return true;
}

DWORD ProfileSection::GetString(const wchar_t* key, const wchar_t* def, wchar_t* buffer, DWORD size) const
{
    const wchar_t* fallback = def != nullptr ? def : L"";
    const wchar_t* const fallbackEnd = fallback + std::wcslen(fallback);
    const wchar_t* const entry = Find(key);
    const wchar_t* const equals = entry != nullptr ? std::wcschr(entry, L'=') : nullptr;
    if (equals == nullptr)
    {
        return CopyCut(fallback, fallbackEnd, buffer, size);
    }
    const wchar_t* valueBegin = equals + 1;
    const wchar_t* valueEnd = valueBegin + std::wcslen(valueBegin);
    Trim(valueBegin, valueEnd);
    if (valueEnd - valueBegin >= 2 && (*valueBegin == L'"' || *valueBegin == L'\'') &&
        valueEnd[-1] == *valueBegin)
    {
        ++valueBegin;
        --valueEnd;
    }
    return CopyCut(valueBegin, valueEnd, buffer, size);
}

ResolutionPair ParseResolutionValue(const wchar_t* value)
{
    ResolutionPair pair = {0, 0};
    if (value == nullptr)
    {
        return pair;
    }
    pair.width = ParseLeadingNumber(value);
    if (std::wcslen(value) >= 6)
    {
        pair.height = ParseLeadingNumber(value + 5);
    }
    return pair;
}

IniCtrl* IniCtrl::GetInstance()
{
    static IniCtrl instance;
    return &instance;
}

void IniCtrl::SetPath(const wchar_t* path)
{
    ForgetOptionKeys();
    ::StringCchCopyW(m_Path, MAX_PATH, path ? path : L"");
}

void IniCtrl::GetCommonDocumentsFolder(wchar_t* folder, DWORD size)
{
    if (folder == nullptr || size == 0)
    {
        return;
    }
    // The folder does not move while the program runs; asking the shell costs at every call.
    static wchar_t s_Folder[MAX_PATH] = {};
    static const bool s_Known =
        ::SHGetSpecialFolderPathW(nullptr, s_Folder, CSIDL_COMMON_DOCUMENTS, FALSE) != FALSE;
    ::StringCchCopyW(folder, size, s_Known ? s_Folder : L"");
}

void IniCtrl::SetDefaultPath()
{
    wchar_t folder[MAX_PATH] = {};
    GetCommonDocumentsFolder(folder, MAX_PATH);
    wchar_t path[MAX_PATH] = {};
    ::StringCchPrintfW(path, MAX_PATH, L"%s%s", folder, names::kSettingsFile);
    SetPath(path);
}

bool IniCtrl::FromOptionKeys(const wchar_t* section) const
{
    return m_OptionKeysKnown && section != nullptr &&
           ::CompareStringOrdinal(section, -1, ini::kOption, -1, TRUE) == CSTR_EQUAL;
}

DWORD IniCtrl::ReadString(const wchar_t* section, const wchar_t* key, const wchar_t* def, wchar_t* buffer,
                          DWORD size) const
{
    if (FromOptionKeys(section))
    {
        return m_OptionKeys.GetString(key, def, buffer, size);
    }
    return ::GetPrivateProfileStringW(section, key, def, buffer, size, m_Path);
}

UINT IniCtrl::ReadInt(const wchar_t* section, const wchar_t* key, INT def) const
{
    if (FromOptionKeys(section))
    {
        if (!m_OptionKeys.Has(key))
        {
            return static_cast<UINT>(def);
        }
        UINT value = 0;
        if (m_OptionKeys.GetPlainNumber(key, value))
        {
            return value;
        }
    }
    return ::GetPrivateProfileIntW(section, key, def, m_Path);
}

void IniCtrl::ReadOptionKeys()
{
    m_OptionKeysKnown = m_OptionKeys.Read(m_Path, ini::kOption);
}

void IniCtrl::ForgetOptionKeys() const
{
    m_OptionKeysKnown = false;
}

void IniCtrl::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) const
{
    ForgetOptionKeys();
    // The platform creates a new profile file in the ANSI code page, which loses Japanese text;
    // a file that starts as UTF-16LE with its mark stays UTF-16.
    UniqueFile created(
        ::CreateFileW(m_Path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (created)
    {
        static constexpr BYTE kMark[] = {0xFF, 0xFE};
        DWORD written = 0;
        ::WriteFile(created.get(), kMark, sizeof(kMark), &written, nullptr);
        created.reset();
    }
    ::WritePrivateProfileStringW(section, key, value, m_Path);
}

void IniCtrl::WriteInt(const wchar_t* section, const wchar_t* key, int value) const
{
    wchar_t text[16] = {};
    ::StringCchPrintfW(text, 16, L"%d", value);
    WriteString(section, key, text);
}

void IniCtrl::ReadMask(const wchar_t* section, int count, ResolutionPair* pairs) const
{
    if (pairs == nullptr)
    {
        return;
    }
    // Thirty keys one at a time would open and check the file thirty times.
    ProfileSection keys;
    keys.Read(m_Path, section);
    wchar_t value[kValueBuffer] = {};
    for (int i = 0; i < count; ++i)
    {
        wchar_t key[8] = {};
        ::StringCchPrintfW(key, 8, L"%02d", i);
        keys.GetString(key, ini::kNoResolution, value, kValueBuffer);
        pairs[i] = ParseResolutionValue(value);
    }
}

void IniCtrl::ReadLcdMask(int count, ResolutionPair* pairs) const
{
    ReadMask(ini::kMaskLcd, count, pairs);
}

int IniCtrl::ReadConnectMask(int count, ResolutionPair* pairs) const
{
    ReadMask(ini::kMaskConnect, count, pairs);
    return count;
}

void IniCtrl::GetNoDdcResolution(int which, DWORD& width, DWORD& height) const
{
    const wchar_t* key = which == 1 ? ini::kNoDdc1 : which == 2 ? ini::kNoDdc2 : nullptr;
    if (key == nullptr)
    {
        return;
    }
    wchar_t value[kValueBuffer] = {};
    ReadString(ini::kOption, key, ini::kNoResolution, value, kValueBuffer);
    const ResolutionPair pair = ParseResolutionValue(value);
    if (pair.width != 0 && pair.height != 0)
    {
        width = pair.width;
        height = pair.height;
    }
}

UINT IniCtrl::GetFixedCloneMode() const
{
    return ReadInt(ini::kOption, ini::kFixedCloneMode, 0);
}
UINT IniCtrl::GetTimerPush() const
{
    return ReadInt(ini::kOption, L"TimerInterval_Push", 3000);
}
UINT IniCtrl::GetTimerClick() const
{
    return ReadWait(*this, L"TimerInterval_Click", 100);
}
UINT IniCtrl::GetTimerMouseMove() const
{
    return ReadInt(ini::kOption, L"TimerInterval_MouseMove", 12000);
}
UINT IniCtrl::GetTimerGetCurPos() const
{
    return ReadInt(ini::kOption, L"TimerInterval_GetCurPos", 1000);
}
UINT IniCtrl::GetTimerCheckWinP() const
{
    return ReadInt(ini::kOption, L"TimerInterval_CheckWinP", 200);
}
UINT IniCtrl::GetTimerSwitch() const
{
    return ReadWait(*this, L"TimerInterval_Switch", 4000);
}
UINT IniCtrl::GetTimerNMEnd() const
{
    return ReadWait(*this, L"TimerInterval_NMEnd", 100);
}
UINT IniCtrl::GetTimerInfo() const
{
    return ReadInt(ini::kOption, L"TimerInterval_Info", 5000);
}
UINT IniCtrl::GetTimerRetryWC() const
{
    return ReadWait(*this, L"TimerInterval_RetryWC", 1000);
}
UINT IniCtrl::GetTimerResolution() const
{
    return ReadInt(ini::kOption, L"TimerInterval_Resolution", 0);
}

LONGLONG IniCtrl::GetLastSwitch() const
{
    wchar_t text[kLastSwitchBuffer] = {};
    ReadString(ini::kOption, ini::kLastSwitch, L"0", text, kLastSwitchBuffer);
    wchar_t* end = nullptr;
    const LONGLONG value = _wcstoi64(text, &end, 10);
    return end == text ? 0 : value;
}

void IniCtrl::SetLastSwitch(LONGLONG seconds) const
{
    wchar_t text[kLastSwitchBuffer + 4] = {};
    ::StringCchPrintfW(text, kLastSwitchBuffer + 4, L"%I64d", seconds);
    WriteString(ini::kOption, ini::kLastSwitch, text);
}

int IniCtrl::IsTestMode() const
{
    return ReadInt(ini::kOption, ini::kTestMode, 0) == 1 ? 1 : 0;
}
int IniCtrl::IsDsubExtendMask() const
{
    return ReadInt(ini::kOption, ini::kDsubExtendMask, 0) == 1 ? 1 : 0;
}
int IniCtrl::IsShowDlg() const
{
    return ReadInt(ini::kOption, ini::kShowDlg, 1) == 1 ? 1 : 0;
}
int IniCtrl::IsDebugPrint() const
{
    return ReadInt(ini::kOption, ini::kDebugPrint, 0) == 1 ? 1 : 0;
}

int IniCtrl::GetWiDiSupport() const
{
    const UINT value = ReadInt(ini::kOption, ini::kWiDiSupport, 0);
    return value > 2 ? 0 : static_cast<int>(value);
}

int IniCtrl::GetDisplayConfigApi() const
{
    const UINT value = ReadInt(ini::kOption, ini::kDisplayConfigApi, 0);
    return value > 2 ? 0 : static_cast<int>(value);
}

void IniCtrl::SetShowDlg(int value) const
{
    WriteInt(ini::kOption, ini::kShowDlg, value);
}
