// The vendor-neutral display pattern model and resolution list; the back-ends derive from it.
#pragma once

#include <windows.h>

#include <memory>

class CDebugLog;

// Set by the start-up when the setting TestMode is 1: the back-ends then read the settings
// instead of their vendor interface and apply nothing.
extern int g_TestMode;

// Display kinds (32-bit codes, also as reported in test mode).
using DisplayType = int;
constexpr DisplayType DISP_NONE = 0;
constexpr DisplayType DISP_LCD = 1;
constexpr DisplayType DISP_DSUB = 2;
constexpr DisplayType DISP_TV = 3;
constexpr DisplayType DISP_HDMI = 4; // the wireless display is reported as this kind too
constexpr int kDisplayTypeCount = 5;

// Arrangements.
using PatternConfig = int;
constexpr PatternConfig CONFIG_EXTEND = 1; // display0 is the primary one
constexpr PatternConfig CONFIG_CLONE = 2;
constexpr PatternConfig CONFIG_SINGLE = 3;
// Arrangements over every connected display, offered by the back-end over Windows' display
// configuration when three or more displays are connected.
constexpr PatternConfig CONFIG_EXTEND_ALL = 4;    // every display extended, display0 primary
constexpr PatternConfig CONFIG_CLONE_ALL = 5;     // the same picture on every display
constexpr PatternConfig CONFIG_EXTERNAL_ONLY = 6; // every external display extended, the LCD off
constexpr int kPatternConfigCount = 7;

constexpr int kSlotCount = 4;

struct SwitchPattern
{
    INT32 config;
    INT32 display0; // slot index into m_ConnectedDispArray
    INT32 display1; // 0 for CONFIG_SINGLE
    WORD iconId;    // bitmap shown now (selected or unselected picture)
};

struct ResolutionChoice
{
    DWORD width;
    DWORD height;
    DWORD selected;
};
constexpr int kResolutionSlots = 6;

// The GDI display devices the resolution list reads (the first display's and the second's; an
// empty name is no device) and the ones a resolution change of the first display goes to, in order.
constexpr int kChangeDevices = 2;
struct ResolutionDevices
{
    wchar_t first[CCHDEVICENAME];
    wchar_t second[CCHDEVICENAME];
    wchar_t change[kChangeDevices][CCHDEVICENAME];
    int changeCount;
};

enum ResolutionMode
{
    RESMODE_DSUB_CLONE = 1,       // modes both displays offer, Connect mask removed
    RESMODE_LCD_SINGLE = 2,       // the first display's modes, LCD mask removed
    RESMODE_DSUB_CLONE_NODDC = 3, // as 1, plus the fixed fall-back for a monitor without DDC
};

class CDisplayCtrl
{
public:
    CDisplayCtrl();
    virtual ~CDisplayCtrl();
    CDisplayCtrl(const CDisplayCtrl&) = delete;
    CDisplayCtrl& operator=(const CDisplayCtrl&) = delete;

    // 1 ready, 0 failed. Back-ends prepare their vendor interface first, then call this.
    virtual int Init();
    // The vendor operations: 0 success, non-zero failure.
    virtual int ReadConnectedDisplays() = 0;
    virtual int ReadActiveDisplays() = 0;
    virtual int ApplyPattern(int k) = 0;
    // 1 when the analogue monitor gives no DDC data.
    virtual int IsDdcUnsupported() = 0;

    int GetPatternCount() const { return m_PatternCount; }
    void GetPattern(int k, SwitchPattern* out) const;
    void GetPatternDisplayTypes(int k, DisplayType* first, DisplayType* second) const;
    int FindActivePattern() const;
    void SetIconSelected(int k, int selected);
    int InvolvesHdmi(int k) const;
    // 1 when pattern k shows an HDMI display (a single one through its first slot only).
    int ShowsHdmi(int k) const;
    int IsExternalDigitalAttached() const { return m_ExternalDigitalAttached; }

