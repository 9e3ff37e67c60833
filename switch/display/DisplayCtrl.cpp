#include "switch/display/DisplayCtrl.h"

#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"
#include "switch/common/StageClock.h"
#include "switch/res/resource.h"

#include <strsafe.h>

#include <initializer_list>
#include <new>

int g_TestMode = 0;

CDisplayCtrl::IconTable CDisplayCtrl::s_ExtendIconOff;
CDisplayCtrl::IconTable CDisplayCtrl::s_ExtendIconOn;
CDisplayCtrl::IconTable CDisplayCtrl::s_CloneIconOff;
CDisplayCtrl::IconTable CDisplayCtrl::s_CloneIconOn;
CDisplayCtrl::IconTable CDisplayCtrl::s_SingleIconOff;
CDisplayCtrl::IconTable CDisplayCtrl::s_SingleIconOn;
CDisplayCtrl::IconTable CDisplayCtrl::s_ExtendAllIconOff;
CDisplayCtrl::IconTable CDisplayCtrl::s_ExtendAllIconOn;
CDisplayCtrl::IconTable CDisplayCtrl::s_CloneAllIconOff;
CDisplayCtrl::IconTable CDisplayCtrl::s_CloneAllIconOn;
CDisplayCtrl::IconTable CDisplayCtrl::s_ExternalOnlyIconOff;
CDisplayCtrl::IconTable CDisplayCtrl::s_ExternalOnlyIconOn;

