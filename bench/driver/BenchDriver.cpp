// The benchmark driver: runs the product and a baseline program of ours alternately under the same
// conditions and writes a Markdown table of the figures (median, extremes, the baseline's median and
// the median of the paired ratios).
//   bench_driver.exe RESULT_FILE
// BENCH_RUNS (default 20) and BENCH_IDLE_SECONDS (default 60) change how much is measured;
// BENCH_ONLY ("overlay", "stages" or both, comma-separated) measures only those figures.
#include "bench/BenchShared.h"
#include "bench/driver/ProcessCost.h"
#include "bench/driver/ScreenProbe.h"
#include "bench/driver/Stages.h"
#include "bench/driver/Stats.h"

#include "standins/intel/IntelRegistration.h"
#include "standins/notebook/Notebook.h"
#include "switch/common/UniqueHandle.h"
#include "tests/support/TestSupport.h"

#include <windows.h>
#include <shlobj.h>
#include <strsafe.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using bench::NowMs;
using bench::ScreenProbe;
using testing_support::BinDir;
using testing_support::ChildProcess;

constexpr UINT MESSAGE_RELAY_SWITCH = WM_APP + 0x13E;
constexpr UINT MESSAGE_PUSH_BUTTON = WM_APP + 1;
constexpr wchar_t kOverlayName[] = L"Tovari Panelhop Module";
constexpr wchar_t kRelayName[] = L"Tovari Panelhopper";
constexpr wchar_t kHotkeyName[] = L"Tovari Panelhop Hotkey";
constexpr wchar_t kProviderKey[] =
    L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";

// LCD + D-SUB gives five patterns in one row: LCD, D-SUB, clone, extended twice.
constexpr int kPatternCount = 5;
constexpr int kIconSize = 80;
constexpr int kIconPitch = 86;
constexpr int kIconLeft = 34;
constexpr int kIconTop = 28;
constexpr double kFrameMs = 1000.0 / 60;
constexpr double kShowTimeoutMs = 15000;
constexpr DWORD kCloseTimeoutMs = 10000;
constexpr double kMegabyte = 1024.0 * 1024.0;

struct VendorCase
{
    const char* name;
    const wchar_t* provider;
    bool testMode;
    int displayConfigApi; // not 0: Wine's own display configuration, with an overlay of its own size
};
constexpr VendorCase kVendorCases[] = {
    {"TestMode = 1", L"NVIDIA", true, 0},
    {"ATI stand-in", L"ATI Technologies Inc.", false, 0},
    {"Intel stand-in", L"Intel Corporation", false, 0},
    {"NVIDIA stand-in", L"NVIDIA", false, 0},
    {"Windows display configuration", L"Advanced Micro Devices, Inc.", false, 1}};

// What the install folder's Switch.exe is for a start, and the file of the folder it is copied from.
enum class Program
{
    Product,
    StageBuild, // the product with its start-up stages recorded
    Tile,
    TileStages, // the tile with the same stages as far as it has them
};
constexpr const wchar_t* kProgramFiles[] = {L"Switch.product", L"Switch.stages", L"BenchTile.exe",
                                            L"BenchTile.stages"};

int EnvNumber(const wchar_t* name, int fallback)
{
    wchar_t text[32] = {};
    if (::GetEnvironmentVariableW(name, text, 32) == 0)
    {
        return fallback;
    }
    const int value = static_cast<int>(std::wcstol(text, nullptr, 10));
    return value > 0 ? value : fallback;
}

// BENCH_ONLY: the figures to measure, comma-separated; empty when every figure is measured.
std::wstring OnlyFigures()
{
    wchar_t text[64] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"BENCH_ONLY", text, 64);
    return length == 0 || length >= 64 ? std::wstring() : L"," + std::wstring(text) + L",";
}

bool Wanted(const std::wstring& only, const wchar_t* figure)
{
    return only.empty() || only.find(L"," + std::wstring(figure) + L",") != std::wstring::npos;
}

