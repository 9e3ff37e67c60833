// The main demonstration on the simulated notebook: installs Panelhop with its installer, gives
// the notebook one vendor's stand-in driver, presses the hot key three times through the real chain
// (Panelhop Key -> Pivra -> Switch), lets the time-out apply, and shows what happened.
//     panelhop_demo.exe --vendor ati|intel|nvidia --displays lcd[,dsub][,hdmi] --out FOLDER [--watched]
// tools/demo.sh checks what the user typed and passes these words in lower case; --watched when the
// bench's desktop is on the user's own screen.
//
// Every wait ends as soon as what it waits for has happened; the deadlines only catch a program
// that has gone wrong.
#include "hotkey/HotKeyText.h"
#include "standins/intel/IntelRegistration.h"
#include "standins/notebook/Notebook.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "switch/common/UniqueHandle.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"
#include "tools/demo/ArrangementPicture.h"
#include "tools/demo/SwitchLog.h"

#include <windows.h>
#include <strsafe.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
constexpr wchar_t kInstallDir[] = L"C:\\Program Files\\Tovari\\Panelhop\\";
constexpr wchar_t kProviderKey[] =
    L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";
constexpr wchar_t kOverlayName[] = L"Tovari Panelhop Module";
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper";
constexpr wchar_t kSenderName[] = L"Tovari Panelhop Hotkey";
constexpr wchar_t kHotkeySection[] = L"Hotkey";
constexpr wchar_t kHotkeyKey[] = L"Key";
constexpr int kPresses = 3;
constexpr DWORD kDeadline = 30000;
// A person watching sees each press's highlight before the next press.
constexpr DWORD kWatchedPause = 1000;
// A program the installer started that is not among the processes this long has ended.
constexpr DWORD kGoneFor = 1000;
// As a shell reports a Ctrl-C. Wine turns a SIGINT into a Ctrl-C event, whose default handling
// ends the process with exit code 0: a run cut short would pass for one that went well.
constexpr UINT kInterrupted = 130;
// The time-out, the switch and its follow-up, and the sound hint all come within this.
constexpr DWORD kSwitchDeadline = 60000;
// From a window that has painted to its pixels on the bench's screen: Wine hands a window's
// drawing to the X server once its thread waits for messages again, which no one can observe.
constexpr DWORD kFrameSettle = 50;

struct Vendor
{
    const wchar_t* word;
    const wchar_t* name;
    const wchar_t* providerName;
    const wchar_t* standIn;
};

constexpr Vendor kVendors[] = {
    {L"ati", L"ATI", L"ATI Technologies Inc.", L"atipdlxx.dll"},
    {L"intel", L"Intel", L"Intel Corporation", kIntelStandinDll},
    {L"nvidia", L"NVIDIA", L"NVIDIA", L"nvapi64.dll"},
};

struct DisplayWord
{
    const wchar_t* word;
    Display (*make)(std::string name);
    const char* name;
};

constexpr DisplayWord kDisplayWords[] = {
    {L"lcd", Display::Lcd, "LCD"},
    {L"dsub", Display::Dsub, "D-SUB"},
    {L"hdmi", Display::Hdmi, "HDMI"},
};

// The two programs the installer starts, each ready once its window has its title.
struct Resident
{
    const wchar_t* name;
    const wchar_t* window; // class and title
    const wchar_t* program;
};

constexpr Resident kResidents[] = {
    {L"Pivra", kRelayName, L"Pivra.exe"},
    {L"Panelhop Key", kSenderName, L"PanelhopKey.exe"},
};

struct ModifierKey
{
    UINT modifier;
    WORD virtualKey;
};

constexpr ModifierKey kModifierKeys[] = {
    {MOD_CONTROL, VK_CONTROL},
    {MOD_ALT, VK_MENU},
    {MOD_SHIFT, VK_SHIFT},
    {MOD_WIN, VK_LWIN},
};

struct Options
{
    const Vendor* vendor = nullptr;
    Notebook notebook;    // the displays connected, none active yet
    std::wstring out;     // ends in a backslash
    bool watched = false; // the user watches the presses on their own screen
};

// What the run found out, for the summary.
struct Outcome
{
    std::wstring keyName;
    std::wstring before;
    std::wstring after;
    std::vector<std::wstring> highlights; // after each press
    bool hintShown = false;
    long long lastSwitch = 0; // the setting as Switch found it
    Screenshot desktopBefore; // kept only if the desktop changes
    std::vector<std::wstring> files;
    std::vector<std::wstring> missing; // files that could not be written
};