namespace
{
// When an icon cell is filled in.
enum class Presence
{
    Always,
    UnlessDsubMasked, // the extended LCD/D-SUB pair, hidden by DSUB_Extend_MASK
    UnlessWiDi,       // the plain LCD/HDMI pictures
    WithWiDi,         // the wireless LCD/HDMI pictures, in place of the plain ones
    EveryDisplay,     // the arrangements over every display, where the back-end drives them all
};

struct IconCell
{
    PatternConfig config;
    DisplayType first;
    DisplayType second;
    WORD off;
    WORD on;
    Presence presence;
};

constexpr IconCell kIconCells[] = {
    {CONFIG_SINGLE, DISP_LCD, DISP_NONE, IDB_SINGLE_LCD_OFF, IDB_SINGLE_LCD_ON, Presence::Always},
    {CONFIG_SINGLE, DISP_DSUB, DISP_NONE, IDB_SINGLE_DSUB_OFF, IDB_SINGLE_DSUB_ON, Presence::Always},
    {CONFIG_SINGLE, DISP_HDMI, DISP_NONE, IDB_SINGLE_HDMI_OFF, IDB_SINGLE_HDMI_ON, Presence::Always},
    {CONFIG_CLONE, DISP_LCD, DISP_DSUB, IDB_CLONE_LCD_DSUB_OFF, IDB_CLONE_LCD_DSUB_ON, Presence::Always},
    {CONFIG_EXTEND, DISP_LCD, DISP_DSUB, IDB_EXTEND_LCD_DSUB_OFF, IDB_EXTEND_LCD_DSUB_ON,
     Presence::UnlessDsubMasked},
    {CONFIG_EXTEND, DISP_DSUB, DISP_LCD, IDB_EXTEND_DSUB_LCD_OFF, IDB_EXTEND_DSUB_LCD_ON,
     Presence::UnlessDsubMasked},
    {CONFIG_CLONE, DISP_LCD, DISP_HDMI, IDB_CLONE_LCD_HDMI_OFF, IDB_CLONE_LCD_HDMI_ON, Presence::UnlessWiDi},
    {CONFIG_EXTEND, DISP_LCD, DISP_HDMI, IDB_EXTEND_LCD_HDMI_OFF, IDB_EXTEND_LCD_HDMI_ON,
     Presence::UnlessWiDi},
    {CONFIG_EXTEND, DISP_HDMI, DISP_LCD, IDB_EXTEND_HDMI_LCD_OFF, IDB_EXTEND_HDMI_LCD_ON,
     Presence::UnlessWiDi},
    {CONFIG_CLONE, DISP_LCD, DISP_HDMI, IDB_CLONE_LCD_WIDI_OFF, IDB_CLONE_LCD_WIDI_ON, Presence::WithWiDi},
    {CONFIG_EXTEND, DISP_LCD, DISP_HDMI, IDB_EXTEND_LCD_WIDI_OFF, IDB_EXTEND_LCD_WIDI_ON, Presence::WithWiDi},
    {CONFIG_EXTEND, DISP_HDMI, DISP_LCD, IDB_EXTEND_WIDI_LCD_OFF, IDB_EXTEND_WIDI_LCD_ON, Presence::WithWiDi},
    {CONFIG_EXTEND_ALL, DISP_LCD, DISP_NONE, IDB_EXTEND_ALL_OFF, IDB_EXTEND_ALL_ON, Presence::EveryDisplay},
    {CONFIG_CLONE_ALL, DISP_LCD, DISP_NONE, IDB_CLONE_ALL_OFF, IDB_CLONE_ALL_ON, Presence::EveryDisplay},
    {CONFIG_EXTERNAL_ONLY, DISP_DSUB, DISP_NONE, IDB_EXTERNAL_ONLY_OFF, IDB_EXTERNAL_ONLY_ON,
     Presence::EveryDisplay},
    {CONFIG_EXTERNAL_ONLY, DISP_HDMI, DISP_NONE, IDB_EXTERNAL_ONLY_OFF, IDB_EXTERNAL_ONLY_ON,
     Presence::EveryDisplay},
};

// The patterns offered, in overlay order; a pattern appears when its displays are connected
// and its icon cell is filled.
struct PatternCandidate
{
    PatternConfig config;
    DisplayType first;
    DisplayType second;
};

// In candidate rows only: the first external display in slot order, whatever its kind.
constexpr DisplayType kFirstExternal = -1;

// The arrangements over every display come last, after the pairs.
constexpr PatternCandidate kCandidates[] = {
    {CONFIG_SINGLE, DISP_LCD, DISP_NONE},    {CONFIG_SINGLE, DISP_HDMI, DISP_NONE},
    {CONFIG_CLONE, DISP_LCD, DISP_HDMI},     {CONFIG_EXTEND, DISP_LCD, DISP_HDMI},
    {CONFIG_EXTEND, DISP_HDMI, DISP_LCD},    {CONFIG_SINGLE, DISP_DSUB, DISP_NONE},
    {CONFIG_CLONE, DISP_LCD, DISP_DSUB},     {CONFIG_EXTEND, DISP_LCD, DISP_DSUB},
    {CONFIG_EXTEND, DISP_DSUB, DISP_LCD},    {CONFIG_EXTEND_ALL, DISP_LCD, DISP_NONE},
    {CONFIG_CLONE_ALL, DISP_LCD, DISP_NONE}, {CONFIG_EXTERNAL_ONLY, kFirstExternal, DISP_NONE},
};

// The arrangements over every display need three displays at least: with two they are pairs.
constexpr int kEveryDisplayMinimum = 3;

// Pairs name two slots; single patterns and the arrangements over every display one.
bool NamesPair(PatternConfig config)
{
    return config == CONFIG_EXTEND || config == CONFIG_CLONE;
}

bool IsEveryDisplay(PatternConfig config)
{
    return config == CONFIG_EXTEND_ALL || config == CONFIG_CLONE_ALL || config == CONFIG_EXTERNAL_ONLY;
}

unsigned Bit(int slot)
{
    return slot >= 0 && slot < kSlotCount ? 1u << slot : 0u;
}

int BitCount(unsigned bits)
{
    int count = 0;
    for (; bits != 0; bits &= bits - 1)
    {
        ++count;
    }
    return count;
}

constexpr wchar_t kEnumDisplay1[] = L"\\\\.\\Display1";
constexpr wchar_t kEnumDisplay2[] = L"\\\\.\\Display2";
constexpr wchar_t kChangeDisplay[] = L"\\\\.\\DISPLAY1";

constexpr wchar_t kConnectedKeys[kSlotCount][9] = {L"Display0", L"Display1", L"Display2", L"Display3"};
} // namespace