void Progress(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// --- the table ----------------------------------------------------------------------------------

std::string Number(double value, int decimals)
{
    char text[64] = {};
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

class Report
{
public:
    // One figure against a baseline measured in the same alternating runs.
    void Add(const std::string& figure, int decimals, const std::vector<double>& values,
             const std::string& baselineName, const std::vector<double>& baseline)
    {
        const bench::Summary a = bench::Summarise(values);
        const bench::Summary b = bench::Summarise(baseline);
        const bench::Summary r = bench::Summarise(bench::PairRatios(values, baseline));
        std::string ratio = "n/a (baseline 0)";
        if (r.count > 0)
        {
            ratio = Number(r.median, 2) + " (" + Number(r.min, 2) + "-" + Number(r.max, 2) + ")";
        }
        else if (a.max == 0 && b.max == 0)
        {
            ratio = "both 0";
        }
        m_Rows += "| " + figure + " | " + std::to_string(a.count) + " | " + Number(a.median, decimals) +
                  " | " + Number(a.min, decimals) + " | " + Number(a.max, decimals) + " | " + baselineName +
                  ": " + Number(b.median, decimals) + " | " + ratio + " |\n";
    }
    // One figure against a fixed reference value.
    void AddFixed(const std::string& figure, int decimals, const std::vector<double>& values,
                  const std::string& referenceName, double reference)
    {
        const bench::Summary a = bench::Summarise(values);
        m_Rows += "| " + figure + " | " + std::to_string(a.count) + " | " + Number(a.median, decimals) +
                  " | " + Number(a.min, decimals) + " | " + Number(a.max, decimals) + " | " + referenceName +
                  ": " + Number(reference, decimals) + " | " + Number(a.median / reference, 2) + " (" +
                  Number(a.min / reference, 2) + "-" + Number(a.max / reference, 2) + ") |\n";
    }
    void Note(const std::string& line) { m_Notes += "- " + line + "\n"; }
    // A table of its own, below the figures and their notes.
    void AddSection(const std::string& markdown) { m_Sections += "\n" + markdown; }

    std::string Markdown() const
    {
        std::string text;
        if (!m_Rows.empty())
        {
            text =
                "| Figure | Runs | Median | Min | Max | Baseline (median) | Ratio, median of pairs (min-max) "
                "|\n|---|---|---|---|---|---|---|\n" +
                m_Rows + "\n";
        }
        return text + m_Notes + m_Sections;
    }

private:
    std::string m_Rows;
    std::string m_Notes;
    std::string m_Sections;
};

// --- the install folder and the settings -----------------------------------------------------

std::wstring SettingsFolder()
{
    wchar_t documents[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, documents, CSIDL_COMMON_DOCUMENTS, FALSE);
    return std::wstring(documents) + L"\\Tovari\\Pivra\\";
}

void SetProvider(const wchar_t* name)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProviderKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
    {
        return;
    }
    UniqueRegKey owner(key);
    ::RegSetValueExW(key, L"ProviderName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                     static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
}

struct SwitchSettings
{
    bool testMode = true;
    bool extendActive = false; // the active arrangement: LCD alone, or LCD and D-SUB extended
    int pushMs = 60000;        // long enough that nothing is applied while the overlay is measured
    int switchMs = 4000;
    int displayConfigApi = 0;
};

// Switch.ini as UTF-16LE with its mark; the log stays off, as it is by default.
void WriteSwitchIni(const SwitchSettings& s)
{
    ::SHCreateDirectoryExW(nullptr, SettingsFolder().c_str(), nullptr);
    const std::wstring push = std::to_wstring(s.pushMs);
    const std::wstring text =
        L"[Option]\r\nDebugPrint=0\r\nShowDlg=0\r\nLastSwitch=0\r\nTestMode=" +
        std::wstring(s.testMode ? L"1" : L"0") + L"\r\nDisplayConfigApi=" +
        std::to_wstring(s.displayConfigApi) + L"\r\nTimerInterval_Push=" + push +
        L"\r\nTimerInterval_MouseMove=" + push + L"\r\nTimerInterval_Switch=" + std::to_wstring(s.switchMs) +
        L"\r\nTimerInterval_NMEnd=50\r\n[ConnectedDispArray]\r\nDisplay0=1\r\nDisplay1=2\r\n"
        L"[ActiveDispConfig]\r\nDisplayConfig=" +
        std::wstring(s.extendActive ? L"1" : L"3") + L"\r\n[ActiveDispArray]\r\nDisplay0=0\r\nDisplay1=" +
        std::wstring(s.extendActive ? L"1" : L"0") + L"\r\n";
    testing_support::WriteUtf16File(SettingsFolder() + L"Switch.ini", text);
}

// A user's install folder with everything the benchmarks start; Switch.exe is either the product or
// the tile baseline, so that the relay starts both the same way.
class Install
{
public:
    Install()
    {
        for (const wchar_t* name : {L"Pivra.exe", L"PanelhopKey.exe", L"BenchTile.exe", L"BenchIdle.exe",
                                    L"atipdlxx.dll", L"nvapi64.dll", kIntelStandinDll})
        {
            m_Ready = m_Folder.AddProgram(name, name) && m_Ready;
        }
        m_Ready = m_Folder.AddProgram(L"Switch.exe", L"Switch.product") && m_Ready;
        m_Ready = m_Folder.AddProgram(L"SwitchStages.exe", L"Switch.stages") && m_Ready;
        m_Ready = m_Folder.AddProgram(L"BenchTileStages.exe", L"BenchTile.stages") && m_Ready;
        RegisterIntelStandin((m_Folder.Path() + kIntelStandinDll).c_str());
        Notebook notebook;
        notebook.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT"));
        notebook.SetActive(Arrangement::Single, "LCD");
        // Nothing here reads the stand-ins' journal; a driver's call costs none of its file work.
        notebook.SetJournal(false);
        notebook.Save(m_Folder.Path() + L"notebook.ini");
    }
    ~Install() { UnregisterIntelStandin(); }
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;

    bool Ready() const { return m_Ready; }
    const std::wstring& Folder() const { return m_Folder.Path(); }
    std::wstring Path(const wchar_t* name) const { return m_Folder.Path() + name; }
    // What a host process of this folder shows in its command line: the folder's own name and the file.
    std::wstring Marker(const wchar_t* name) const
    {
        const std::wstring& path = m_Folder.Path();
        const size_t start = path.find_last_of(L'\\', path.size() - 2) + 1;
        return path.substr(start) + name;
    }
    bool Use(Program program) const
    {
        return ::CopyFileW(Path(kProgramFiles[static_cast<size_t>(program)]).c_str(),
                           Path(L"Switch.exe").c_str(), FALSE) != FALSE;
    }

private:
    testing_support::TempFolder m_Folder;
    bool m_Ready = true;
};

// --- processes and windows -------------------------------------------------------------------

HWND FindTopLevel(const wchar_t* name)
{
    return ::FindWindowW(name, name);
}

HWND WaitForTopLevel(const wchar_t* name, double timeoutMs)
{
    const double start = NowMs();
    HWND window = nullptr;
    while ((window = FindTopLevel(name)) == nullptr && NowMs() - start < timeoutMs)
    {
        ::Sleep(1);
    }
    return window;
}

// Asks the program owning the window to close and waits for its end; ends it when it does not.
void CloseProgramOf(HWND window)
{
    if (window == nullptr)
    {
        return;
    }
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (process && ::WaitForSingleObject(process.get(), kCloseTimeoutMs) != WAIT_OBJECT_0)
    {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), kCloseTimeoutMs);
    }
}

