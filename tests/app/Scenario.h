// A scenario of the real Switch.exe under Wine: a fresh install folder, the vendor's stand-in and
// its notebook, the registry value that names the vendor, a Switch.ini in Public Documents, and
// helpers that drive the running program and read back what it did.
#pragma once

#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace scenario
{
// What scenarios write and read back: test mode's display kinds and arrangements, a run's exit
// code, and the log's first and last lines.
namespace codes
{
constexpr int kLcd = 1;
constexpr int kDsub = 2;
constexpr int kHdmi = 4;
constexpr int kClone = 2;
constexpr int kSingle = 3;
constexpr DWORD kExitCodeOk = 0;
constexpr wchar_t kStart[] = L"----アプリケーション開始----";
constexpr wchar_t kEnd[] = L"----アプリケーション終了----";
} // namespace codes

enum class Vendor
{
    Ati,
    Intel,
    Nvidia,
};

// The [Option] section every scenario starts from (log on, short intervals), with the given
// "Key=Value\r\n" lines in place of the base lines of the same keys.
std::wstring ShortOptions(const std::wstring& overrides = L"");
// Settings for test mode: slot kinds and the active arrangement, as the back-ends read them.
std::wstring TestDisplays(std::vector<int> kinds, int config, int first, int second = 0);

class Scenario
{
public:
    Scenario();
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    const std::wstring& Folder() const { return m_Folder.Path(); }
    std::wstring NotebookFile() const { return m_Folder.Path() + L"notebook.ini"; }

    // ProviderName of the first display adapter; an empty name removes the value.
    static void SetProvider(const wchar_t* name);
    // Provider name and the stand-in of that vendor in the install folder.
    void UseVendor(Vendor vendor);

    // Writes Switch.ini (UTF-16LE with its mark); text is the whole file.
    static void WriteIni(const std::wstring& text);
    static std::wstring IniPath();
    static std::wstring LogPath();
    static std::wstring ReadIniValue(const wchar_t* key);

    // showCommand: as for ChildProcess::Start.
    bool Start(int showCommand = -1);
    // A second Switch.exe from the same folder; its exit code.
    DWORD StartSecond();
    DWORD WaitExit(DWORD timeoutMs = 30000);
    HWND WaitOverlay(DWORD timeoutMs = 10000);
    // Waits until the overlay is visible and painted (its first "WM_PAINT" is in the log).
    HWND WaitShown(DWORD timeoutMs = 10000);
    DWORD ProcessId() const { return m_Process.Id(); }
    void Push(int times = 1);

    // The log lines without their time prefix.
    static std::vector<std::wstring> Log();
    bool WaitLogLine(const std::wstring& line, DWORD timeoutMs = 10000) const;
    static int CountLine(const std::vector<std::wstring>& log, const std::wstring& line);

private:
    testing_support::TempFolder m_Folder;
    testing_support::ChildProcess m_Process;
};

// Each expected line appears in the log, in this order (other lines may lie between).
::testing::AssertionResult InOrder(const std::vector<std::wstring>& log,
                                   const std::vector<std::wstring>& lines);
// The lines that mark a given number of switches with the ids shown, etc.
std::vector<std::wstring> Selected(const std::vector<std::wstring>& log);

// Real mouse input at screen coordinates.
// Both wait until the cursor is there; false if it never arrives.
bool MoveMouse(int x, int y);
bool Click(int x, int y);
void PressKey(WORD key);
// Screen position of an overlay icon (its centre).
POINT IconCentre(HWND overlay, int index, int patternCount);
// The whole screen now, also kept as PNG in the build folder (bin\..\screenshots\name.png).
testing_support::Screenshot Screenshot(const wchar_t* name);

// Mode of the virtual desktop, restored at the end of the scope.
class DesktopModeGuard
{
public:
    DesktopModeGuard();
    ~DesktopModeGuard();
    DesktopModeGuard(const DesktopModeGuard&) = delete;
    DesktopModeGuard& operator=(const DesktopModeGuard&) = delete;
    DWORD Width() const { return m_Mode.dmPelsWidth; }
    DWORD Height() const { return m_Mode.dmPelsHeight; }

private:
    DEVMODEW m_Mode = {};
};
DEVMODEW CurrentMode();
} // namespace scenario
