#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/StageClock.h"
#include "switch/display/DisplayCtrl.h"
#include "switch/display/DisplayModes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
constexpr DWORD kRefreshRate = 60;
constexpr DWORD kColourDepth = 32;
constexpr DWORD kMinWidth = 800;
constexpr DWORD kMinHeight = 600;
constexpr DWORD kChangedFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;

using ModeList = std::vector<ResolutionPair>;

bool IsUsableMode(const DEVMODEW& mode)
{
    return mode.dmDisplayFrequency == kRefreshRate && mode.dmBitsPerPel == kColourDepth &&
           mode.dmPelsWidth >= kMinWidth && mode.dmPelsHeight >= kMinHeight &&
           mode.dmPelsWidth > mode.dmPelsHeight;
}

bool Contains(const ResolutionPair* pairs, size_t count, DWORD width, DWORD height)
{
    return std::any_of(pairs, pairs + count,
                       [&](const ResolutionPair& p) { return p.width == width && p.height == height; });
}

bool Contains(const ModeList& list, DWORD width, DWORD height)
{
    return Contains(list.data(), list.size(), width, height);
}

DWORD Area(const ResolutionPair& p)
{
    return p.width * p.height; // unsigned 32-bit, as the ordering has always compared
}

// The usable, unmasked modes of one display, each size once.  With sortByArea every insertion
// is followed by one pass from the end to the second element, which keeps the list in descending
// order of area (neighbours of equal area trade places on each insertion).
// A driver lists a few hundred modes; one whose list never ends must not hold the program.
constexpr DWORD kMaxModeIndex = 4096;

ModeList ReadModes(const wchar_t* device, const ResolutionPair* mask, size_t maskCount, bool sortByArea)
{
    ModeList list;
    if (device[0] == L'\0')
    {
        return list;
    }
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    for (DWORD i = 0; i < kMaxModeIndex && g_DisplayModeApi.enumSettings(device, i, &mode); ++i)
    {
        const DWORD width = mode.dmPelsWidth;
        const DWORD height = mode.dmPelsHeight;
        if (!IsUsableMode(mode) || Contains(mask, maskCount, width, height) || Contains(list, width, height))
        {
            continue;
        }
        list.push_back({width, height});
        for (size_t k = sortByArea ? list.size() - 1 : 0; k >= 1; --k)
        {
            if (Area(list[k]) >= Area(list[k - 1]))
            {
                std::swap(list[k], list[k - 1]);
            }
        }
    }
    return list;
}

// The current mode of the first display; a failed query leaves a 0 x 0 record.
DEVMODEW CurrentMode(const ResolutionDevices& devices)
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (!g_DisplayModeApi.enumSettings(devices.first, ENUM_CURRENT_SETTINGS, &mode))
    {
        mode = {};
        mode.dmSize = sizeof(mode);
    }
    return mode;
}

// Tests the mode first; a mode the system calls bad is not applied.  1 when applied, whatever the
// system then answers; 0 for the bad mode.  Several devices (one picture on two adapters) are
// tested each, stored each without taking effect, and then changed together.
int ApplyMode(CDebugLog* log, const ResolutionDevices& devices, DEVMODEW mode, DWORD width, DWORD height)
{
    mode.dmBitsPerPel = kColourDepth;
    mode.dmDisplayFrequency = kRefreshRate;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = kChangedFields;

    const int count = std::clamp(devices.changeCount, 1, kChangeDevices);
    for (int i = 0; i < count; ++i)
    {
        const LONG tested =
            g_DisplayModeApi.changeSettingsEx(devices.change[i], &mode, nullptr, CDS_TEST, nullptr);
        log->Write(L"ChangeDispSettingsEx:%d %dx%d", static_cast<int>(tested), width, height);
        if (tested == DISP_CHANGE_BADMODE)
        {
            return 0;
        }
    }
    const DWORD store = count > 1 ? CDS_UPDATEREGISTRY | CDS_NORESET : CDS_UPDATEREGISTRY;
    for (int i = 0; i < count; ++i)
    {
        const LONG applied =
            g_DisplayModeApi.changeSettingsEx(devices.change[i], &mode, nullptr, store, nullptr);
        log->Write(L"ChangeDispSettingsEx:%d %dx%d", static_cast<int>(applied), width, height);
    }
    if (count > 1)
    {
        g_DisplayModeApi.changeSettingsEx(nullptr, nullptr, nullptr, 0, nullptr);
    }
    return 1;
}
} // namespace

void CDisplayCtrl::BuildPendingResolutions()
{
    if (!m_ResolutionsPending)
    {
        return;
    }
    // The DDC answer decides only this list, so it too is asked for once the list is needed.
    IniCtrl* ini = IniCtrl::GetInstance();
    const int noDdc = ini != nullptr && ini->GetFixedCloneMode() == 1 ? 1 : IsDdcUnsupported();
    StageMark(Stage::DdcChecked);
    EnumerateResolutions(noDdc == 1 ? RESMODE_DSUB_CLONE_NODDC : RESMODE_DSUB_CLONE);
}