    // Test mode: displays and arrangement from the settings file.
    void LoadConnectedFromSettings();
    void LoadActiveFromSettings();

    // Resolution list (largest area first) and resolution changes of the first display. The list
    // that Init asks for is built when first read: most overlays show no resolution icon.
    void EnumerateResolutions(int mode);
    int GetResolutionCount();
    void GetResolution(int k, ResolutionChoice* out);
    int FindCurrentResolution();
    int SelectResolution(int k);
    int ChangeResolution(DWORD width, DWORD height);

    // The kind in a slot; a slot index outside 0-3 holds no display.
    DisplayType TypeOfSlot(int slot) const;

protected:
    // Whether the back-end can show a pattern whose displays are connected and whose icon is filled;
    // the vendors' back-ends can show each of them.
    virtual bool CanShowPattern(PatternConfig, int, int) { return true; }
    // The devices of the resolution list and changes: "\\.\Display1" and "\\.\Display2" for the
    // list, "\\.\DISPLAY1" for the change.
    virtual void FindResolutionDevices(ResolutionDevices* devices);

    void BuildPendingResolutions();
    int FindConnectedSlot(DisplayType type) const;
    // The slot a candidate row takes for a kind: the lowest one, or under m_EveryDisplay the lowest
    // one shown now, else the lowest.
    int FindPatternSlot(DisplayType type) const;
    // The lowest slot of an external display the patterns use (D-SUB or HDMI), or -1.
    int FirstExternalSlot() const;
    void AddPattern(PatternConfig config, int a, int b);
    WORD LookupIconId(PatternConfig config, int a, int b, int selected) const;
    // The slots an arrangement shows, one bit each: a single one its first slot, a pair both, the
    // arrangements over every display the connected displays of the kinds the patterns use (the
    // external ones only for CONFIG_EXTERNAL_ONLY).
    unsigned SlotsShown(PatternConfig config, int a, int b) const;
    unsigned SlotsShownNow() const;
    // The connected displays of the kinds the patterns use (LCD, D-SUB, HDMI), one bit each.
    unsigned PatternDisplays() const;
    // Whether an arrangement shows an HDMI display (a single one only through its first slot).
    bool UsesHdmi(PatternConfig config, int a, int b) const;

    INT32 m_ActiveDispConfig = 0;
    INT32 m_ActiveDispArray[2] = {};
    INT32 m_ConnectedDispArray[kSlotCount] = {};
    int m_PatternCount = 0;
    std::unique_ptr<SwitchPattern[]> m_Patterns;
    int m_PatternCapacity = 0; // entries allocated in m_Patterns
    ResolutionChoice m_Resolutions[kResolutionSlots] = {};
    int m_ResolutionCount = 0;
    bool m_ResolutionsPending = false; // Init's list, built when first read
    CDebugLog* m_Log = nullptr;
    int m_DsubExtendMask = 0;
    int m_WiDiSupport = 0;
    int m_ExternalDigitalAttached = 0;
    // Set by a back-end that drives every display connected (Windows' display configuration): the
    // candidate rows take the display of a kind that is shown now, and three or more displays get the
    // arrangements over all of them.
    bool m_EveryDisplay = false;

    // [type of first display][type of second display]; single patterns and the arrangements over
    // every display (named by their first display) use column 0.
    using IconTable = WORD[kDisplayTypeCount][kDisplayTypeCount];
    static IconTable s_ExtendIconOff, s_ExtendIconOn;
    static IconTable s_CloneIconOff, s_CloneIconOn;
    static IconTable s_SingleIconOff, s_SingleIconOn;
    static IconTable s_ExtendAllIconOff, s_ExtendAllIconOn;
    static IconTable s_CloneAllIconOff, s_CloneAllIconOn;
    static IconTable s_ExternalOnlyIconOff, s_ExternalOnlyIconOn;
    // The table of an arrangement and highlight state; nullptr for a code that is no arrangement.
    static IconTable* IconTableOf(PatternConfig config, int selected);
};
