// Shared set-up of the Intel tests: the stand-in registered in the prefix, a notebook and a log per
// test, and a back-end whose protected state the tests can read and seed.
#pragma once

#include "standins/intel/IntelRegistration.h"
#include "standins/notebook/Notebook.h"
#include "switch/common/DebugLog.h"
#include "switch/display/DispCtrlIntel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TestIntel : public CDisplayCtrlIntel
{
public:
    using CDisplayCtrlIntel::CreateCUIExternal;
    using CDisplayCtrlIntel::FindDeviceUid;

    const INT32* Connected() const { return m_ConnectedDispArray; }
    INT32 ActiveConfig() const { return m_ActiveDispConfig; }
    INT32 Active(int i) const { return m_ActiveDispArray[i]; }
    bool HasObject() const { return static_cast<bool>(m_CUIExternal); }
    void SetPatterns(const std::vector<SwitchPattern>& patterns);
};

constexpr DWORD kUidLcd = 0x51;
constexpr DWORD kUidHdmi = 0x77;
constexpr DWORD kUidDsub = 0x33;

// LCD and HDMI on the first adapter (uids kUidLcd, kUidHdmi), the LCD alone active.
Notebook LcdAndHdmi();

// Calls DllRegisterServer of the stand-in beside the test program.
HRESULT RegisterThroughDll();

class IntelTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Saves the notebook without broadcasts and clears the journal.
    void Use(Notebook nb);
    std::vector<std::string> Journal() const { return ReadJournal(m_Notebook); }
    // Journal lines of one function of the stand-in.
    std::vector<std::string> Calls(const std::string& function) const;
    Notebook Reload() const;
    // Log lines without their time prefix.
    std::vector<std::wstring> LogLines() const;
    void ClearLog() const;

    std::wstring m_Notebook;
    std::wstring m_LogPath;
};

// The bytes after "block=" of a journal line.
std::vector<BYTE> BlockOf(const std::string& line);
DWORD DwordAt(const std::vector<BYTE>& bytes, size_t offset);
std::wstring NameAt(const std::vector<BYTE>& bytes, size_t offset);

// Switch.ini in the common documents folder, replaced for one test and put back afterwards.
class SettingsFile
{
public:
    SettingsFile();
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    void Set(const wchar_t* section, const wchar_t* key, int value) const;

private:
    std::wstring m_Path;
    std::wstring m_Backup;
    bool m_HadFile = false;
};