CDisplayCtrl::CDisplayCtrl() : m_Log(CDebugLog::GetInstance())
{
    for (IconTable* table :
         {&s_ExtendIconOff, &s_ExtendIconOn, &s_CloneIconOff, &s_CloneIconOn, &s_SingleIconOff,
          &s_SingleIconOn, &s_ExtendAllIconOff, &s_ExtendAllIconOn, &s_CloneAllIconOff, &s_CloneAllIconOn,
          &s_ExternalOnlyIconOff, &s_ExternalOnlyIconOn})
    {
        for (auto& row : *table)
        {
            for (WORD& cell : row)
            {
                cell = 0;
            }
        }
    }
}

CDisplayCtrl::~CDisplayCtrl() = default;

int CDisplayCtrl::Init()
{
    StageMark(Stage::VendorInterface);
    m_PatternCount = 0;
    m_DsubExtendMask = 0;

    IniCtrl* ini = IniCtrl::GetInstance();
    if (ini == nullptr)
    {
        m_Log->Write(L"IniCtrlの初期化に失敗しました。");
        return 0;
    }
    ini->SetDefaultPath();
    m_DsubExtendMask = ini->IsDsubExtendMask();
    m_WiDiSupport = ini->GetWiDiSupport();

    int cells = 0;
    for (const IconCell& cell : kIconCells)
    {
        const bool present = cell.presence == Presence::Always ||
                             (cell.presence == Presence::UnlessDsubMasked && m_DsubExtendMask == 0) ||
                             (cell.presence == Presence::UnlessWiDi && m_WiDiSupport != 1) ||
                             (cell.presence == Presence::WithWiDi && m_WiDiSupport == 1) ||
                             (cell.presence == Presence::EveryDisplay && m_EveryDisplay);
        if (!present)
        {
            continue;
        }
        (*IconTableOf(cell.config, 0))[cell.first][cell.second] = cell.off;
        (*IconTableOf(cell.config, 1))[cell.first][cell.second] = cell.on;
        ++cells;
    }

    // One entry per filled cell: each candidate row can add at most one pattern and fills one cell
    // at least.
    m_Patterns.reset(new (std::nothrow) SwitchPattern[cells]());
    if (!m_Patterns)
    {
        m_Log->Write(L"メモリが確保できませんでした");
        return 0;
    }
    m_PatternCapacity = cells;

    if (ReadConnectedDisplays() != 0)
    {
        m_Log->Write(L"接続ディスプレイタイプ一覧の作成に失敗しました");
        return 0;
    }
    StageMark(Stage::ConnectedDisplays);
    if (ReadActiveDisplays() != 0)
    {
        m_Log->Write(L"アクティブなディスプレイパターンが見つかりませんでした");
        return 0;
    }
    StageMark(Stage::ActiveDisplays);

    for (const PatternCandidate& row : kCandidates)
    {
        const int a = row.first == kFirstExternal ? FirstExternalSlot() : FindPatternSlot(row.first);
        // Rows of one display carry the lowest empty slot along; it is logged but never stored.
        const int b = NamesPair(row.config) ? FindPatternSlot(row.second) : FindConnectedSlot(DISP_NONE);
        AddPattern(row.config, a, b);
    }
    StageMark(Stage::Patterns);

    // Every reader of the list builds it first, which also clears an earlier one.
    m_ResolutionsPending = true;
    return 1;
}

DisplayType CDisplayCtrl::TypeOfSlot(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_ConnectedDispArray[slot] : DISP_NONE;
}

int CDisplayCtrl::FindConnectedSlot(DisplayType type) const
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_ConnectedDispArray[i] == type)
        {
            return i;
        }
    }
    return -1;
}

int CDisplayCtrl::FindPatternSlot(DisplayType type) const
{
    if (m_EveryDisplay && type != DISP_NONE)
    {
        const unsigned shown = SlotsShownNow();
        for (int i = 0; i < kSlotCount; ++i)
        {
            if (m_ConnectedDispArray[i] == type && (shown & Bit(i)) != 0)
            {
                return i;
            }
        }
    }
    return FindConnectedSlot(type);
}

int CDisplayCtrl::FirstExternalSlot() const
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_ConnectedDispArray[i] == DISP_DSUB || m_ConnectedDispArray[i] == DISP_HDMI)
        {
            return i;
        }
    }
    return -1;
}

unsigned CDisplayCtrl::PatternDisplays() const
{
    unsigned slots = 0;
    for (int i = 0; i < kSlotCount; ++i)
    {
        const DisplayType type = m_ConnectedDispArray[i];
        slots |= type == DISP_LCD || type == DISP_DSUB || type == DISP_HDMI ? Bit(i) : 0u;
    }
    return slots;
}

