#include "tests/reliability/Campaign.h"

#include "standins/intel/IntelRegistration.h"
#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "switch/common/UniqueHandle.h"
#include "switch/display/DispCtrlAti.h"
#include "switch/display/DispCtrlIntel.h"
#include "switch/display/DispCtrlNvidia.h"
#include "switch/display/DispCtrlWindows.h"
#include "tests/support/TestSupport.h"

#include <shlobj.h>
#include <strsafe.h>

#include <cstdlib>
#include <set>
#include <tuple>

namespace campaign
{
const char* VendorName(Vendor vendor)
{
    switch (vendor)
    {
    case Vendor::Ati:
        return "Ati";
    case Vendor::Intel:
        return "Intel";
    case Vendor::Nvidia:
        return "Nvidia";
    case Vendor::Windows:
        return "Windows";
    }
    return "?";
}

std::unique_ptr<CDisplayCtrl> MakeController(Vendor vendor)
{
    switch (vendor)
    {
    case Vendor::Ati:
        return std::make_unique<CDisplayCtrlAti>();
    case Vendor::Intel:
        return std::make_unique<CDisplayCtrlIntel>();
    case Vendor::Nvidia:
        return std::make_unique<CDisplayCtrlNvidia>();
    case Vendor::Windows:
        return std::make_unique<CDisplayCtrlWindows>();
    }
    return nullptr;
}

std::wstring UniqueTempFile(const wchar_t* stem, const wchar_t* extension)
{
    static int counter = 0;
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + stem + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + extension;
}

int SoakRounds()
{
    wchar_t text[16] = {};
    if (::GetEnvironmentVariableW(L"PANELHOP_SOAK", text, 16) == 0)
    {
        return 0;
    }
    const long rounds = std::wcstol(text, nullptr, 10);
    return rounds > 0 && rounds < 100000 ? static_cast<int>(rounds) : 0;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        return false;
    }
    DWORD written = 0;
    return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool WriteUtf16(const std::wstring& path, const std::wstring& text)
{
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return WriteBytes(path, bytes);
}

int CountPrefix(const std::vector<std::wstring>& lines, const std::wstring& prefix)
{
    int count = 0;
    for (const std::wstring& line : lines)
    {
        count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    }
    return count;
}

std::map<SettingKey, std::wstring> SettingsValues(const std::wstring& path)
{
    static const wchar_t* const kOptionKeys[] = {
        ini::kDebugPrint,
        ini::kTestMode,
        ini::kWiDiSupport,
        ini::kDsubExtendMask,
        ini::kFixedCloneMode,
        ini::kDisplayConfigApi,
        ini::kShowDlg,
        ini::kLastSwitch,
        ini::kNoDdc1,
        ini::kNoDdc2,
        L"TimerInterval_Push",
        L"TimerInterval_Click",
        L"TimerInterval_MouseMove",
        L"TimerInterval_GetCurPos",
        L"TimerInterval_CheckWinP",
        L"TimerInterval_Switch",
        L"TimerInterval_NMEnd",
        L"TimerInterval_Info",
        L"TimerInterval_RetryWC",
        L"TimerInterval_Resolution",
    };
    std::map<SettingKey, std::wstring> values;
    const auto read = [&](const wchar_t* section, const wchar_t* key)
    {
        wchar_t value[300] = {};
        ::GetPrivateProfileStringW(section, key, L"<none>", value, 300, path.c_str());
        values[{section, key}] = value;
    };
    for (const wchar_t* key : kOptionKeys)
    {
        read(ini::kOption, key);
    }
    for (int i = 0; i < 100; ++i)
    {
        wchar_t key[8] = {};
        ::StringCchPrintfW(key, 8, L"%02d", i);
        read(ini::kClassName, key);
        read(ini::kWindowName, key);
        if (i < IniCtrl::kMaskCount)
        {
            read(ini::kMaskLcd, key);
            read(ini::kMaskConnect, key);
        }
    }
    for (const wchar_t* key : {L"Display0", L"Display1", L"Display2", L"Display3"})
    {
        read(ini::kConnectedDispArray, key);
    }
    read(ini::kActiveDispArray, L"Display0");
    read(ini::kActiveDispArray, L"Display1");
    read(ini::kActiveDispConfig, ini::kDisplayConfig);
    return values;
}

bool IsWrittenByTheProgram(const SettingKey& key)
{
    return key.first == ini::kOption && (key.second == ini::kLastSwitch || key.second == ini::kShowDlg);
}

SettingsGuard::SettingsGuard()
{
    wchar_t folder[MAX_PATH] = {};
    IniCtrl::GetCommonDocumentsFolder(folder, MAX_PATH);
    m_Folder = std::wstring(folder) + names::kSettingsFolder;
    ::SHCreateDirectoryExW(nullptr, m_Folder.c_str(), nullptr);
    m_Path = std::wstring(folder) + names::kSettingsFile;
    m_Backup = m_Path + L".reliability";
    m_HadFile = ::MoveFileExW(m_Path.c_str(), m_Backup.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

SettingsGuard::~SettingsGuard()
{
    ::SetFileAttributesW(m_Path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(m_Path.c_str());
    if (m_HadFile)
    {
        ::MoveFileExW(m_Backup.c_str(), m_Path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
}

void VendorFixture::SetUp()
{
    g_TestMode = 0;
    ASSERT_EQ(S_OK, RegisterIntelStandin(IntelStandinBesideProgram().c_str()));
    m_Notebook = UniqueTempFile(L"panelhop-rely-", L".ini");
    m_LogPath = UniqueTempFile(L"panelhop-rely-", L".log");
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", m_Notebook.c_str());
    CDebugLog* log = CDebugLog::GetInstance();
    log->Close();
    log->SetPath(m_LogPath.c_str());
    log->SetFileOutput(1);
}

void VendorFixture::TearDown()
{
    g_TestMode = 0;
    CDebugLog* log = CDebugLog::GetInstance();
    log->SetFileOutput(0);
    log->Close();
    ::DeleteFileW(m_LogPath.c_str());
    ::DeleteFileW(m_Notebook.c_str());
    ::DeleteFileW(JournalPath(m_Notebook).c_str());
}

void VendorFixture::Use(Notebook nb)
{
    nb.SetBroadcast(false);
    ASSERT_TRUE(nb.Save(m_Notebook));
    ClearHistory();
}

Notebook VendorFixture::Reload() const
{
    Notebook nb;
    nb.Load(m_Notebook);
    return nb;
}

int VendorFixture::CountCalls(const std::string& function, const std::string& part) const
{
    int count = 0;
    for (const std::string& line : Journal())
    {
        if (line.compare(0, function.size() + 1, function + " ") == 0 &&
            (part.empty() || line.find(part) != std::string::npos))
        {
            ++count;
        }
    }
    return count;
}

void VendorFixture::ClearHistory() const
{
    ClearJournal(m_Notebook);
    CDebugLog::GetInstance()->Close();
    ::DeleteFileW(m_LogPath.c_str());
}

::testing::AssertionResult ModelIsSane(CDisplayCtrl& ctrl)
{
    constexpr int kMaxPatterns = 12; // rows of the candidate list
    const int count = ctrl.GetPatternCount();
    if (count < 0 || count > kMaxPatterns)
    {
        return ::testing::AssertionFailure() << "pattern count " << count;
    }
    const auto filled = [&ctrl](int slot)
    {
        const DisplayType type = ctrl.TypeOfSlot(slot);
        return slot >= 0 && slot < kSlotCount && type > DISP_NONE && type < kDisplayTypeCount;
    };
    std::set<std::tuple<int, int, int>> seen;
    for (int k = 0; k < count; ++k)
    {
        SwitchPattern p = {};
        ctrl.GetPattern(k, &p);
        // Pairs name two slots; single patterns and the arrangements over every display one.
        const bool single = p.config != CONFIG_EXTEND && p.config != CONFIG_CLONE;
        if (p.config < CONFIG_EXTEND || p.config > CONFIG_EXTERNAL_ONLY || !filled(p.display0) ||
            p.iconId == 0 || (single && p.display1 != 0) ||
            (!single && (!filled(p.display1) || p.display1 == p.display0)))
        {
            return ::testing::AssertionFailure() << "pattern " << k << ": config " << p.config << " slots "
                                                 << p.display0 << "," << p.display1 << " icon " << p.iconId;
        }
        if (!seen.insert({p.config, p.display0, p.display1}).second)
        {
            return ::testing::AssertionFailure() << "pattern " << k << " offered twice";
        }
        const int hdmi = ctrl.InvolvesHdmi(k);
        if (hdmi != 0 && hdmi != 1)
        {
            return ::testing::AssertionFailure() << "InvolvesHdmi(" << k << ") = " << hdmi;
        }
    }
    const int active = ctrl.FindActivePattern();
    if (active < -1 || active >= count)
    {
        return ::testing::AssertionFailure() << "active pattern " << active << " of " << count;
    }
    const int resolutions = ctrl.GetResolutionCount();
    if (resolutions < 0 || resolutions > kResolutionSlots)
    {
        return ::testing::AssertionFailure() << "resolution count " << resolutions;
    }
    for (int r = 0; r < resolutions; ++r)
    {
        ResolutionChoice choice = {};
        ctrl.GetResolution(r, &choice);
        if (choice.width == 0 || choice.height == 0)
        {
            return ::testing::AssertionFailure() << "resolution " << r << " is empty";
        }
    }

    // Indexes outside the lists: nothing to read, nothing changes.
    for (int k : {-1000, -1, count})
    {
        SwitchPattern p = {1, 1, 1, 1};
        ctrl.GetPattern(k, &p);
        DisplayType first = DISP_LCD;
        DisplayType second = DISP_LCD;
        ctrl.GetPatternDisplayTypes(k, &first, &second);
        if (p.config != 0 || p.iconId != 0 || first != DISP_NONE || second != DISP_NONE ||
            ctrl.InvolvesHdmi(k) != 0)
        {
            return ::testing::AssertionFailure() << "index " << k << " outside the list reads as a pattern";
        }
    }
    for (int k = -2; k < count + resolutions + 3; ++k)
    {
        SwitchPattern before = {};
        ctrl.GetPattern(k, &before);
        ctrl.SetIconSelected(k, 1);
        ctrl.SetIconSelected(k, 0);
        SwitchPattern after = {};
        ctrl.GetPattern(k, &after);
        if (before.iconId != after.iconId)
        {
            return ::testing::AssertionFailure() << "icon of " << k << " not restored";
        }
    }
    if (ctrl.GetPatternCount() != count || ctrl.GetResolutionCount() != resolutions)
    {
        return ::testing::AssertionFailure() << "the lists changed while being read";
    }
    return ::testing::AssertionSuccess();
}
} // namespace campaign
