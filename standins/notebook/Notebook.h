// The simulated notebook: one plain-text description of displays, the active arrangement and
// injected faults, shared by the three vendor stand-ins, the display-configuration stand-in and the
// tests that drive them.
//
// Usage (tests):
//     const std::wstring path = ...;                       // a per-test file
//     ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", path.c_str());
//     Notebook nb;
//     nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI").Ati(2, 6)).Add(Display::Dsub("CRT").NoDdc());
//     nb.SetActive(Arrangement::Single, "LCD");
//     nb.FailNext("ATIDL_SetActiveDisplays", 3, 5);        // next 3 calls answer status 5
//     nb.Override("GetConnectedDisplays", "mask", 0x85);   // raw value instead of the real one
//     nb.SetBroadcast(false);                              // no WM_DISPLAYCHANGE after an apply
//     nb.Save(path);
//     ClearJournal(path);
//     ... run the code under test ...
//     std::vector<std::string> calls = ReadJournal(path); // one line per stand-in call
//     Notebook after; after.Load(path);                    // what the last apply made of it
//
// Usage (stand-ins), once per exported call:
//     const std::wstring path = NotebookPath();            // PANELHOP_NOTEBOOK or notebook.ini beside
//     Notebook nb;                                         // the stand-in module
//     nb.Load(path);
//     INT32 status = 0;
//     if (nb.TakeFault("ATIDL_SetActiveDisplays", &status)) ...   // consumes one injected failure
//     LONGLONG raw = 0;
//     if (nb.TakeOverride("GetConnectedDisplays", "mask", &raw)) ...
//     nb.SetActive(...);                                   // after a successful apply
//     nb.SaveIfChanged(path);                              // faults consumed, state changed
//     if (applied) nb.BroadcastDisplayChange();
//     nb.Journal(path, "GetConnectedDisplays 0 -> 0 mask=0x5");
//
// Defaults: Add() fills every vendor identity left unset from the kind and the display's position in
// the list, so the saved file always holds explicit values; Load() applies the same defaults to keys a
// hand-written file leaves out.
//   kind   ATI type  Intel type  NVIDIA connectors  output technology    preferred mode
//   lcd    1         2           0x40               0x80000000 internal  1366x768
//   dsub   2         1           0x00               0 HD15               1280x1024
//   hdmi   4         3           0x61               5 HDMI               1920x1080
//   tv     3         4           0x11               1 S-Video            720x480
//   other  0         0           0x30               0xffffffff other     1920x1080
//   ATI bit = position; Intel adapter 1, index = position, uid = 0x1000 + position, extra status 0;
//   NVIDIA output bit = 1 << position; display configuration adapter 0x1, target id 0x100 + position,
//   the target-name query's technology the paths' one, available.
//
// File format (one item per line, '#' starts a comment, tokens separated by blanks):
//     display LCD kind=lcd connected=1 ddc=1 ati.bit=0 ati.type=1 intel.adapter=1 intel.index=0
//             intel.type=2 intel.uid=0x1000 intel.status=0x0 nv.bit=0x1 nv.connectors=0x40,0x61
//             dc.adapter=0x1 dc.target=0x100 dc.tech=0x80000000 dc.nametech=0x80000000
//             dc.available=1 dc.mode=1366x768
//     active clone LCD HDMI          (single NAME | clone A B | extend PRIMARY OTHER | none)
//     source 0x1 0 0 0 1366 768 LCD  (adapter, source id, x, y, width, height, the displays it shows)
//     mode 1366 768 32               (width height bits per pixel, sent with WM_DISPLAYCHANGE)
//     broadcast off
//     shows 3                        (displays the graphics shows at once, 2 unless given)
//     crossclone off                 (sources of two adapters at one place are refused, not a clone)
//     journal off                    (the stand-ins journal nothing)
//     fail ATIDL_SetActiveDisplays 3 5            (function, remaining calls, status)
//     override GetConnectedDisplays mask 0x85 0   (function, field, raw value, remaining calls; 0 = all)
// Numbers are decimal or 0x hex; statuses may be negative.
//
// The display configuration of Windows sees the active arrangement as sources: each shows one
// display, or two in a clone, at a place on the desktop. Without source lines they follow from the
// active line (the primary at the origin, the other display of an extended desktop to its right,
// each at its preferred mode); source lines, written by the display-configuration stand-in after
// an apply or by a test, say more than the active line can (three displays, a primary away from
// the origin) and set it: one source with one display is single, with two a clone, two sources
// of one display each at one place with one size a clone over two adapters, two others extended
// with the one at the origin first; anything else is none. A clone from the active line of two
// displays on different adapters is such a pair of sources, at the first display's mode.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

