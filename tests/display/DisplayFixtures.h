// What the display tests share: the real Switch.ini, the process-wide log, a seam with invented
// displays, and a back-end of our own.
#pragma once

#include "switch/display/DisplayCtrl.h"
#include "switch/display/DisplayModes.h"

#include <windows.h>

#include <string>
#include <vector>

namespace displaytest
{
// The settings file CDisplayCtrl reads (<common documents>\Tovari\Pivra\Switch.ini), empty for the
// test; whatever was there before comes back at the end of the scope.
class SettingsFile
{
public:
    SettingsFile();
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    void Set(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    void Set(const wchar_t* section, const wchar_t* key, int value) const;
    const std::wstring& Path() const { return m_Path; }

private:
    std::wstring m_Path;
    std::vector<unsigned char> m_Saved;
    bool m_Existed = false;
};

// The lines the process-wide log receives from construction on, without their time prefix and
// line end.  The log writes to one temporary file for the whole test program.
class LogCapture
{
public:
    LogCapture();
    std::vector<std::wstring> Lines() const;

private:
    size_t m_Start = 0;
};

// Invented mode lists for "\\.\Display1" and "\\.\Display2" (or the names given) behind the seam, the
// devices asked for (once per enumeration and per current-mode query), and a journal of the mode
// changes asked for.  The real functions come back at the end of the scope.
struct ModeChange
{
    std::wstring device;
    DEVMODEW mode;
    DWORD flags;
};

class FakeDisplays
{
public:
    FakeDisplays();
    ~FakeDisplays();
    FakeDisplays(const FakeDisplays&) = delete;
    FakeDisplays& operator=(const FakeDisplays&) = delete;

    std::wstring name1 = L"\\\\.\\Display1";
    std::wstring name2 = L"\\\\.\\Display2";
    std::vector<DEVMODEW> display1;
    std::vector<DEVMODEW> display2;
    std::vector<std::wstring> asked;
    DEVMODEW current = {};
    bool currentKnown = true;
    LONG testResult = DISP_CHANGE_SUCCESSFUL;
    LONG applyResult = DISP_CHANGE_SUCCESSFUL;
    std::vector<ModeChange> changes;

private:
    DisplayModeApi m_Saved;
};

DEVMODEW Mode(DWORD width, DWORD height, DWORD hz = 60, DWORD bpp = 32);

// A back-end that takes its displays from the settings file, as the real ones do in test mode,
// with answers and failures the test chooses.
class TestCtrl : public CDisplayCtrl
{
public:
    int ReadConnectedDisplays() override;
    int ReadActiveDisplays() override;
    int ApplyPattern(int) override { return 0; }
    int IsDdcUnsupported() override;

    int connectedResult = 0;
    int activeResult = 0;
    int ddcUnsupported = 0;
    int ddcAsked = 0;

    // Direct access for the cases settings cannot express.
    void SetConnected(int slot, DisplayType type) { m_ConnectedDispArray[slot] = type; }
    void SetActive(PatternConfig config, int first, int second)
    {
        m_ActiveDispConfig = config;
        m_ActiveDispArray[0] = first;
        m_ActiveDispArray[1] = second;
    }
    PatternConfig ActiveConfig() const { return m_ActiveDispConfig; }
    int ActiveSlot(int i) const { return m_ActiveDispArray[i]; }
    DisplayType Connected(int slot) const { return m_ConnectedDispArray[slot]; }
    int WiDiSupport() const { return m_WiDiSupport; }
    int DsubExtendMask() const { return m_DsubExtendMask; }
    WORD IconOf(PatternConfig config, int a, int b, int selected) const
    {
        return LookupIconId(config, a, b, selected);
    }
};

struct Size
{
    DWORD width;
    DWORD height;
    bool operator==(const Size& other) const { return width == other.width && height == other.height; }
};
std::ostream& operator<<(std::ostream& out, const Size& size);

// The resolution list as sizes, in order.
std::vector<Size> Resolutions(CDisplayCtrl& ctrl);
} // namespace displaytest