// A console takes UTF-16: bytes written to it are read in its code page (under a Japanese locale
// Shift JIS, which garbles UTF-8 and can swallow a line's end). A pipe or a file gets UTF-8.
void Print(const std::wstring& text)
{
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(output, &mode))
    {
        ::WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string utf8 = Utf8(text);
    ::WriteFile(output, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

BOOL WINAPI OnInterrupt(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
    {
        ::ExitProcess(kInterrupted);
    }
    return FALSE;
}

bool WriteUtf8File(const std::wstring& path, const std::wstring& text)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string utf8 = Utf8(text);
    DWORD written = 0;
    return file && ::WriteFile(file.get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) &&
           written == utf8.size();
}

std::wstring Seconds(ULONGLONG milliseconds)
{
    wchar_t text[32] = {};
    ::StringCchPrintfW(text, 32, L"%.1f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

DesktopMode CurrentMode()
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    ::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return DesktopMode{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight)};
}

std::wstring ModeText(DesktopMode mode)
{
    return std::to_wstring(mode.width) + L" x " + std::to_wstring(mode.height);
}

std::wstring LogPath()
{
    wchar_t folder[MAX_PATH] = {};
    IniCtrl::GetCommonDocumentsFolder(folder, MAX_PATH);
    return std::wstring(folder) + names::kLogFile;
}

int ParseOptions(int argc, wchar_t** argv, Options* options)
{
    std::wstring vendor;
    std::wstring displays;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring option = argv[i];
        if (option == L"--watched")
        {
            options->watched = true;
            continue;
        }
        std::wstring* value = option == L"--vendor"     ? &vendor
                              : option == L"--displays" ? &displays
                              : option == L"--out"      ? &options->out
                                                        : nullptr;
        if (value == nullptr || i + 1 >= argc)
        {
            return 0;
        }
        *value = argv[++i];
    }
    for (const Vendor& v : kVendors)
    {
        if (vendor == v.word)
        {
            options->vendor = &v;
        }
    }
    if (options->vendor == nullptr || displays.empty() || options->out.empty())
    {
        return 0;
    }
    if (options->out.back() != L'\\')
    {
        options->out += L'\\';
    }
    std::vector<std::wstring> words;
    for (size_t start = 0; start <= displays.size();)
    {
        const size_t comma = std::min(displays.find(L',', start), displays.size());
        words.push_back(displays.substr(start, comma - start));
        start = comma + 1;
    }
    bool lcd = false;
    for (const DisplayWord& display : kDisplayWords)
    {
        const auto count = std::count(words.begin(), words.end(), display.word);
        if (count > 1)
        {
            return 0;
        }
        if (count == 1)
        {
            options->notebook.Add(display.make(display.name));
            lcd = lcd || display.make == Display::Lcd;
        }
    }
    return lcd && options->notebook.Displays().size() == words.size() ? 1 : 0;
}

std::wstring ConnectedText(const Notebook& notebook)
{
    std::wstring text;
    const size_t count = notebook.Displays().size();
    for (size_t i = 0; i < count; ++i)
    {
        text += (i == 0 ? L"" : i + 1 == count ? L" and " : L", ") + Widen(notebook.Displays()[i].name);
    }
    return text + (count == 1 ? L" is connected" : L" are connected");
}

// Down in the order of the key's text, up in reverse, as a person presses a hot key.
void PressHotKey(const HotKey& key)
{
    std::vector<WORD> keys;
    for (const ModifierKey& modifier : kModifierKeys)
    {
        if ((key.modifiers & modifier.modifier) != 0)
        {
            keys.push_back(modifier.virtualKey);
        }
    }
    keys.push_back(static_cast<WORD>(key.virtualKey));
    std::vector<INPUT> inputs(2 * keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        INPUT& up = inputs[inputs.size() - 1 - i];
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = keys[i];
        up.ki.dwFlags = KEYEVENTF_KEYUP;
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool NeedsPaint(HWND window)
{
    bool pending = ::GetUpdateRect(window, nullptr, FALSE) != FALSE;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM parameter) -> BOOL
        {
            bool* pending = reinterpret_cast<bool*>(parameter);
            *pending = *pending || ::GetUpdateRect(child, nullptr, FALSE) != FALSE;
            return !*pending;
        },
        reinterpret_cast<LPARAM>(&pending));
    return pending;
}