unsigned CDisplayCtrl::SlotsShown(PatternConfig config, int a, int b) const
{
    switch (config)
    {
    case CONFIG_SINGLE:
        return Bit(a);
    case CONFIG_EXTEND:
    case CONFIG_CLONE:
        return Bit(a) | Bit(b);
    case CONFIG_EXTEND_ALL:
    case CONFIG_CLONE_ALL:
        return PatternDisplays();
    case CONFIG_EXTERNAL_ONLY:
    {
        unsigned slots = PatternDisplays();
        for (int i = 0; i < kSlotCount; ++i)
        {
            slots &= m_ConnectedDispArray[i] == DISP_LCD ? ~Bit(i) : ~0u;
        }
        return slots;
    }
    default:
        return 0;
    }
}

unsigned CDisplayCtrl::SlotsShownNow() const
{
    return SlotsShown(m_ActiveDispConfig, m_ActiveDispArray[0], m_ActiveDispArray[1]);
}

void CDisplayCtrl::AddPattern(PatternConfig config, int a, int b)
{
    if (a == -1 || (NamesPair(config) && b == -1))
    {
        return;
    }
    if (IsEveryDisplay(config) && BitCount(PatternDisplays()) < kEveryDisplayMinimum)
    {
        return;
    }
    const WORD icon = LookupIconId(config, a, b, 0);
    if (icon == 0 || m_PatternCount >= m_PatternCapacity || !CanShowPattern(config, a, b))
    {
        return;
    }
    SwitchPattern& entry = m_Patterns[m_PatternCount];
    entry.config = config;
    entry.display0 = a;
    entry.display1 = NamesPair(config) ? b : 0;
    entry.iconId = icon;
    m_Log->Write(L"PatternIndex=%d Config=%d Disp0=%d Disp1=%d Resource=%d", m_PatternCount, config, a, b,
                 static_cast<int>(icon));
    ++m_PatternCount;
}

WORD CDisplayCtrl::LookupIconId(PatternConfig config, int a, int b, int selected) const
{
    const auto first = static_cast<unsigned>(TypeOfSlot(a));
    const auto second = static_cast<unsigned>(NamesPair(config) ? TypeOfSlot(b) : DISP_NONE);
    const IconTable* table = IconTableOf(config, selected);
    if (first >= kDisplayTypeCount || second >= kDisplayTypeCount || table == nullptr)
    {
        return 0;
    }
    return (*table)[first][second];
}

CDisplayCtrl::IconTable* CDisplayCtrl::IconTableOf(PatternConfig config, int selected)
{
    struct Tables
    {
        PatternConfig config;
        IconTable* off;
        IconTable* on;
    };
    static const Tables kTables[] = {
        {CONFIG_EXTEND, &s_ExtendIconOff, &s_ExtendIconOn},
        {CONFIG_CLONE, &s_CloneIconOff, &s_CloneIconOn},
        {CONFIG_SINGLE, &s_SingleIconOff, &s_SingleIconOn},
        {CONFIG_EXTEND_ALL, &s_ExtendAllIconOff, &s_ExtendAllIconOn},
        {CONFIG_CLONE_ALL, &s_CloneAllIconOff, &s_CloneAllIconOn},
        {CONFIG_EXTERNAL_ONLY, &s_ExternalOnlyIconOff, &s_ExternalOnlyIconOn},
    };
    for (const Tables& tables : kTables)
    {
        if (tables.config == config)
        {
            return selected ? tables.on : tables.off;
        }
    }
    return nullptr;
}

void CDisplayCtrl::GetPattern(int k, SwitchPattern* out) const
{
    if (out == nullptr)
    {
        return;
    }
    *out = k >= 0 && k < m_PatternCount ? m_Patterns[k] : SwitchPattern{};
}

void CDisplayCtrl::GetPatternDisplayTypes(int k, DisplayType* first, DisplayType* second) const
{
    DisplayType a = DISP_NONE;
    DisplayType b = DISP_NONE;
    if (k >= 0 && k < m_PatternCount)
    {
        const SwitchPattern& entry = m_Patterns[k];
        a = TypeOfSlot(entry.display0);
        if (NamesPair(entry.config))
        {
            b = TypeOfSlot(entry.display1);
        }
    }
    if (first != nullptr)
    {
        *first = a;
    }
    if (second != nullptr)
    {
        *second = b;
    }
}