void CloseLeftovers()
{
    for (const wchar_t* name :
         {kOverlayName, kRelayName, kHotkeyName, bench::kTileWindowName, bench::kIdleWindowName})
    {
        while (HWND window = FindTopLevel(name))
        {
            CloseProgramOf(window);
        }
    }
}

// --- where the overlay's pixels are --------------------------------------------------------------

struct ProbePoint
{
    POINT at = {};
    COLORREF before = 0; // the colour there before the change
    COLORREF after = 0;  // the colour there once the change is on the screen
};

POINT IconOrigin(const RECT& overlay, int index)
{
    return {overlay.left + kIconLeft + kIconPitch * index, overlay.top + kIconTop};
}

// A point of the icon where the two pictures clearly differ and each is flat around it (no edge or
// anti-aliased pixel), nearest the icon's centre.
bool PickPoint(POINT origin, const std::vector<COLORREF>& before, const std::vector<COLORREF>& after,
               ProbePoint* point)
{
    constexpr int kClearDifference = 64;
    auto flat = [](const std::vector<COLORREF>& block, int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy)
        {
            for (int dx = -1; dx <= 1; ++dx)
            {
                if (block[(y + dy) * kIconSize + x + dx] != block[y * kIconSize + x])
                {
                    return false;
                }
            }
        }
        return true;
    };
    int best = -1;
    for (int y = 1; y < kIconSize - 1; ++y)
    {
        for (int x = 1; x < kIconSize - 1; ++x)
        {
            const int i = y * kIconSize + x;
            if (bench::ColourDistance(before[i], after[i]) < kClearDifference || !flat(before, x, y) ||
                !flat(after, x, y))
            {
                continue;
            }
            const int centre = kIconSize / 2;
            const int distance = (x - centre) * (x - centre) + (y - centre) * (y - centre);
            if (best < 0 || distance < best)
            {
                best = distance;
                point->at = {origin.x + x, origin.y + y};
                point->before = before[i];
                point->after = after[i];
            }
        }
    }
    return best >= 0;
}

// Waits until a block of the screen no longer changes and differs from `other`; the last capture.
std::vector<COLORREF> SettledBlock(ScreenProbe& probe, POINT origin, const std::vector<COLORREF>& other)
{
    std::vector<COLORREF> last = probe.Block(origin.x, origin.y, kIconSize, kIconSize);
    const double start = NowMs();
    while (NowMs() - start < 5000)
    {
        ::Sleep(100);
        std::vector<COLORREF> now = probe.Block(origin.x, origin.y, kIconSize, kIconSize);
        if (now == last && now != other)
        {
            return now;
        }
        last = std::move(now);
    }
    return last;
}

