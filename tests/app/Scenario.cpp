#include "tests/app/Scenario.h"

#include "standins/intel/IntelRegistration.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>

namespace scenario
{
namespace
{
constexpr wchar_t kProviderKey[] =
    L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";
constexpr wchar_t kOverlayName[] = L"Tovari Panelhop Module";

std::wstring PivraFolder()
{
    wchar_t documents[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, documents, CSIDL_COMMON_DOCUMENTS, FALSE);
    return std::wstring(documents) + L"\\Tovari\\Pivra\\";
}

void SendMouse(DWORD flags, int x, int y)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Rounded up, so that the system's scaling back (rounded down) lands on exactly this pixel.
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    input.mi.dx = (x * 65536 + width - 1) / width;
    input.mi.dy = (y * 65536 + height - 1) / height;
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof(input));
}
} // namespace

std::wstring ShortOptions(const std::wstring& overrides)
{
    static const wchar_t* const kBase[] = {L"DebugPrint=1",
                                           L"TimerInterval_Push=300",
                                           L"TimerInterval_Click=100",
                                           L"TimerInterval_MouseMove=800",
                                           L"TimerInterval_GetCurPos=150",
                                           L"TimerInterval_CheckWinP=50",
                                           L"TimerInterval_Switch=300",
                                           L"TimerInterval_Info=1500",
                                           L"TimerInterval_NMEnd=50",
                                           L"TimerInterval_RetryWC=100"};
    // The reader takes the first of two equal keys, so an override replaces the base line.
    std::wstring text = L"[Option]\r\n" + overrides;
    for (const wchar_t* line : kBase)
    {
        const std::wstring key(line, static_cast<size_t>(wcschr(line, L'=') - line + 1));
        if (overrides.find(key) != 0 && overrides.find(L"\n" + key) == std::wstring::npos)
        {
            text += std::wstring(line) + L"\r\n";
        }
    }
    return text;
}

std::wstring TestDisplays(std::vector<int> kinds, int config, int first, int second)
{
    std::wstring text = L"[ConnectedDispArray]\r\n";
    for (size_t i = 0; i < kinds.size(); ++i)
    {
        text += L"Display" + std::to_wstring(i) + L"=" + std::to_wstring(kinds[i]) + L"\r\n";
    }
    text += L"[ActiveDispConfig]\r\nDisplayConfig=" + std::to_wstring(config) + L"\r\n";
    text += L"[ActiveDispArray]\r\nDisplay0=" + std::to_wstring(first) + L"\r\nDisplay1=" +
            std::to_wstring(second) + L"\r\n";
    return text;
}

Scenario::Scenario()
{
    m_Folder.AddProgram(L"Switch.exe", L"Switch.exe");
    ::DeleteFileW(LogPath().c_str());
}

Scenario::~Scenario()
{
    m_Process.Kill();
    UnregisterIntelStandin();
}