int CDisplayCtrl::FindActivePattern() const
{
    for (int i = 0; i < m_PatternCount; ++i)
    {
        const SwitchPattern& entry = m_Patterns[i];
        if (entry.config != m_ActiveDispConfig)
        {
            continue;
        }
        const bool same = entry.display0 == m_ActiveDispArray[0] && entry.display1 == m_ActiveDispArray[1];
        const bool swapped = entry.display0 == m_ActiveDispArray[1] && entry.display1 == m_ActiveDispArray[0];
        if (same || (entry.config == CONFIG_CLONE && swapped))
        {
            return i;
        }
    }
    return -1;
}

void CDisplayCtrl::SetIconSelected(int k, int selected)
{
    if (k < 0)
    {
        return;
    }
    if (k < m_PatternCount)
    {
        SwitchPattern& entry = m_Patterns[k];
        entry.iconId = LookupIconId(entry.config, entry.display0, entry.display1, selected);
        return;
    }
    const int r = k - m_PatternCount;
    BuildPendingResolutions();
    if (r < m_ResolutionCount)
    {
        m_Resolutions[r].selected = static_cast<DWORD>(selected);
    }
}

bool CDisplayCtrl::UsesHdmi(PatternConfig config, int a, int b) const
{
    const unsigned shown = SlotsShown(config, a, b);
    for (int i = 0; i < kSlotCount; ++i)
    {
        if ((shown & Bit(i)) != 0 && m_ConnectedDispArray[i] == DISP_HDMI)
        {
            return true;
        }
    }
    return false;
}

int CDisplayCtrl::ShowsHdmi(int k) const
{
    if (k < 0 || k >= m_PatternCount)
    {
        return 0;
    }
    const SwitchPattern& entry = m_Patterns[k];
    return UsesHdmi(entry.config, entry.display0, entry.display1) ? 1 : 0;
}

void CDisplayCtrl::FindResolutionDevices(ResolutionDevices* devices)
{
    *devices = {};
    ::StringCchCopyW(devices->first, CCHDEVICENAME, kEnumDisplay1);
    ::StringCchCopyW(devices->second, CCHDEVICENAME, kEnumDisplay2);
    ::StringCchCopyW(devices->change[0], CCHDEVICENAME, kChangeDisplay);
    devices->changeCount = 1;
}

int CDisplayCtrl::InvolvesHdmi(int k) const
{
    if (k < 0 || k >= m_PatternCount)
    {
        return 0;
    }
    const SwitchPattern& entry = m_Patterns[k];
    if (entry.config == m_ActiveDispConfig && entry.display0 == m_ActiveDispArray[0] &&
        entry.display1 == m_ActiveDispArray[1])
    {
        return 0;
    }
    if (UsesHdmi(m_ActiveDispConfig, m_ActiveDispArray[0], m_ActiveDispArray[1]))
    {
        return 1;
    }
    return UsesHdmi(entry.config, entry.display0, entry.display1) ? 1 : 0;
}

void CDisplayCtrl::LoadConnectedFromSettings()
{
    const IniCtrl* ini = IniCtrl::GetInstance();
    if (ini == nullptr)
    {
        return;
    }
    for (int i = 0; i < kSlotCount; ++i)
    {
        m_ConnectedDispArray[i] =
            static_cast<INT32>(ini->ReadInt(ini::kConnectedDispArray, kConnectedKeys[i], 0));
    }
}

void CDisplayCtrl::LoadActiveFromSettings()
{
    const IniCtrl* ini = IniCtrl::GetInstance();
    if (ini == nullptr)
    {
        return;
    }
    m_ActiveDispConfig = static_cast<INT32>(ini->ReadInt(ini::kActiveDispConfig, ini::kDisplayConfig, 0));
    for (int i = 0; i < 2; ++i)
    {
        m_ActiveDispArray[i] = static_cast<INT32>(ini->ReadInt(ini::kActiveDispArray, kConnectedKeys[i], 0));
    }
}