// Returns once the window and its controls have painted and the frame is on the screen. A sent
// message is handled before any paint, so a round trip alone may come back before the controls
// have drawn; once nothing is left to paint, it comes back after the last paint has ended.
void WaitPainted(HWND window)
{
    WaitUntil([&] { return !NeedsPaint(window); }, kDeadline);
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kDeadline, &result);
    PumpFor(kFrameSettle);
}

void Save(const Screenshot& shot, const std::wstring& folder, const wchar_t* name, const wchar_t* what,
          Outcome* outcome)
{
    if (shot.SavePng(folder + name))
    {
        outcome->files.push_back(name);
    }
    else
    {
        Print(L"   (no screenshot of " + std::wstring(what) + L")\n");
        outcome->missing.push_back(name);
    }
}

void Shoot(const std::wstring& folder, const wchar_t* name, const wchar_t* what, Outcome* outcome)
{
    Save(Screenshot::Capture(), folder, name, what, outcome);
}

// The texts of a message box: what a program that shows one has to say.
std::wstring BoxText(HWND box)
{
    std::wstring text;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM parameter) -> BOOL
        {
            wchar_t className[16] = {};
            wchar_t line[1024] = {};
            ::GetClassNameW(child, className, 16);
            if (_wcsicmp(className, L"Static") == 0 && ::GetWindowTextW(child, line, 1024) > 0)
            {
                std::wstring* all = reinterpret_cast<std::wstring*>(parameter);
                *all += (all->empty() ? L"" : L" ") + std::wstring(line);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    std::replace(text.begin(), text.end(), L'\n', L' ');
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    return text;
}

// Empty once the program's window is there; else why it is not: it has ended (or never started),
// it shows a message box instead (answered, so that it can end), or it has no window in time.
std::wstring WaitForResident(const Resident& resident)
{
    std::wstring problem;
    ULONGLONG goneSince = 0;
    const auto settled = [&]
    {
        if (::FindWindowW(resident.window, resident.window) != nullptr)
        {
            problem.clear();
            return true;
        }
        const std::vector<ProcessEntry> processes = FindProcesses(resident.program);
        if (processes.empty())
        {
            const ULONGLONG now = ::GetTickCount64();
            goneSince = goneSince == 0 ? now : goneSince;
            problem = std::wstring(resident.program) + L" is not running: it ended, or never started";
            return now - goneSince >= kGoneFor;
        }
        goneSince = 0;
        for (const ProcessEntry& process : processes)
        {
            const HWND box = FindWindowOfProcess(process.id, L"#32770");
            if (box != nullptr && ::IsWindowVisible(box))
            {
                problem = L"it shows the message \"" + BoxText(box) + L"\" (answered with OK)";
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                return true;
            }
        }
        problem = L"it runs, but its window \"" + std::wstring(resident.window) + L"\" did not come within " +
                  Seconds(kDeadline);
        return false;
    };
    WaitUntil(settled, kDeadline);
    return problem;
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

// The stand-in, the vendor's registry value and the notebook file, as a notebook with this
// vendor's driver has them.
bool SetUpNotebook(const Vendor& vendor, const Notebook& notebook, const std::wstring& notebookPath)
{
    const std::wstring standIn = std::wstring(kInstallDir) + vendor.standIn;
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", nullptr);
    if (!notebook.Save(notebookPath) ||
        !::CopyFileW((BinDir() + vendor.standIn).c_str(), standIn.c_str(), FALSE))
    {
        return false;
    }
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProviderKey, L"ProviderName", REG_SZ, vendor.providerName,
                      static_cast<DWORD>((wcslen(vendor.providerName) + 1) * sizeof(wchar_t)));
    if (vendor.standIn == kIntelStandinDll)
    {
        RegisterIntelStandin(standIn.c_str());
    }
    return true;
}

void TearDownNotebook(const Vendor& vendor, const std::wstring& notebookPath)
{
    ::DeleteFileW((std::wstring(kInstallDir) + vendor.standIn).c_str());
    ::DeleteFileW(notebookPath.c_str());
    ::DeleteFileW((notebookPath + L".journal").c_str());
    if (vendor.standIn == kIntelStandinDll)
    {
        UnregisterIntelStandin();
    }
}

// What a press did: opened the overlay, or moved the highlight (round from the last pattern).
std::wstring PressText(int press, const SwitchLog& log, int index, int previous)
{
    const std::wstring pattern = PatternAt(log, index);
    if (press == 1)
    {
        const size_t count = log.patternIcons.size();
        return L"press 1: the overlay opens with " + std::to_wstring(count) +
               (count == 1 ? L" pattern" : L" patterns") + L"; the active one is highlighted: " + pattern;
    }
    return L"press " + std::to_wstring(press) +
           (index <= previous ? L": the highlight wraps round to " : L": the highlight moves on to ") +
           pattern;
}

// Step 2: the notebook with the LCD alone on, and the log switched on.
int SetUpStep(const Options& options, const std::wstring& notebookPath, Notebook* before, DesktopMode* mode,
              Outcome* outcome)
{
    *mode = CurrentMode();
    *before = options.notebook;
    before->SetActive(Arrangement::Single, "LCD");
    Print(L"2. The simulated notebook: " + ConnectedText(*before) + L"; the LCD alone is on, at " +
          ModeText(*mode) + L"; " + options.vendor->name + L"'s driver (our stand-in)\n");
    if (!SetUpNotebook(*options.vendor, *before, notebookPath))
    {
        Print(L"   cannot set up the notebook\n");
        return 1;
    }
    IniCtrl::GetInstance()->WriteInt(ini::kOption, ini::kDebugPrint, 1);
    outcome->lastSwitch = IniCtrl::GetInstance()->GetLastSwitch();
    ::DeleteFileW(LogPath().c_str());
    outcome->before = DescribeArrangement(*before) + L" (desktop " + ModeText(*mode) + L")";
    return 0;
}

// Step 3: the two resident programs, and the key Panelhop Key has registered.
int HotKeyStep(HotKey* key, Outcome* outcome)
{
    for (const Resident& resident : kResidents)
    {
        const std::wstring problem = WaitForResident(resident);
        if (!problem.empty())
        {
            Print(L"3. " + std::wstring(resident.name) + L" did not start (the installer starts it): " +
                  problem + L"\n");
            return 1;
        }
    }
    wchar_t keyText[64] = {};
    IniCtrl::GetInstance()->ReadString(kHotkeySection, kHotkeyKey, kDefaultHotKey, keyText, 64);
    outcome->keyName = keyText;
    Print(L"3. Pivra and Panelhop Key run (the installer started them); the hot key is " + outcome->keyName +
          L" (Switch.ini, [Hotkey] Key)\n");
    if (!ParseHotKey(keyText, key))
    {
        Print(L"   Panelhop Key cannot register that key\n");
        return 1;
    }
    outcome->desktopBefore = Screenshot::Capture();
    return 0;
}

// Step 4: each press once the one before is on the screen. Hands back the Switch they reached.
int PressStep(const Options& options, const HotKey& key, UniqueKernelHandle* switchProcess,
              ULONGLONG* lastPress, Outcome* outcome)
{
    Print(L"4. Pressing " + outcome->keyName + L" three times; each press is shown before the next" +
          (options.watched ? L", a second apart\n" : L"\n"));
    HWND overlay = nullptr;
    int previous = -1;
    for (int press = 1; press <= kPresses; ++press)
    {
        if (press > 1 && options.watched)
        {
            PumpFor(kWatchedPause);
        }
        PressHotKey(key);
        *lastPress = ::GetTickCount64();
        if (press == 1)
        {
            overlay = WaitForWindow(kOverlayName, kOverlayName, kDeadline);
            DWORD processId = 0;
            ::GetWindowThreadProcessId(overlay, &processId);
            switchProcess->reset(
                ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        }
        SwitchLog log;
        const auto painted = [&]
        {
            log = ReadSwitchLog(LogPath());
            return log.pushes == press - 1 && log.paintedSincePush;
        };
        if (!*switchProcess || !WaitUntil(painted, kDeadline))
        {
            Print(press == 1 ? L"   the overlay did not open\n"
                             : L"   the press did not reach the overlay\n");
            return 1;
        }
        WaitPainted(overlay);
        const int index = press == 1 ? log.activeIndex : log.highlights.empty() ? -1 : log.highlights.back();
        outcome->highlights.push_back(PatternAt(log, index));
        Print(L"   " + PressText(press, log, index, previous) + L"\n");
        previous = index;
        wchar_t name[32] = {};
        ::StringCchPrintfW(name, 32, L"%d-press.png", press);
        Shoot(options.out, name, L"a press", outcome);
    }
    return 0;
}

// Step 5: the time-out applies, the sound hint comes when HDMI is involved, Switch ends.
int SwitchStep(const Options& options, HANDLE switchProcess, ULONGLONG lastPress, Outcome* outcome)
{
    Print(L"5. Waiting for the time-out (" + Seconds(IniCtrl::GetInstance()->GetTimerPush()) +
          L" after the last press) to apply the highlighted pattern\n");
    const DWORD switchId = ::GetProcessId(switchProcess);
    HWND hint = nullptr;
    const auto hintOrEnd = [&]
    {
        const HWND dialog = FindWindowOfProcess(switchId, L"#32770");
        hint = dialog != nullptr && ::IsWindowVisible(dialog) ? dialog : nullptr;
        return hint != nullptr || ::WaitForSingleObject(switchProcess, 0) == WAIT_OBJECT_0;
    };
    WaitUntil(hintOrEnd, kSwitchDeadline);
    if (hint != nullptr)
    {
        outcome->hintShown = true;
        Print(
            L"   " + Seconds(::GetTickCount64() - lastPress) +
            L" after the last press: the sound hint (the new arrangement includes HDMI), answered with OK\n");
        WaitPainted(hint);
        Shoot(options.out, L"4-sound-hint.png", L"the sound hint", outcome);
        ::PostMessageW(hint, WM_COMMAND, IDOK, 0);
    }
    if (::WaitForSingleObject(switchProcess, kDeadline) != WAIT_OBJECT_0)
    {
        Print(L"   Switch did not end\n");
        return 1;
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(switchProcess, &exitCode);
    Print(L"   " + Seconds(::GetTickCount64() - lastPress) +
          L" after the last press: Switch ends, exit code " + std::to_wstring(exitCode) + L"\n");
    WaitPainted(::GetDesktopWindow()); // where the overlay and the hint were
    // The bench has one desktop: unless the resolution changed, it looks as it did before.
    const Screenshot after = Screenshot::Capture();
    if (after.SamePicture(outcome->desktopBefore))
    {
        Print(L"   the desktop looks as before the presses (arrangement.png shows the switch)\n");
    }
    else
    {
        Print(L"   the desktop has changed: 0-desktop.png and 5-after.png show it before and after\n");
        Save(outcome->desktopBefore, options.out, L"0-desktop.png", L"the desktop before", outcome);
        Save(after, options.out, L"5-after.png", L"the desktop after", outcome);
    }
    return exitCode == 0 ? 0 : 1;
}

// Step 6: the picture before and after, the whole log in a file and the lines that matter.
int ResultStep(const Options& options, const std::wstring& notebookPath, const Notebook& before,
               DesktopMode modeBefore, Outcome* outcome)
{
    Notebook after;
    after.Load(notebookPath);
    const DesktopMode modeAfter = CurrentMode();
    outcome->after = DescribeArrangement(after) + L" (desktop " + ModeText(modeAfter) + L")";
    if (SaveArrangementPicture(options.out + L"arrangement.png", before, modeBefore, after, modeAfter))
    {
        outcome->files.push_back(L"arrangement.png");
    }
    else
    {
        outcome->missing.push_back(L"arrangement.png");
    }

    const SwitchLog log = ReadSwitchLog(LogPath());
    std::wstring full;
    for (const std::wstring& line : log.lines)
    {
        full += line + L"\n";
    }
    if (WriteUtf8File(options.out + L"switch-log.txt", full))
    {
        outcome->files.push_back(L"switch-log.txt");
    }
    else
    {
        outcome->missing.push_back(L"switch-log.txt");
    }
    Print(L"6. Switch.log, the lines that matter (all " + std::to_wstring(log.lines.size()) +
          L" lines in switch-log.txt)\n");
    for (const std::wstring& line : DigestLog(log, outcome->lastSwitch))
    {
        Print(line + L"\n");
    }
    return log.ended ? 0 : 1;
}

// Steps 2 to 6: from the notebook to the log. 0 when everything happened as it should.
int RunDemo(const Options& options, const std::wstring& notebookPath, Outcome* outcome)
{
    IniCtrl::GetInstance()->SetDefaultPath();
    Notebook before;
    DesktopMode modeBefore;
    HotKey key = {};
    UniqueKernelHandle switchProcess;
    ULONGLONG lastPress = 0;
    if (SetUpStep(options, notebookPath, &before, &modeBefore, outcome) != 0 ||
        HotKeyStep(&key, outcome) != 0 || PressStep(options, key, &switchProcess, &lastPress, outcome) != 0)
    {
        return 1;
    }
    const int switched = SwitchStep(options, switchProcess.get(), lastPress, outcome);
    return ResultStep(options, notebookPath, before, modeBefore, outcome) != 0 ? 1 : switched;
}

void PrintSummary(const Outcome& outcome, ULONGLONG took)
{
    std::wstring presses;
    for (size_t i = 0; i < outcome.highlights.size(); ++i)
    {
        presses += (i == 0 ? L"the overlay opened on " : L", then ") + outcome.highlights[i];
    }
    std::vector<std::wstring> names = outcome.files;
    std::sort(names.begin(), names.end()); // in the order of the run: 0-desktop.png first
    std::wstring files;
    for (const std::wstring& file : names)
    {
        files += (files.empty() ? L"" : L", ") + file;
    }
    Print(L"\nSummary\n");
    Print(L"  before:   " + outcome.before + L"\n");
    Print(L"  presses:  " + std::to_wstring(kPresses) + L" x " + outcome.keyName + L": " + presses + L"\n");
    Print(L"  after:    " + outcome.after + L", applied by the time-out" +
          (outcome.hintShown ? L"; the sound hint was shown and answered" : L"") + L"\n");
    Print(L"  took:     " + Seconds(took) + L" from the install to the uninstall\n");
    Print(L"  files:    " + files + L"\n");
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options))
    {
        Print(L"usage: panelhop_demo.exe --vendor ati|intel|nvidia --displays lcd[,dsub][,hdmi] --out "
              L"FOLDER [--watched]\n");
        return 2;
    }
    ::SetConsoleCtrlHandler(OnInterrupt, TRUE);
    const ULONGLONG started = ::GetTickCount64();
    ::CreateDirectoryW(options.out.c_str(), nullptr);

    Print(L"1. Installing Panelhop with its installer (silent), with a fresh Switch.ini\n");
    Uninstall();
    // The installer keeps a user's settings; this notebook starts from the installer's defaults.
    IniCtrl::GetInstance()->SetDefaultPath();
    ::DeleteFileW(IniCtrl::GetInstance()->GetPath());
    const DesktopMode desktop = CurrentMode();
    if (!Run(BinDir() + L"..\\installer\\" + PANELHOP_SETUP_NAME, L"/S"))
    {
        Print(L"   the installer failed\n");
        return 1;
    }

    const std::wstring notebookPath = std::wstring(kInstallDir) + L"notebook.ini";
    Outcome outcome;
    int result = RunDemo(options, notebookPath, &outcome);

    Print(L"7. Uninstalling (the settings and the log stay)\n");
    TearDownNotebook(*options.vendor, notebookPath);
    Uninstall();
    // The follow-up may have given the desktop its highest resolution; the bench keeps its own.
    if (CurrentMode().width != desktop.width || CurrentMode().height != desktop.height)
    {
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = static_cast<DWORD>(desktop.width);
        mode.dmPelsHeight = static_cast<DWORD>(desktop.height);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        // Wine's desktop strands a pointer that lies outside it after shrinking: put it inside first.
        ::SetCursorPos(desktop.width / 2, desktop.height / 2);
        ::ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_UPDATEREGISTRY, nullptr);
    }
    // The summary names only files that are there.
    std::wstring missing;
    for (const std::wstring& file : outcome.missing)
    {
        missing += (missing.empty() ? L"" : L", ") + file;
    }
    for (const std::wstring& file : outcome.files)
    {
        if (!FileExists(options.out + file))
        {
            missing += (missing.empty() ? L"" : L", ") + file;
        }
    }
    if (!missing.empty())
    {
        Print(L"   missing in the output folder: " + missing + L"\n");
        result = 1;
    }
    if (result == 0)
    {
        PrintSummary(outcome, ::GetTickCount64() - started);
    }
    return result;
}