void Scenario::SetProvider(const wchar_t* name)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProviderKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
    {
        return;
    }
    if (name == nullptr || *name == L'\0')
    {
        ::RegDeleteValueW(key, L"ProviderName");
    }
    else
    {
        ::RegSetValueExW(key, L"ProviderName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                         static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
}

void Scenario::UseVendor(Vendor vendor)
{
    switch (vendor)
    {
    case Vendor::Ati:
        SetProvider(L"ATI Technologies Inc.");
        m_Folder.AddProgram(L"atipdlxx.dll", L"atipdlxx.dll");
        break;
    case Vendor::Intel:
        SetProvider(L"Intel Corporation");
        m_Folder.AddProgram(kIntelStandinDll, kIntelStandinDll);
        RegisterIntelStandin((Folder() + kIntelStandinDll).c_str());
        break;
    case Vendor::Nvidia:
        SetProvider(L"NVIDIA");
        m_Folder.AddProgram(L"nvapi64.dll", L"nvapi64.dll");
        break;
    }
}

std::wstring Scenario::IniPath()
{
    return PivraFolder() + L"Switch.ini";
}

std::wstring Scenario::LogPath()
{
    return PivraFolder() + L"Switch.log";
}

void Scenario::WriteIni(const std::wstring& text)
{
    ::SHCreateDirectoryExW(nullptr, PivraFolder().c_str(), nullptr);
    testing_support::WriteUtf16File(IniPath(), text);
}

std::wstring Scenario::ReadIniValue(const wchar_t* key)
{
    wchar_t value[64] = {};
    ::GetPrivateProfileStringW(L"Option", key, L"", value, 64, IniPath().c_str());
    return value;
}

bool Scenario::Start(int showCommand)
{
    return m_Process.Start(Folder() + L"Switch.exe", L"", Folder(), showCommand);
}

DWORD Scenario::StartSecond()
{
    testing_support::ChildProcess second;
    if (!second.Start(Folder() + L"Switch.exe", L"", Folder()))
    {
        return STILL_ACTIVE;
    }
    return second.Wait(10000);
}

DWORD Scenario::WaitExit(DWORD timeoutMs)
{
    return m_Process.Wait(timeoutMs);
}

HWND Scenario::WaitOverlay(DWORD timeoutMs)
{
    return testing_support::WaitForWindow(kOverlayName, kOverlayName, timeoutMs);
}

HWND Scenario::WaitShown(DWORD timeoutMs)
{
    HWND overlay = WaitOverlay(timeoutMs);
    if (overlay == nullptr || !WaitLogLine(L"WM_PAINT", timeoutMs))
    {
        return nullptr;
    }
    return overlay;
}

void Scenario::Push(int times)
{
    HWND overlay = WaitOverlay(5000);
    for (int i = 0; i < times; ++i)
    {
        ::PostMessageW(overlay, WM_APP + 1, 0, 0);
    }
}

std::vector<std::wstring> Scenario::Log()
{
    std::vector<std::wstring> lines;
    for (std::wstring& line : testing_support::SplitLines(testing_support::ReadUtf16File(LogPath())))
    {
        // "[2026/12/18 14:27:23]" precedes every line.
        if (line.size() >= 21 && line[0] == L'[' && line[20] == L']')
        {
            line.erase(0, 21);
        }
        while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n'))
        {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

bool Scenario::WaitLogLine(const std::wstring& line, DWORD timeoutMs) const
{
    return testing_support::WaitUntil([&] { return CountLine(Log(), line) > 0; }, timeoutMs);
}

int Scenario::CountLine(const std::vector<std::wstring>& log, const std::wstring& line)
{
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

::testing::AssertionResult InOrder(const std::vector<std::wstring>& log,
                                   const std::vector<std::wstring>& lines)
{
    auto at = log.begin();
    for (const std::wstring& line : lines)
    {
        at = std::find(at, log.end(), line);
        if (at == log.end())
        {
            std::string all;
            for (const std::wstring& l : log)
            {
                all += testing_support::Utf8(l) + "\n";
            }
            return ::testing::AssertionFailure()
                   << "missing in order: " << testing_support::Utf8(line) << "\nlog:\n"
                   << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::wstring> Selected(const std::vector<std::wstring>& log)
{
    std::vector<std::wstring> selected;
    for (const std::wstring& line : log)
    {
        if (line.rfind(L"アイコン切り換え(", 0) == 0 && line.size() > 2 &&
            line.compare(line.size() - 2, 2, L"選択") == 0 && line.find(L"非選択") == std::wstring::npos)
        {
            selected.push_back(line);
        }
    }
    return selected;
}

bool MoveMouse(int x, int y)
{
    SendMouse(MOUSEEVENTF_MOVE, x, y);
    POINT at = {};
    return testing_support::WaitUntil([&] { return ::GetCursorPos(&at) && at.x == x && at.y == y; }, 2000);
}

bool Click(int x, int y)
{
    if (!MoveMouse(x, y))
    {
        POINT at = {};
        ::GetCursorPos(&at);
        std::fprintf(stderr, "cursor at %ld,%ld instead of %d,%d (screen %d x %d)\n", at.x, at.y, x, y,
                     ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
        return false;
    }
    // A pause between the events, as a hand gives: Wine can deliver a press that follows the move
    // at once where the pointer was before. The second move at the same place lets it catch up.
    testing_support::PumpFor(100);
    SendMouse(MOUSEEVENTF_MOVE, x, y);
    testing_support::PumpFor(100);
    SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
    testing_support::PumpFor(50);
    SendMouse(MOUSEEVENTF_LEFTUP, x, y);
    return true;
}

void PressKey(WORD key)
{
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = key;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, inputs, sizeof(INPUT));
}

POINT IconCentre(HWND overlay, int index, int patternCount)
{
    RECT window = {};
    ::GetWindowRect(overlay, &window);
    const int perRow = std::max(1, static_cast<int>((window.right - window.left - 56) / 86));
    int column = 0;
    int row = 0;
    if (index < patternCount)
    {
        column = index % perRow;
        row = index / perRow;
    }
    else
    {
        column = (index - patternCount) % perRow;
        row = (index - patternCount) / perRow + (patternCount - 1) / perRow + 1;
    }
    return {window.left + 86 * column + 34 + 40, window.top + 136 * row + 28 + 40};
}

testing_support::Screenshot Screenshot(const wchar_t* name)
{
    const std::wstring folder = testing_support::BinDir() + L"..\\screenshots\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    testing_support::Screenshot shot = testing_support::Screenshot::Capture();
    shot.SavePng(folder + name + L".png");
    return shot;
}

DEVMODEW CurrentMode()
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    ::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

DesktopModeGuard::DesktopModeGuard() : m_Mode(CurrentMode()) {}

DesktopModeGuard::~DesktopModeGuard()
{
    const DEVMODEW now = CurrentMode();
    if (now.dmPelsWidth != m_Mode.dmPelsWidth || now.dmPelsHeight != m_Mode.dmPelsHeight)
    {
        // When Wine's virtual desktop shrinks, the X pointer stays where it was, and once it lies
        // outside the desktop neither SetCursorPos nor SendInput moves it again: every later click
        // misses. So it goes inside the desktop being restored first, while it can still move.
        ::SetCursorPos(static_cast<int>(m_Mode.dmPelsWidth / 2), static_cast<int>(m_Mode.dmPelsHeight / 2));
        testing_support::PumpFor(100);
        DEVMODEW mode = m_Mode;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        ::ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_UPDATEREGISTRY, nullptr);
        // Wine's desktop settles after a resize; input sent at once can land on the old geometry.
        testing_support::PumpFor(1000);
    }
}
} // namespace scenario