enum class DisplayKind
{
    Lcd,
    Dsub,
    Hdmi,
    Tv,
    Other,
};

enum class Arrangement
{
    None,
    Single,
    Clone,
    Extend, // first display is the primary one
};

struct Display
{
    static constexpr int kAuto = -1; // filled by Notebook::Add from the kind and the position

    std::string name;
    DisplayKind kind = DisplayKind::Other;
    bool connected = true;
    bool ddc = true;

    int atiBit = kAuto;
    int atiType = kAuto;

    int intelAdapter = 1; // 1 = "\\.\Display1", 2 = "\\.\Display2"
    int intelIndex = kAuto;
    int intelType = kAuto;
    LONGLONG intelUid = kAuto;
    DWORD intelStatus = 0; // extra status bits, added to what the Intel stand-in derives itself

    LONGLONG nvBit = kAuto;
    std::vector<int> nvConnectors; // empty: one connector of the kind's type

    // Windows' display configuration: the adapter's LUID (high part in the upper 32 bits), the
    // target id on it, the output technology (32-bit value) the paths name and the one the
    // target-name query gives, whether the target can show anything (a closed lid cannot), and
    // its preferred mode. Valid EDID ids are what ddc says.
    LONGLONG dcAdapter = kAuto;
    LONGLONG dcTarget = kAuto;
    LONGLONG dcTechnology = kAuto;
    LONGLONG dcNameTechnology = kAuto; // kAuto: the paths' technology
    bool dcAvailable = true;
    int dcWidth = kAuto;
    int dcHeight = kAuto;

    static Display Lcd(std::string name);
    static Display Dsub(std::string name);
    static Display Hdmi(std::string name);
    static Display Tv(std::string name);
    static Display Other(std::string name);

    Display& Disconnected();
    Display& NoDdc();
    Display& Ati(int bit, int type);
    Display& AtiType(int type);
    Display& Intel(int adapter, int index, int type, DWORD uid, DWORD extraStatus = 0);
    Display& Nvidia(DWORD bit, std::vector<int> connectors);
    Display& DisplayConfig(LONGLONG adapter, LONGLONG target);
    Display& Technology(LONGLONG paths, LONGLONG name = kAuto);
    Display& Unavailable();
    Display& PreferredMode(int width, int height);
};

// One source of the display configuration: where it sits on the desktop and what it shows.
struct DisplaySource
{
    LONGLONG adapter = 0;
    int id = 0;
    LONG x = 0;
    LONG y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::string> displays;
};

// Whether two pictures of an extended desktop meet along an edge (side by side, or one above the
// other, with some overlap along that edge).
bool SourcesTouch(const DisplaySource& a, const DisplaySource& b);

struct InjectedFault
{
    std::string function;
    int remaining = 0;
    INT32 status = 0;
};

struct InjectedOverride
{
    std::string function;
    std::string field;
    LONGLONG value = 0;
    int remaining = 0; // 0: every call
};

class Notebook
{
public:
    // Building (tests); each returns *this so calls chain.
    Notebook& Add(Display display);
    // Also forgets the sources, which then follow from the arrangement.
    Notebook& SetActive(Arrangement arrangement, const std::string& first = {},
                        const std::string& second = {});
    // Sets the sources and the arrangement they make.
    Notebook& SetSources(std::vector<DisplaySource> sources);
    Notebook& SetMode(int width, int height, int bitsPerPixel);
    Notebook& SetBroadcast(bool on);
    Notebook& SetMaxShown(int displays);
    Notebook& SetCrossAdapterClone(bool on);
    // Off: the stand-ins keep no journal of their calls (the benchmarks read none, and a line costs
    // about a sixth of a millisecond under Wine that a driver's call does not).
    Notebook& SetJournal(bool on);
    Notebook& FailNext(const std::string& function, int count, INT32 status);
    Notebook& Override(const std::string& function, const std::string& field, LONGLONG value, int count = 0);

