#include "tests/display/DisplayFixtures.h"

#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "switch/common/UniqueHandle.h"

#include <ostream>

namespace displaytest
{
namespace
{
std::vector<unsigned char> ReadBytes(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file)
    {
        return bytes;
    }
    unsigned char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + read);
    }
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

const std::wstring& LogPath()
{
    static const std::wstring path = []
    {
        wchar_t dir[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, dir);
        std::wstring p = std::wstring(dir) + L"panelhop-display-tests.log";
        ::DeleteFileW(p.c_str());
        CDebugLog* log = CDebugLog::GetInstance();
        log->SetPath(p.c_str());
        log->SetFileOutput(1);
        return p;
    }();
    return path;
}

FakeDisplays* g_Fake = nullptr;

BOOL WINAPI FakeEnum(LPCWSTR device, DWORD index, DEVMODEW* mode)
{
    const std::wstring name = device ? device : L"";
    if (index == ENUM_CURRENT_SETTINGS || index == 0)
    {
        g_Fake->asked.push_back(name);
    }
    if (index == ENUM_CURRENT_SETTINGS)
    {
        if (name != g_Fake->name1 || !g_Fake->currentKnown)
        {
            return FALSE;
        }
        *mode = g_Fake->current;
        return TRUE;
    }
    const std::vector<DEVMODEW>* list = name == g_Fake->name1   ? &g_Fake->display1
                                        : name == g_Fake->name2 ? &g_Fake->display2
                                                                : nullptr;
    if (list == nullptr || index >= list->size())
    {
        return FALSE;
    }
    *mode = (*list)[index];
    return TRUE;
}

LONG WINAPI FakeChange(LPCWSTR device, DEVMODEW* mode, HWND, DWORD flags, LPVOID)
{
    // A null device and mode makes the changes stored before take effect together.
    g_Fake->changes.push_back({device ? device : L"", mode ? *mode : DEVMODEW{}, flags});
    return (flags & CDS_TEST) ? g_Fake->testResult : g_Fake->applyResult;
}
} // namespace

SettingsFile::SettingsFile()
{
    wchar_t folder[MAX_PATH] = {};
    IniCtrl::GetCommonDocumentsFolder(folder, MAX_PATH);
    const std::wstring base(folder);
    ::CreateDirectoryW((base + L"\\Tovari").c_str(), nullptr);
    ::CreateDirectoryW((base + L"\\Tovari\\Pivra").c_str(), nullptr);
    m_Path = base + names::kSettingsFile;
    m_Existed = ::GetFileAttributesW(m_Path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (m_Existed)
    {
        m_Saved = ReadBytes(m_Path);
    }
    ::DeleteFileW(m_Path.c_str());
}

SettingsFile::~SettingsFile()
{
    ::DeleteFileW(m_Path.c_str());
    if (m_Existed)
    {
        WriteBytes(m_Path, m_Saved);
    }
}

void SettingsFile::Set(const wchar_t* section, const wchar_t* key, const wchar_t* value) const
{
    ::WritePrivateProfileStringW(section, key, value, m_Path.c_str());
}

void SettingsFile::Set(const wchar_t* section, const wchar_t* key, int value) const
{
    Set(section, key, std::to_wstring(value).c_str());
}

LogCapture::LogCapture()
{
    m_Start = ReadBytes(LogPath()).size();
}

std::vector<std::wstring> LogCapture::Lines() const
{
    const std::vector<unsigned char> bytes = ReadBytes(LogPath());
    std::wstring text;
    for (size_t i = m_Start; i + 1 < bytes.size(); i += 2)
    {
        text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    if (!text.empty() && text[0] == 0xFEFF)
    {
        text.erase(0, 1);
    }
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos)
        {
            end = text.size();
        }
        const std::wstring line = text.substr(start, end - start);
        const size_t close = line.find(L']');
        lines.push_back(close == std::wstring::npos ? line : line.substr(close + 1));
        start = end + 2;
    }
    return lines;
}

FakeDisplays::FakeDisplays() : m_Saved(g_DisplayModeApi)
{
    current = Mode(0, 0);
    g_Fake = this;
    g_DisplayModeApi = {FakeEnum, FakeChange};
}

FakeDisplays::~FakeDisplays()
{
    g_DisplayModeApi = m_Saved;
    g_Fake = nullptr;
}

DEVMODEW Mode(DWORD width, DWORD height, DWORD hz, DWORD bpp)
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmDisplayFrequency = hz;
    mode.dmBitsPerPel = bpp;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_BITSPERPEL;
    return mode;
}

int TestCtrl::ReadConnectedDisplays()
{
    LoadConnectedFromSettings();
    return connectedResult;
}

int TestCtrl::ReadActiveDisplays()
{
    LoadActiveFromSettings();
    return activeResult;
}

int TestCtrl::IsDdcUnsupported()
{
    ++ddcAsked;
    return ddcUnsupported;
}

std::ostream& operator<<(std::ostream& out, const Size& size)
{
    return out << size.width << "x" << size.height;
}

std::vector<Size> Resolutions(CDisplayCtrl& ctrl)
{
    std::vector<Size> sizes;
    for (int i = 0; i < ctrl.GetResolutionCount(); ++i)
    {
        ResolutionChoice choice = {};
        ctrl.GetResolution(i, &choice);
        sizes.push_back({choice.width, choice.height});
    }
    return sizes;
}
} // namespace displaytest