// --- 1: key to overlay on the screen -------------------------------------------------------------

struct OverlayPlace
{
    RECT window = {};
    ProbePoint shown; // a pixel of the highlighted first icon: desktop before, overlay after
    ProbePoint tile;  // the same pixel with the tile baseline there instead
    bool found = false;
};

// One cold start: from the launch (the relay message, or our own CreateProcess when `relay` is null)
// to the probe seeing the program's pixel; negative on time-out. The program is closed afterwards.
// `launched` receives the launch's time on NowMs's clock.
double ColdStart(const Install& install, Program program, HWND relay, ScreenProbe& probe,
                 const OverlayPlace& place, double* launched = nullptr)
{
    const bool overlay = program == Program::Product || program == Program::StageBuild;
    const ProbePoint& point = overlay ? place.shown : place.tile;
    install.Use(program);
    probe.WaitForColour(point.at.x, point.at.y, point.before, 5000);
    ChildProcess straight;
    const double start = NowMs();
    if (launched != nullptr)
    {
        *launched = start;
    }
    if (relay != nullptr)
    {
        ::PostMessageW(relay, MESSAGE_RELAY_SWITCH, 0, 0);
    }
    else
    {
        straight.Start(install.Path(L"Switch.exe"), L"", install.Folder());
    }
    const double shown = probe.WaitForColour(point.at.x, point.at.y, point.after, kShowTimeoutMs);
    CloseProgramOf(WaitForTopLevel(overlay ? kOverlayName : bench::kTileWindowName, 5000));
    return shown < 0 ? -1 : shown - start;
}

// Starts the product once to learn where its highlighted icon appears and how it looks there.
OverlayPlace LearnOverlay(const Install& install, ScreenProbe& probe, const SwitchSettings& settings = {},
                          const wchar_t* provider = L"NVIDIA")
{
    OverlayPlace place;
    WriteSwitchIni(settings);
    SetProvider(provider);
    install.Use(Program::Product);
    ChildProcess program;
    if (!program.Start(install.Path(L"Switch.exe"), L"", install.Folder()))
    {
        return place;
    }
    HWND overlay = WaitForTopLevel(kOverlayName, kShowTimeoutMs);
    const double start = NowMs();
    while (overlay != nullptr && !::IsWindowVisible(overlay) && NowMs() - start < kShowTimeoutMs)
    {
        ::Sleep(10);
    }
    if (overlay == nullptr || !::GetWindowRect(overlay, &place.window))
    {
        return place;
    }
    const POINT origin = IconOrigin(place.window, 0);
    const std::vector<COLORREF> before(static_cast<size_t>(kIconSize) * kIconSize, 0);
    const std::vector<COLORREF> shown = SettledBlock(probe, origin, before);
    CloseProgramOf(overlay);
    ::Sleep(500);
    const std::vector<COLORREF> cleared = SettledBlock(probe, origin, shown);
    place.found = PickPoint(origin, cleared, shown, &place.shown);
    place.tile = place.shown;
    place.tile.after = bench::kTileColour;
    return place;
}

// Sets up the vendor case (settings and provider) and says where its overlay's pixel is: Wine's one
// desktop is one pattern, so the product's icon sits elsewhere there, while the tile stays.
bool SetUpCase(const Install& install, ScreenProbe& probe, const OverlayPlace& place,
               const VendorCase& vendor, OverlayPlace* own)
{
    SwitchSettings settings;
    settings.testMode = vendor.testMode;
    settings.displayConfigApi = vendor.displayConfigApi;
    *own = place;
    if (vendor.displayConfigApi != 0)
    {
        *own = LearnOverlay(install, probe, settings, vendor.provider);
        own->tile = place.tile;
        if (!own->found)
        {
            return false;
        }
    }
    WriteSwitchIni(settings);
    SetProvider(vendor.provider);
    return true;
}

