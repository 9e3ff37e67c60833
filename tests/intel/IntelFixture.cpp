#include "tests/intel/IntelFixture.h"

#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "tests/support/TestSupport.h"

#include <shlobj.h>

#include <new>

void TestIntel::SetPatterns(const std::vector<SwitchPattern>& patterns)
{
    const int count = static_cast<int>(patterns.size());
    m_Patterns.reset(new SwitchPattern[count]());
    for (int i = 0; i < count; ++i)
    {
        m_Patterns[i] = patterns[i];
    }
    m_PatternCount = count;
    m_PatternCapacity = count;
}

Notebook LcdAndHdmi()
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD").Intel(1, 0, INTEL_TYPE_LCD, kUidLcd));
    nb.Add(Display::Hdmi("HDMI").Intel(1, 1, INTEL_TYPE_DIGITAL, kUidHdmi));
    nb.SetActive(Arrangement::Single, "LCD");
    return nb;
}

HRESULT RegisterThroughDll()
{
    UniqueModule dll(::LoadLibraryW(IntelStandinBesideProgram().c_str()));
    if (!dll)
    {
        return HRESULT_FROM_WIN32(::GetLastError());
    }
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto entry = reinterpret_cast<Entry>(::GetProcAddress(dll.get(), "DllRegisterServer"));
    return entry != nullptr ? entry() : E_NOINTERFACE;
}

namespace
{
std::wstring TempFile(const std::string& name)
{
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + std::wstring(name.begin(), name.end());
}

} // namespace

void IntelTest::SetUp()
{
    g_TestMode = 0;
    ASSERT_EQ(S_OK, RegisterThroughDll());
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string file = "panelhop-intel-" + name;
    for (char& c : file)
    {
        c = c == '/' ? '-' : c;
    }
    m_Notebook = TempFile(file + ".ini");
    m_LogPath = TempFile(file + ".log");
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", m_Notebook.c_str());
    Use(Notebook());
    CDebugLog::GetInstance()->SetPath(m_LogPath.c_str());
    CDebugLog::GetInstance()->SetFileOutput(1);
    ClearLog();
}

void IntelTest::TearDown()
{
    CDebugLog::GetInstance()->SetFileOutput(0);
    CDebugLog::GetInstance()->Close();
    g_TestMode = 0;
    RegisterThroughDll();
}

void IntelTest::Use(Notebook nb)
{
    nb.SetBroadcast(false);
    ASSERT_TRUE(nb.Save(m_Notebook));
    ClearJournal(m_Notebook);
}

std::vector<std::string> IntelTest::Calls(const std::string& function) const
{
    std::vector<std::string> calls;
    for (const std::string& line : Journal())
    {
        if (line.compare(0, function.size() + 1, function + " ") == 0)
        {
            calls.push_back(line);
        }
    }
    return calls;
}

Notebook IntelTest::Reload() const
{
    Notebook nb;
    nb.Load(m_Notebook);
    return nb;
}

std::vector<std::wstring> IntelTest::LogLines() const
{
    const std::string bytes = testing_support::ReadFileBytes(m_LogPath);
    std::vector<std::wstring> lines;
    if (bytes.size() < 2)
    {
        return lines;
    }
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    size_t start = 0;
    for (size_t end = text.find(L"\r\n"); end != std::wstring::npos; end = text.find(L"\r\n", start))
    {
        const std::wstring line = text.substr(start, end - start);
        const size_t close = line.find(L']');
        lines.push_back(close == std::wstring::npos ? line : line.substr(close + 1));
        start = end + 2;
    }
    return lines;
}

void IntelTest::ClearLog() const
{
    CDebugLog::GetInstance()->Close();
    ::DeleteFileW(m_LogPath.c_str());
}

std::vector<BYTE> BlockOf(const std::string& line)
{
    std::vector<BYTE> bytes;
    const size_t start = line.find("block=");
    if (start == std::string::npos)
    {
        return bytes;
    }
    for (size_t i = start + 6; i + 1 < line.size() && line[i] != ' '; i += 2)
    {
        bytes.push_back(static_cast<BYTE>(std::stoi(line.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

DWORD DwordAt(const std::vector<BYTE>& bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
    {
        return 0xDEADBEEF;
    }
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<DWORD>(bytes[offset + 3]) << 24;
}

std::wstring NameAt(const std::vector<BYTE>& bytes, size_t offset)
{
    std::wstring name;
    for (size_t i = offset; i + 1 < bytes.size(); i += 2)
    {
        const wchar_t c = static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == 0)
        {
            break;
        }
        name += c;
    }
    return name;
}

SettingsFile::SettingsFile()
{
    wchar_t folder[MAX_PATH] = {};
    IniCtrl::GetCommonDocumentsFolder(folder, MAX_PATH);
    const std::wstring dir = std::wstring(folder) + names::kSettingsFolder;
    ::SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    m_Path = std::wstring(folder) + names::kSettingsFile;
    m_Backup = m_Path + L".intel-test";
    m_HadFile = ::MoveFileExW(m_Path.c_str(), m_Backup.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

SettingsFile::~SettingsFile()
{
    ::DeleteFileW(m_Path.c_str());
    if (m_HadFile)
    {
        ::MoveFileExW(m_Backup.c_str(), m_Path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
}

void SettingsFile::Set(const wchar_t* section, const wchar_t* key, int value) const
{
    ::WritePrivateProfileStringW(section, key, std::to_wstring(value).c_str(), m_Path.c_str());
}
