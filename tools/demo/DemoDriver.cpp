// The main demonstration on the simulated notebook: installs Panelhop with its installer, gives
// the notebook one vendor's stand-in driver, presses the hot key three times through the real chain
// (Panelhop Key -> Pivra -> Switch), lets the time-out apply, and shows what happened.
//     panelhop_demo.exe [--vendor ati|intel|nvidia] [--displays lcd,dsub,hdmi] [--out FOLDER]
#include "standins/intel/IntelRegistration.h"
#include "standins/notebook/Notebook.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

#include <windows.h>
#include <strsafe.h>

#include <string>

using namespace testing_support;

namespace
{
constexpr wchar_t kInstallDir[] = L"C:\\Program Files\\Tovari\\Panelhop\\";
constexpr wchar_t kSettingsDir[] = L"C:\\users\\Public\\Documents\\Tovari\\Pivra\\";
constexpr wchar_t kProviderKey[] =
    L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";
constexpr wchar_t kOverlayName[] = L"Tovari Panelhop Module";
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper";
constexpr wchar_t kSenderName[] = L"Tovari Panelhop Hotkey";
constexpr DWORD kDeadline = 30000;

struct Vendor
{
    const wchar_t* name;
    const wchar_t* providerName;
    const wchar_t* standIn;
};

constexpr Vendor kVendors[] = {
    {L"ati", L"ATI Technologies Inc.", L"atipdlxx.dll"},
    {L"intel", L"Intel Corporation", kIntelStandinDll},
    {L"nvidia", L"NVIDIA", L"nvapi64.dll"},
};

void Print(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                           0, nullptr, nullptr);
    std::string utf8(size > 0 ? size : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], size, nullptr,
                          nullptr);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
                nullptr);
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::wstring DescribeArrangement(const std::wstring& notebookPath)
{
    Notebook notebook;
    if (!notebook.Load(notebookPath))
    {
        return L"(notebook unreadable)";
    }
    std::wstring text = Widen(ArrangementName(notebook.Active()));
    for (const std::string& name : {notebook.ActiveFirst(), notebook.ActiveSecond()})
    {
        if (!name.empty())
        {
            text += L" " + Widen(name);
        }
    }
    return text;
}