void MeasureKeyToOverlay(const Install& install, HWND relay, ScreenProbe& probe, const OverlayPlace& place,
                         int runs, Report& report)
{
    for (const VendorCase& vendor : kVendorCases)
    {
        OverlayPlace own;
        if (!SetUpCase(install, probe, place, vendor, &own))
        {
            Progress("1 key to overlay, %s: the overlay did not show", vendor.name);
            continue;
        }
        std::vector<double> product;
        std::vector<double> tile;
        ColdStart(install, Program::Product, relay, probe, own); // warm the file cache, unrecorded
        ColdStart(install, Program::Tile, relay, probe, own);
        for (int run = 0; run < runs; ++run)
        {
            const double a = ColdStart(install, Program::Product, relay, probe, own);
            const double b = ColdStart(install, Program::Tile, relay, probe, own);
            if (a < 0 || b < 0)
            {
                Progress("  %s run %d: time-out (Switch %.0f, tile %.0f)", vendor.name, run, a, b);
                continue;
            }
            product.push_back(a);
            tile.push_back(b);
        }
        const bench::Summary a = bench::Summarise(product);
        const bench::Summary b = bench::Summarise(tile);
        Progress("1 key to overlay, %s: Switch %.1f ms, tile %.1f ms", vendor.name, a.median, b.median);
        report.Add(std::string("1. Key to overlay on screen, cold, ") + vendor.name + " (ms)", 1, product,
                   "tile program", tile);
    }

    // The relay's own part of a cold start: the tile through Pivra against the tile started by us.
    std::vector<double> relayed;
    std::vector<double> straight;
    for (int run = 0; run < runs; ++run)
    {
        const double a = ColdStart(install, Program::Tile, relay, probe, place);
        const double b = ColdStart(install, Program::Tile, nullptr, probe, place);
        if (a >= 0 && b >= 0)
        {
            relayed.push_back(a);
            straight.push_back(b);
        }
    }
    Progress("1 tile: through Pivra %.1f ms, started straight %.1f ms", bench::Summarise(relayed).median,
             bench::Summarise(straight).median);
    report.Add("1. Tile program on screen, cold, started through Pivra (ms)", 1, relayed,
               "started straight (CreateProcess)", straight);
}

// --- start-up stages -------------------------------------------------------------------------------

// The stage build started through Pivra as in figure 1, each case in turn, and after each of its
// runs the tile's stage build, whose column thus spans the same time as all cases.
void MeasureStages(const Install& install, HWND relay, ScreenProbe& probe, const OverlayPlace& place,
                   int runs, Report& report)
{
    bench::StageBlock block;
    if (!block.Ready())
    {
        Progress("stages: the block for the marks cannot be shared out");
        return;
    }
    std::vector<std::string> names;
    for (const VendorCase& vendor : kVendorCases)
    {
        names.emplace_back(vendor.name);
    }
    names.emplace_back("tile program");
    const size_t tileColumn = names.size() - 1;
    bench::StageTable table(names);
    auto measure = [&](size_t column, Program program, const OverlayPlace& at, int run)
    {
        block.Clear();
        double posted = 0;
        const double shown = ColdStart(install, program, relay, probe, at, &posted);
        const std::vector<bench::StageTime> marks = block.Read();
        if (shown < 0 || marks.empty())
        {
            Progress("  stages, %s run %d: no first frame (%.0f ms, %zu marks)", names[column].c_str(), run,
                     shown, marks.size());
            return;
        }
        table.AddRun(column, marks, posted, posted + shown);
    };
    for (size_t column = 0; column < tileColumn; ++column)
    {
        const VendorCase& vendor = kVendorCases[column];
        OverlayPlace own;
        if (!SetUpCase(install, probe, place, vendor, &own))
        {
            Progress("stages, %s: the overlay did not show", vendor.name);
            continue;
        }
        ColdStart(install, Program::StageBuild, relay, probe, own); // warm the file cache, unrecorded
        ColdStart(install, Program::TileStages, relay, probe, own);
        for (int run = 0; run < runs; ++run)
        {
            measure(column, Program::StageBuild, own, run);
            measure(tileColumn, Program::TileStages, own, run);
        }
        Progress("stages, %s: first frame painted %.1f ms after the post (tile so far %.1f ms)", vendor.name,
                 table.MedianFrameMs(column), table.MedianFrameMs(tileColumn));
    }
    report.AddSection(table.Markdown());
}

// --- 2: press to highlight moved ---------------------------------------------------------------------