    // Whole-file replace (written beside, then moved over the old one). false when it cannot be written.
    bool Save(const std::wstring& path) const;
    bool SaveIfChanged(const std::wstring& path);
    // false when the file cannot be read; unknown lines are skipped.
    bool Load(const std::wstring& path);

    // Reading (stand-ins and tests).
    std::vector<Display>& Displays() { return m_Displays; }
    const std::vector<Display>& Displays() const { return m_Displays; }
    Display* Find(const std::string& name);
    const Display* Find(const std::string& name) const;
    // The sources as set, or as they follow from the active arrangement.
    std::vector<DisplaySource> Sources() const;
    Arrangement Active() const { return m_Active; }
    const std::string& ActiveFirst() const { return m_ActiveFirst; }
    const std::string& ActiveSecond() const { return m_ActiveSecond; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    int BitsPerPixel() const { return m_BitsPerPixel; }
    bool Broadcast() const { return m_Broadcast; }
    int MaxShown() const { return m_MaxShown; }
    bool CrossAdapterClone() const { return m_CrossAdapterClone; }
    bool Journals() const { return m_Journal; }
    const std::vector<InjectedFault>& Faults() const { return m_Faults; }
    const std::vector<InjectedOverride>& Overrides() const { return m_Overrides; }

    // Consuming (stand-ins): true and the value when one is pending for this call.
    bool TakeFault(const std::string& function, INT32* status);
    bool TakeOverride(const std::string& function, const std::string& field, LONGLONG* value);

    // Tells top-level windows the display changed, as the system does, unless broadcast is off.
    void BroadcastDisplayChange() const;
    // Appends a line to the journal of the notebook at path, unless the journal is off.
    bool Journal(const std::wstring& path, const std::string& line) const;

private:
    std::vector<Display> m_Displays;
    Arrangement m_Active = Arrangement::None;
    std::string m_ActiveFirst;
    std::string m_ActiveSecond;
    std::vector<DisplaySource> m_Sources; // empty: they follow from the arrangement
    int m_Width = 1366;
    int m_Height = 768;
    int m_BitsPerPixel = 32;
    bool m_Broadcast = true;
    int m_MaxShown = 2;
    bool m_CrossAdapterClone = true;
    bool m_Journal = true;
    std::vector<InjectedFault> m_Faults;
    std::vector<InjectedOverride> m_Overrides;
    bool m_Changed = false;
};

// One call of a stand-in: the notebook loaded anew (each call sees it as it is now) and the journal
// line the call builds.
class NotebookCall
{
public:
    explicit NotebookCall(std::string function);
    NotebookCall(const NotebookCall&) = delete;
    NotebookCall& operator=(const NotebookCall&) = delete;

    Notebook& Nb() { return m_Notebook; }
    bool Loaded() const { return m_Loaded; }
    const std::string& Function() const { return m_Function; }
    // Adds " text" to the line after the function's name.
    void Note(const std::string& text) { m_Line += " " + text; }
    // Saves what the call changed; false when it cannot be written.
    bool Save();
    // Saves what changed and journals "<function><notes> -> <result>".
    void Journal(const std::string& result);

private:
    std::string m_Function;
    std::wstring m_Path;
    Notebook m_Notebook;
    bool m_Loaded = false;
    std::string m_Line;
};

// Text names as in the file ("lcd", "clone" ...).
const char* KindName(DisplayKind kind);
const char* ArrangementName(Arrangement arrangement);

// The notebook of this process: PANELHOP_NOTEBOOK if set, else notebook.ini in the folder of the
// module that holds this code (the stand-in DLL, or the test program).
std::wstring NotebookPath();
std::wstring JournalPath(const std::wstring& notebookPath);

// The journal: "<notebook path>.journal", one text line per stand-in call.
bool AppendJournal(const std::wstring& notebookPath, const std::string& line);
std::vector<std::string> ReadJournal(const std::wstring& notebookPath);
void ClearJournal(const std::wstring& notebookPath);

// Lower-case hex of a block, two digits per byte, no separators.
std::string HexBytes(const void* data, size_t size);
// printf-style into a std::string, bounded.
std::string Format(const char* format, ...);
