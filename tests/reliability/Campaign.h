// Shared pieces of the reliability campaign: the four back-ends behind one switch, a per-test
// notebook and log, Switch.ini set aside for the test, and the checks every case ends with.
#pragma once

#include "standins/displayconfig/DisplayConfigStandIn.h"
#include "standins/notebook/Notebook.h"
#include "switch/display/DisplayCtrl.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace campaign
{
enum class Vendor
{
    Ati,
    Intel,
    Nvidia,
    Windows, // Windows' own display configuration
};
const char* VendorName(Vendor vendor);

// A back-end of the vendor, over the stand-in in the build's bin folder (Intel: registered first;
// Windows: the display-configuration stand-in in the seam, as every campaign fixture has it).
std::unique_ptr<CDisplayCtrl> MakeController(Vendor vendor);

// A file name below %TEMP% that no other test of this run uses.
std::wstring UniqueTempFile(const wchar_t* stem, const wchar_t* extension);

// Extra soak rounds asked for through PANELHOP_SOAK (0 when unset): CI runs the short campaign.
int SoakRounds();

bool WriteBytes(const std::wstring& path, const std::string& bytes);
// UTF-16LE with its FF FE mark.
bool WriteUtf16(const std::wstring& path, const std::wstring& text);

int CountPrefix(const std::vector<std::wstring>& lines, const std::wstring& prefix);

// Every value the program can read from a settings file, as text ("<none>" when absent), by
// section and key.
using SettingKey = std::pair<std::wstring, std::wstring>;
std::map<SettingKey, std::wstring> SettingsValues(const std::wstring& path);
// LastSwitch and ShowDlg: the only values the program may change.
bool IsWrittenByTheProgram(const SettingKey& key);

// Switch.ini of the common documents folder, moved aside for the life of the object and put back.
class SettingsGuard
{
public:
    SettingsGuard();
    ~SettingsGuard();
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;
    const std::wstring& Path() const { return m_Path; }
    const std::wstring& Folder() const { return m_Folder; }

private:
    std::wstring m_Folder;
    std::wstring m_Path;
    std::wstring m_Backup;
    bool m_HadFile = false;
};

// Every test of the campaign that drives a back-end: a notebook and a log of its own, the
// settings file set aside, real mode, Intel's stand-in registered and the display-configuration
// stand-in in the Windows back-end's seam.
class VendorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Saves the notebook (broadcasts off) and clears the journal and the log.
    void Use(Notebook nb);
    Notebook Reload() const;
    std::vector<std::string> Journal() const { return ReadJournal(m_Notebook); }
    // Journal lines that begin with the function name and contain `part` (when given).
    int CountCalls(const std::string& function, const std::string& part = {}) const;
    std::vector<std::wstring> Log() const { return testing_support::ReadLogLines(m_LogPath); }
    void ClearHistory() const;

    SettingsGuard m_Settings;
    ScopedDisplayConfigStandIn m_DisplayConfig;
    std::wstring m_Notebook;
    std::wstring m_LogPath;
};

// The pattern list and resolution list are what the model may ever hold: every pattern is a known
// arrangement of filled, distinct slots 0-3 with an icon; the active index and the lists stay in
// bounds; selecting and querying out-of-range indexes neither crashes nor changes anything.
::testing::AssertionResult ModelIsSane(CDisplayCtrl& ctrl);
} // namespace campaign