void CDisplayCtrl::EnumerateResolutions(int mode)
{
    m_ResolutionsPending = false;
    for (ResolutionChoice& entry : m_Resolutions)
    {
        entry = {};
    }
    m_ResolutionCount = 0;

    IniCtrl* ini = IniCtrl::GetInstance();
    if (ini == nullptr)
    {
        m_Log->Write(L"EnumResolution:IniCtrlの初期化に失敗しました。");
        return;
    }
    ini->SetDefaultPath();
    ResolutionPair connectMask[IniCtrl::kMaskCount] = {};
    ResolutionPair lcdMask[IniCtrl::kMaskCount] = {};
    ini->ReadConnectMask(IniCtrl::kMaskCount, connectMask);
    ini->ReadLcdMask(IniCtrl::kMaskCount, lcdMask);
    StageMark(Stage::ResolutionMasks);

    const ResolutionPair* mask = nullptr;
    size_t maskCount = 0;
    if (mode == RESMODE_DSUB_CLONE || mode == RESMODE_DSUB_CLONE_NODDC)
    {
        mask = connectMask;
        maskCount = IniCtrl::kMaskCount;
    }
    else if (mode == RESMODE_LCD_SINGLE)
    {
        mask = lcdMask;
        maskCount = IniCtrl::kMaskCount;
    }

    ResolutionDevices devices = {};
    FindResolutionDevices(&devices);
    const ModeList first = ReadModes(devices.first, mask, maskCount, true);
    const ModeList second = ReadModes(devices.second, mask, maskCount, false);
    StageMark(Stage::ResolutionList);

    for (const ResolutionPair& pair : first)
    {
        if (m_ResolutionCount == kResolutionSlots)
        {
            break;
        }
        if (Contains(second, pair.width, pair.height))
        {
            m_Resolutions[m_ResolutionCount++] = {pair.width, pair.height, 0};
        }
    }
    if (m_ResolutionCount == 0 || mode == RESMODE_LCD_SINGLE)
    {
        m_ResolutionCount = static_cast<int>(std::min<size_t>(first.size(), kResolutionSlots));
        for (int i = 0; i < m_ResolutionCount; ++i)
        {
            m_Resolutions[i] = {first[i].width, first[i].height, 0};
        }
    }

    if (mode == RESMODE_DSUB_CLONE_NODDC)
    {
        DWORD width = 1024;
        DWORD height = 768;
        ini->GetNoDdcResolution(1, width, height);
        if (!Contains(first, width, height))
        {
            // The second choice is taken without asking whether the display offers it.
            width = 800;
            height = 600;
            ini->GetNoDdcResolution(2, width, height);
        }
        const bool listed =
            std::any_of(m_Resolutions, m_Resolutions + m_ResolutionCount,
                        [&](const ResolutionChoice& r) { return r.width == width && r.height == height; });
        if (!listed)
        {
            if (m_ResolutionCount < kResolutionSlots)
            {
                ++m_ResolutionCount;
            }
            else
            {
                std::move(m_Resolutions + 1, m_Resolutions + kResolutionSlots, m_Resolutions);
            }
            m_Resolutions[m_ResolutionCount - 1] = {width, height, 0};
        }
    }

    for (ResolutionChoice& entry : m_Resolutions)
    {
        entry.selected = 0;
    }
}

int CDisplayCtrl::GetResolutionCount()
{
    BuildPendingResolutions();
    return m_ResolutionCount;
}

void CDisplayCtrl::GetResolution(int k, ResolutionChoice* out)
{
    if (out == nullptr)
    {
        return;
    }
    BuildPendingResolutions();
    *out = k >= 0 && k < m_ResolutionCount ? m_Resolutions[k] : ResolutionChoice{};
}

int CDisplayCtrl::FindCurrentResolution()
{
    BuildPendingResolutions();
    ResolutionDevices devices = {};
    FindResolutionDevices(&devices);
    const DEVMODEW current = CurrentMode(devices);
    for (int i = 0; i < m_ResolutionCount; ++i)
    {
        if (m_Resolutions[i].width == current.dmPelsWidth && m_Resolutions[i].height == current.dmPelsHeight)
        {
            return i;
        }
    }
    return -1;
}

int CDisplayCtrl::SelectResolution(int k)
{
    // An entry that does not exist would ask the system for 0 x 0.
    BuildPendingResolutions();
    if (k < 0 || k >= m_ResolutionCount)
    {
        return 0;
    }
    const ResolutionChoice& entry = m_Resolutions[k];
    ResolutionDevices devices = {};
    FindResolutionDevices(&devices);
    const DEVMODEW current = CurrentMode(devices);
    if (current.dmPelsWidth == entry.width && current.dmPelsHeight == entry.height)
    {
        m_Log->Write(L"最大解像度の設定変更なし:%dx%dのまま", current.dmPelsWidth, current.dmPelsHeight);
        return 1;
    }
    return ApplyMode(m_Log, devices, current, entry.width, entry.height);
}

int CDisplayCtrl::ChangeResolution(DWORD width, DWORD height)
{
    ResolutionDevices devices = {};
    FindResolutionDevices(&devices);
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    return ApplyMode(m_Log, devices, mode, width, height);
}