void PressHotKey()
{
    INPUT inputs[6] = {};
    const WORD keys[3] = {VK_LWIN, VK_SHIFT, VK_F3}; // the default key (hotkey/HotKeyText.h)
    for (int i = 0; i < 3; ++i)
    {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[5 - i].type = INPUT_KEYBOARD;
        inputs[5 - i].ki.wVk = keys[i];
        inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    ::SendInput(6, inputs, sizeof(INPUT));
}

void Shoot(const std::wstring& folder, const wchar_t* name, const wchar_t* step)
{
    const std::wstring path = folder + name;
    Print(Screenshot::Capture().SavePng(path) ? L"  screenshot " + std::wstring(step) + L": " + path + L"\n"
                                              : L"  (no screenshot for " + std::wstring(step) + L")\n");
}

bool Run(const std::wstring& program, const std::wstring& arguments)
{
    ChildProcess process;
    return process.Start(program, arguments) && process.Wait(kDeadline * 2) == 0;
}

void Uninstall()
{
    const std::wstring uninstaller = std::wstring(kInstallDir) + L"Uninstall.exe";
    if (FileExists(uninstaller))
    {
        Run(uninstaller, L"/S");
        WaitUntil([&] { return !FileExists(uninstaller); }, kDeadline);
    }
}

std::wstring ArgumentAfter(int argc, wchar_t** argv, const wchar_t* option, const wchar_t* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (wcscmp(argv[i], option) == 0)
        {
            return argv[i + 1];
        }
    }
    return fallback;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring vendorName = ArgumentAfter(argc, argv, L"--vendor", L"intel");
    const std::wstring displays = ArgumentAfter(argc, argv, L"--displays", L"lcd,dsub,hdmi");
    std::wstring out = ArgumentAfter(argc, argv, L"--out", (BinDir() + L"..\\demo\\").c_str());
    if (out.back() != L'\\')
    {
        out += L'\\';
    }
    ::CreateDirectoryW(out.c_str(), nullptr);

    const Vendor* vendor = nullptr;
    for (const Vendor& v : kVendors)
    {
        if (vendorName == v.name)
        {
            vendor = &v;
        }
    }
    if (vendor == nullptr)
    {
        Print(L"unknown vendor " + vendorName + L" (ati, intel or nvidia)\n");
        return 2;
    }

    Print(L"1. Installing Panelhop with its installer (silent), with a fresh Switch.ini\n");
    Uninstall();
    // The installer keeps a user's settings; this notebook starts from the installer's defaults.
    const std::wstring settings = std::wstring(kSettingsDir) + L"Switch.ini";
    ::DeleteFileW(settings.c_str());
    DEVMODEW desktop = {};
    desktop.dmSize = sizeof(desktop);
    ::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &desktop);
    if (!Run(BinDir() + L"..\\installer\\" + PANELHOP_SETUP_NAME, L"/S"))
    {
        Print(L"   the installer failed\n");
        return 1;
    }

    Print(L"2. Simulated notebook: " + displays + L" connected, LCD alone active, " + vendor->providerName +
          L" driver\n");
    Notebook notebook;
    for (const wchar_t* kind : {L"lcd", L"dsub", L"hdmi"})
    {
        if (displays.find(kind) == std::wstring::npos)
        {
            continue;
        }
        notebook.Add(wcscmp(kind, L"lcd") == 0    ? Display::Lcd("LCD")
                     : wcscmp(kind, L"dsub") == 0 ? Display::Dsub("D-SUB")
                                                  : Display::Hdmi("HDMI"));
    }
    notebook.SetActive(Arrangement::Single, "LCD");
    const std::wstring notebookPath = std::wstring(kInstallDir) + L"notebook.ini";
    const std::wstring standIn = std::wstring(kInstallDir) + vendor->standIn;
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", nullptr);
    if (!notebook.Save(notebookPath) ||
        !::CopyFileW((BinDir() + vendor->standIn).c_str(), standIn.c_str(), FALSE))
    {
        Print(L"   cannot set up the notebook\n");
        return 1;
    }
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProviderKey, L"ProviderName", REG_SZ, vendor->providerName,
                      static_cast<DWORD>((wcslen(vendor->providerName) + 1) * sizeof(wchar_t)));
    if (vendor->standIn == kIntelStandinDll)
    {
        RegisterIntelStandin(standIn.c_str());
    }
    ::WritePrivateProfileStringW(L"Option", L"DebugPrint", L"1", settings.c_str());
    ::DeleteFileW((std::wstring(kSettingsDir) + L"Switch.log").c_str());
    Print(L"   arrangement before: " + DescribeArrangement(notebookPath) + L"\n");

    Print(L"3. Pivra and Panelhop Key are running (started by the installer)\n");
    if (WaitForWindow(kRelayName, kRelayName, kDeadline) == nullptr ||
        WaitForWindow(kSenderName, kSenderName, kDeadline) == nullptr)
    {
        Print(L"   they did not start\n");
        return 1;
    }
    Shoot(out, L"0-desktop.png", L"before the first press");

    Print(L"4. Pressing Win+Shift+F3 three times\n");
    for (int press = 1; press <= 3; ++press)
    {
        PressHotKey();
        if (press == 1 && WaitForWindow(kOverlayName, kOverlayName, kDeadline) == nullptr)
        {
            Print(L"   the overlay did not open\n");
            return 1;
        }
        PumpFor(700);
        wchar_t name[32] = {};
        wchar_t step[32] = {};
        ::StringCchPrintfW(name, 32, L"%d-press.png", press);
        ::StringCchPrintfW(step, 32, L"press %d", press);
        Shoot(out, name, step);
    }

    Print(L"5. Waiting for the time-out to apply the highlighted pattern\n");
    const auto overlayGone = [] { return ::FindWindowW(kOverlayName, kOverlayName) == nullptr; };
    HWND hint = nullptr;
    WaitUntil(
        [&] {
            return overlayGone() && ((hint = ::FindWindowW(L"#32770", L"ディスプレイの切り換え")) != nullptr);
        },
        kDeadline);
    if (hint != nullptr)
    {
        PumpFor(500);
        Shoot(out, L"5-audio-hint.png", L"the sound hint after an HDMI switch");
        ::PostMessageW(hint, WM_COMMAND, IDOK, 0);
    }
    WaitUntil([] { return ::OpenMutexW(SYNCHRONIZE, FALSE, L"Tovari Panelhop Module") == nullptr; },
              kDeadline);
    PumpFor(500);
    Shoot(out, L"6-after.png", L"after the switch");

    Print(L"6. Switch.log\n");
    const std::string log = ReadFileBytes(std::wstring(kSettingsDir) + L"Switch.log");
    if (log.size() > 2)
    {
        Print(std::wstring(reinterpret_cast<const wchar_t*>(log.data() + 2),
                           (log.size() - 2) / sizeof(wchar_t)));
    }
    Print(L"   arrangement after: " + DescribeArrangement(notebookPath) + L"\n");

    Print(L"7. Uninstalling (the settings and the log stay)\n");
    ::DeleteFileW(standIn.c_str());
    ::DeleteFileW(notebookPath.c_str());
    ::DeleteFileW((notebookPath + L".journal").c_str());
    if (vendor->standIn == kIntelStandinDll)
    {
        UnregisterIntelStandin();
    }
    Uninstall();
    // The follow-up may have given the desktop its highest resolution; the bench keeps its own.
    desktop.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    ::ChangeDisplaySettingsExW(nullptr, &desktop, nullptr, CDS_UPDATEREGISTRY, nullptr);
    Print(L"Screenshots: " + out + L"\n");
    return 0;
}