void MeasurePress(const Install& install, HWND relay, ScreenProbe& probe, const OverlayPlace& place, int runs,
                  Report& report)
{
    WriteSwitchIni({});
    SetProvider(L"NVIDIA");
    install.Use(Program::Product);
    ::PostMessageW(relay, MESSAGE_RELAY_SWITCH, 0, 0);
    if (probe.WaitForColour(place.shown.at.x, place.shown.at.y, place.shown.after, kShowTimeoutMs) < 0)
    {
        Progress("2 press: the overlay did not come");
        return;
    }
    HWND overlay = WaitForTopLevel(kOverlayName, 5000);
    RECT window = {};
    ::GetWindowRect(overlay, &window);

    // Each icon's picture without and with the highlight, learnt by one round of pushes.
    std::array<std::vector<COLORREF>, kPatternCount> plain;
    std::array<std::vector<COLORREF>, kPatternCount> highlighted;
    const std::vector<COLORREF> none;
    for (int i = 0; i < kPatternCount; ++i)
    {
        (i == 0 ? highlighted : plain)[i] = SettledBlock(probe, IconOrigin(window, i), none);
    }
    for (int step = 1; step <= kPatternCount; ++step)
    {
        const int next = step % kPatternCount;
        const int last = step - 1;
        ::PostMessageW(overlay, MESSAGE_PUSH_BUTTON, 0, 0);
        highlighted[next] = SettledBlock(probe, IconOrigin(window, next), plain[next]);
        if (last == 0)
        {
            plain[0] = SettledBlock(probe, IconOrigin(window, 0), highlighted[0]);
        }
    }
    std::array<ProbePoint, kPatternCount> points;
    for (int i = 0; i < kPatternCount; ++i)
    {
        if (!PickPoint(IconOrigin(window, i), plain[i], highlighted[i], &points[i]))
        {
            Progress("2 press: no pixel of icon %d tells the highlight", i);
            CloseProgramOf(overlay);
            return;
        }
    }

    // The highlight is on icon 0 again; alternate the relay's press and the direct one.
    int current = 0;
    auto press = [&](HWND target, UINT message)
    {
        const int next = (current + 1) % kPatternCount;
        const ProbePoint& point = points[next];
        probe.WaitForColour(point.at.x, point.at.y, point.before, 2000);
        ::Sleep(20); // the other icon's repaint is done too
        const double start = NowMs();
        ::PostMessageW(target, message, 0, 0);
        const double moved = probe.WaitForColour(point.at.x, point.at.y, point.after, 5000);
        current = next;
        return moved < 0 ? -1 : moved - start;
    };
    std::vector<double> relayed;
    std::vector<double> direct;
    for (int run = 0; run < runs; ++run)
    {
        const double a = press(relay, MESSAGE_RELAY_SWITCH);
        const double b = press(overlay, MESSAGE_PUSH_BUTTON);
        if (a >= 0 && b >= 0)
        {
            relayed.push_back(a);
            direct.push_back(b);
        }
    }
    CloseProgramOf(overlay);
    Progress("2 press: relay %.2f ms, direct %.2f ms", bench::Summarise(relayed).median,
             bench::Summarise(direct).median);
    report.Add("2. Press to highlight moved, through Pivra (ms)", 2, relayed, "posted straight to Switch",
               direct);
    report.AddFixed("2. Press to highlight moved, through Pivra, against one frame (ms)", 2, relayed,
                    "one 60 Hz frame", kFrameMs);
    report.AddFixed("2. Press to highlight moved, posted straight to Switch, against one frame (ms)", 2,
                    direct, "one 60 Hz frame", kFrameMs);
}

// --- 3: resident cost while idle ---------------------------------------------------------------------

struct Resident
{
    const wchar_t* file;
    const wchar_t* window;
    std::vector<double> privateMb;
    std::vector<double> workingSetMb;
    std::vector<double> cpuMs;
    std::vector<double> hostCpuMs;
    std::vector<double> wakeUps;
    bool hostPrivate = false;
};

void MeasureResident(const Install& install, int runs, int idleSeconds, Report& report)
{
    std::array<Resident, 3> programs = {Resident{L"Pivra.exe", kRelayName},
                                        Resident{L"PanelhopKey.exe", kHotkeyName},
                                        Resident{L"BenchIdle.exe", bench::kIdleWindowName}};
    for (int run = 0; run < runs; ++run)
    {
        std::array<ChildProcess, 3> processes;
        std::array<HWND, 3> windows = {};
        // Start them in turn forwards and backwards, so none is always first.
        for (size_t k = 0; k < programs.size(); ++k)
        {
            const size_t i = run % 2 == 0 ? k : programs.size() - 1 - k;
            processes[i].Start(install.Path(programs[i].file), L"", install.Folder());
            windows[i] = WaitForTopLevel(programs[i].window, 10000);
        }
        ::Sleep(1000); // start-up work is over
        std::vector<bench::ProcessCost> costs;
        std::vector<bench::CostSample> first;
        for (size_t i = 0; i < programs.size(); ++i)
        {
            costs.emplace_back(processes[i].Handle(), install.Marker(programs[i].file));
            first.push_back(costs[i].Sample());
        }
        ::Sleep(static_cast<DWORD>(idleSeconds) * 1000);
        for (size_t i = 0; i < programs.size(); ++i)
        {
            const bench::CostSample end = costs[i].Sample();
            Resident& r = programs[i];
            // Wine reports no private bytes of another process; the host's anonymous memory stands in.
            r.hostPrivate = end.privateBytes == 0 && end.hostPrivateResident >= 0;
            r.privateMb.push_back((r.hostPrivate ? end.hostPrivateResident : end.privateBytes) / kMegabyte);
            r.workingSetMb.push_back(end.workingSet / kMegabyte);
            r.cpuMs.push_back(end.cpuMs - first[i].cpuMs);
            if (end.hostWakeUps >= 0 && first[i].hostWakeUps >= 0)
            {
                r.hostCpuMs.push_back(end.hostCpuMs - first[i].hostCpuMs);
                r.wakeUps.push_back(end.hostWakeUps - first[i].hostWakeUps);
            }
        }
        for (size_t i = 0; i < programs.size(); ++i)
        {
            CloseProgramOf(windows[i]);
        }
        Progress("3 resident run %d: Pivra %.1f MB %.0f wake-ups, key %.1f MB %.0f, idle %.1f MB %.0f", run,
                 programs[0].privateMb.back(), programs[0].wakeUps.empty() ? -1 : programs[0].wakeUps.back(),
                 programs[1].privateMb.back(), programs[1].wakeUps.empty() ? -1 : programs[1].wakeUps.back(),
                 programs[2].privateMb.back(), programs[2].wakeUps.empty() ? -1 : programs[2].wakeUps.back());
    }
    const Resident& idle = programs[2];
    const std::string per = " over " + std::to_string(idleSeconds) + " s idle";
    for (size_t i = 0; i < 2; ++i)
    {
        const Resident& r = programs[i];
        const std::string name = i == 0 ? "Pivra" : "Panelhop Key";
        report.Add("3. " + name +
                       (r.hostPrivate ? " private memory, host view: RssAnon (MB)" : " private bytes (MB)"),
                   2, r.privateMb, "idle window", idle.privateMb);
        report.Add("3. " + name + " working set (MB)", 2, r.workingSetMb, "idle window", idle.workingSetMb);
        // Wine's CPU time of another process moves in 10 ms steps even while the host shows the
        // process never ran; where the host's counts exist, they are the figure.
        if (r.wakeUps.empty())
        {
            report.Add("3. " + name + " CPU time" + per + " (ms)", 1, r.cpuMs, "idle window", idle.cpuMs);
        }
        else
        {
            report.Add("3. " + name + " CPU time" + per + ", host view (ms)", 0, r.hostCpuMs, "idle window",
                       idle.hostCpuMs);
            report.Add("3. " + name + " wake-ups (context switches)" + per, 0, r.wakeUps, "idle window",
                       idle.wakeUps);
        }
    }
}

// --- 4: footprint ---------------------------------------------------------------------------------

// Peak working set of one run of Switch.exe from the install folder (the product through a whole
// cycle, or the tile until it is on the screen and closed), in bytes; negative when it did not end.
double PeakOfOneRun(const Install& install, bool product, ScreenProbe& probe, const ProbePoint& tilePoint)
{
    install.Use(product ? Program::Product : Program::Tile);
    ChildProcess program;
    if (!program.Start(install.Path(L"Switch.exe"), L"", install.Folder()))
    {
        return -1;
    }
    bench::ProcessCost cost(program.Handle(), install.Marker(L"Switch.exe"));
    double peak = 0;
    bool closing = false;
    const double start = NowMs();
    while (::WaitForSingleObject(program.Handle(), 2) == WAIT_TIMEOUT)
    {
        const bench::CostSample sample = cost.Sample();
        peak = std::max({peak, sample.peakWorkingSet, sample.workingSet, sample.hostPeakResident});
        if (!product && !closing && probe.Pixel(tilePoint.at.x, tilePoint.at.y) == tilePoint.after)
        {
            ::PostMessageW(FindTopLevel(bench::kTileWindowName), WM_CLOSE, 0, 0);
            closing = true;
        }
        if (NowMs() - start > 30000)
        {
            program.Kill();
            return -1;
        }
    }
    return peak;
}

void MeasureFootprint(const Install& install, ScreenProbe& probe, const OverlayPlace& place, int runs,
                      Report& report)
{
    SwitchSettings settings;
    settings.extendActive = true; // applying it needs no resolution fix-up of the desktop
    settings.pushMs = 300;
    settings.switchMs = 300;
    WriteSwitchIni(settings);
    SetProvider(L"NVIDIA");
    std::vector<double> product;
    std::vector<double> tile;
    for (int run = 0; run < runs; ++run)
    {
        const double a = PeakOfOneRun(install, true, probe, place.tile);
        const double b = PeakOfOneRun(install, false, probe, place.tile);
        if (a > 0 && b > 0)
        {
            product.push_back(a / kMegabyte);
            tile.push_back(b / kMegabyte);
        }
    }
    Progress("4 peak working set: Switch %.1f MB, tile %.1f MB", bench::Summarise(product).median,
             bench::Summarise(tile).median);
    report.Add("4. Switch peak working set, full cycle in TestMode (MB)", 2, product, "tile program", tile);
}

double FileKb(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    {
        return 0;
    }
    return (static_cast<double>(data.nFileSizeHigh) * 4294967296.0 + data.nFileSizeLow) / 1024.0;
}

std::wstring InstallerPath()
{
    const std::wstring folder = BinDir() + L"..\\installer\\";
    WIN32_FIND_DATAW entry = {};
    HANDLE find = ::FindFirstFileW((folder + L"*-setup.exe").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
    {
        return L"";
    }
    ::FindClose(find);
    return folder + entry.cFileName;
}

void ReportFileSizes(Report& report)
{
    const double tile = FileKb(BinDir() + L"BenchTile.exe");
    const double idle = FileKb(BinDir() + L"BenchIdle.exe");
    const double switchKb = FileKb(BinDir() + L"Switch.exe");
    const double pivra = FileKb(BinDir() + L"Pivra.exe");
    const double key = FileKb(BinDir() + L"PanelhopKey.exe");
    report.Add("4. Switch.exe file size (KB)", 0, {switchKb}, "BenchTile.exe", {tile});
    report.Add("4. Pivra.exe file size (KB)", 0, {pivra}, "BenchIdle.exe", {idle});
    report.Add("4. PanelhopKey.exe file size (KB)", 0, {key}, "BenchIdle.exe", {idle});
    const std::wstring installer = InstallerPath();
    if (!installer.empty())
    {
        report.Add("4. Installer file size (KB)", 0, {FileKb(installer)}, "the three programs",
                   {switchKb + pivra + key});
    }
}

// The time one probe read takes, to say how finely the screen figures can resolve.
double ProbeReadMs(ScreenProbe& probe)
{
    std::vector<double> reads;
    for (int i = 0; i < 200; ++i)
    {
        const double start = NowMs();
        probe.Pixel(10, 10);
        reads.push_back(NowMs() - start);
    }
    return bench::Summarise(reads).median;
}

bool WriteText(const wchar_t* path, const std::string& text)
{
    UniqueFile file(
        ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: bench_driver RESULT_FILE\n");
        return 2;
    }
    const int runs = EnvNumber(L"BENCH_RUNS", 20);
    const int idleSeconds = EnvNumber(L"BENCH_IDLE_SECONDS", 60);
    CloseLeftovers();
    Install install;
    if (!install.Ready())
    {
        std::fprintf(stderr, "bench: the programs are not all built\n");
        return 1;
    }
    ScreenProbe probe;
    Report report;

    const OverlayPlace place = LearnOverlay(install, probe);
    if (!place.found)
    {
        std::fprintf(stderr, "bench: the overlay did not show\n");
        return 1;
    }
    wchar_t tilePlace[32] = {};
    const POINT origin = IconOrigin(place.window, 0);
    ::StringCchPrintfW(tilePlace, 32, L"%ld,%ld", origin.x, origin.y);
    ::SetEnvironmentVariableW(bench::kTilePlaceVariable, tilePlace); // Pivra hands it to what it starts
    ChildProcess pivra;
    pivra.Start(install.Path(L"Pivra.exe"), L"", install.Folder());
    HWND relay = WaitForTopLevel(kRelayName, 10000);
    if (relay == nullptr)
    {
        std::fprintf(stderr, "bench: Pivra did not start\n");
        return 1;
    }
    const std::wstring only = OnlyFigures();
    const bool all = only.empty();
    if (Wanted(only, L"overlay"))
    {
        MeasureKeyToOverlay(install, relay, probe, place, runs, report);
    }
    if (Wanted(only, L"stages"))
    {
        MeasureStages(install, relay, probe, place, runs, report);
    }
    if (all)
    {
        MeasurePress(install, relay, probe, place, runs, report);
    }
    CloseProgramOf(relay);
    if (all)
    {
        MeasureResident(install, runs, idleSeconds, report);
        MeasureFootprint(install, probe, place, runs, report);
        ReportFileSizes(report);
    }

    report.Note("One probe read of a screen pixel takes " + Number(ProbeReadMs(probe), 3) +
                " ms (median); the screen figures cannot resolve finer than that.");
    if (!WriteText(argv[1], report.Markdown()))
    {
        std::fprintf(stderr, "bench: cannot write the result file\n");
        return 1;
    }
    return 0;
}
