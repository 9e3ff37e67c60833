/*
 * Translates between ATI's display library and the slots and patterns of CDisplayCtrl. Init loads
 * the library and looks up four exports; the other methods call them without a null check, so Init
 * has to succeed first. The two read methods turn ATI's bit masks into slot numbers, and
 * ApplyPattern turns a pattern's slots back into masks. In test mode the library is not loaded:
 * the reads take their values from the settings, and ApplyPattern reports success without changing
 * anything.
 */
#include "switch/display/DispCtrlAti.h"

#include "switch/common/DebugLog.h"
#include "switch/display/Retry.h"
#include "switch/display/VendorLibrary.h"

namespace
{

struct AtiTypeRow
{
    INT32 code;
    DisplayType type;
};
// Several codes lead to the same type, so the table is searched from code to type only.
constexpr AtiTypeRow kAtiTypes[] = {
    {kAtiTypeLcd, DISP_LCD},   {kAtiTypeDsub, DISP_DSUB},     {kAtiTypeTv, DISP_TV},
    {kAtiTypeHdmi, DISP_HDMI}, {kAtiTypeDsubAlt, DISP_DSUB},  {kAtiTypeHdmiAlt, DISP_HDMI},
    {kAtiTypeNone, DISP_NONE}, {kAtiTypeHdmiAlt2, DISP_HDMI},
};

struct AtiConfigRow
{
    INT32 code;
    PatternConfig config;
};
// Codes read back; the first row of each config is the one written.
constexpr AtiConfigRow kAtiConfigs[] = {
    {kAtiConfigExtend, CONFIG_EXTEND},  {kAtiConfigExtendAlt, CONFIG_EXTEND}, {kAtiConfigClone, CONFIG_CLONE},
    {kAtiConfigCloneAlt, CONFIG_CLONE}, {kAtiConfigSingle, CONFIG_SINGLE},
};

// Keeps the bits and changes only the type, as %x expects an unsigned value: -1 is logged as
// 0xffffffff.
unsigned Hex(INT32 status)
{
    return static_cast<unsigned>(status);
}

template <typename Fn> Fn* Export(HMODULE library, const char* name)
{
    return reinterpret_cast<Fn*>(::GetProcAddress(library, name));
}
} // namespace

DisplayType CDisplayCtrlAti::FromAtiDisplayType(INT32 code)
{
    for (const AtiTypeRow& row : kAtiTypes)
    {
        if (row.code == code)
        {
            return row.type;
        }
    }
    return DISP_NONE;
}

// The search stops at the first row with this config, so reordering kAtiConfigs would change the
// code ApplyPattern sends. A config without a row gives kAtiConfigNone.
INT32 CDisplayCtrlAti::ToAtiConfig(PatternConfig config)
{
    for (const AtiConfigRow& row : kAtiConfigs)
    {
        if (row.config == config)
        {
            return row.code;
        }
    }
    return kAtiConfigNone;
}

// Here every row counts, so the alternative codes are understood as well; an unknown code gives 0.
PatternConfig CDisplayCtrlAti::FromAtiConfig(INT32 code)
{
    for (const AtiConfigRow& row : kAtiConfigs)
    {
        if (row.code == code)
        {
            return row.config;
        }
    }
    return 0;
}

int CDisplayCtrlAti::HighestBit(UINT32 mask)
{
    int bit = 0;
    // Shifts until only the top bit is left. For mask 6 the values are 6, 3 and 1, so the answer
    // is 2. A zero mask never becomes 1 and would end at 31, the same answer as for bit 31, which
    // is why callers test for zero first.
    while (bit < 31 && (mask >> bit) != 1)
    {
        ++bit;
    }
    return bit;
}

int CDisplayCtrlAti::Init()
{
    if (g_TestMode)
    {
        return CDisplayCtrl::Init();
    }
    m_AtiLibrary = LoadVendorLibrary(kAtiLibraryName);
    if (!m_AtiLibrary)
    {
        m_Log->Write(L"DLLが見つかりません");
        return 0;
    }
    const HMODULE library = m_AtiLibrary.get();
    m_GetActiveDisplays = Export<AtiGetActiveDisplaysFn>(library, kAtiGetActiveDisplaysName);
    m_SetActiveDisplays = Export<AtiSetActiveDisplaysFn>(library, kAtiSetActiveDisplaysName);
    m_EnumDisplays = Export<AtiEnumDisplaysFn>(library, kAtiEnumDisplaysName);
    m_GetConnectedDisplays = Export<AtiGetConnectedDisplaysFn>(library, kAtiGetConnectedDisplaysName);
    if (!m_GetActiveDisplays || !m_SetActiveDisplays || !m_EnumDisplays || !m_GetConnectedDisplays)
    {
        m_Log->Write(L"DLL内部の関数が見つかりません");
        return 0;
    }
    // Runs last, so that any read the base class makes through the overrides finds the four
    // pointers set.
    return CDisplayCtrl::Init();
}

int CDisplayCtrlAti::ReadConnectedDisplays()
{
    if (g_TestMode)
    {
        LoadConnectedFromSettings();
        return 0;
    }
    UINT32 mask = 0;
    // The empty callback keeps failed attempts out of the log; only the final status is written,
    // on the next line.
    const INT32 status = CallWithRetry([&] { return m_GetConnectedDisplays(0, &mask); }, [](INT32) {});
    m_Log->Write(L"ATIDL_GetConnectedDisplays:ret=0x%x", Hex(status));
    if (status != 0)
    {
        return status;
    }
    m_Log->Write(L"ConnectedDisplay:0x%x", mask);

    // Bits above the four slots are not the model's displays.
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        INT32 type = 0;
        // Unlike the other ATI calls, this one reports success with a non-zero result. Mask 0x5
        // asks about slots 0 and 2; a slot whose bit is clear or whose query fails keeps the value
        // it had.
        if ((mask & (1u << slot)) != 0 && m_EnumDisplays(0, slot, &type) != 0)
        {
            m_ConnectedDispArray[slot] = FromAtiDisplayType(type);
        }
    }
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        m_Log->Write(L"m_ConnectedDispArray[%d]=%d", slot, m_ConnectedDispArray[slot]);
    }
    return 0;
}

int CDisplayCtrlAti::ReadActiveDisplays()
{
    if (g_TestMode)
    {
        LoadActiveFromSettings();
        return 0;
    }
    AtiDisplayConfig config = {};
    const INT32 status = CallWithRetry([&] { return m_GetActiveDisplays(0, &config); }, [](INT32) {});
    m_Log->Write(L"ATIDL_GetActiveDisplays:ret=0x%x", Hex(status));
    if (status != 0)
    {
        return status;
    }
    m_Log->Write(L"ActiveConfig:%d", config.config);
    m_Log->Write(L"ActiveDisplay:%d %d", static_cast<int>(config.displayMask0),
                 static_cast<int>(config.displayMask1));

    m_ActiveDispConfig = FromAtiConfig(config.config);
    // A bit above the four slots is kept as it is: it matches no pattern, and the model treats a
    // slot index outside 0-3 as holding no display.
    if (config.displayMask0 != 0)
    {
        m_ActiveDispArray[0] = HighestBit(config.displayMask0);
    }
    // With one display in use the second mask can be zero; the second entry is then left as it
    // was.
    if (config.displayMask1 != 0)
    {
        m_ActiveDispArray[1] = HighestBit(config.displayMask1);
    }
    return 0;
}

int CDisplayCtrlAti::ApplyPattern(int k)
{
    if (g_TestMode)
    {
        return 0;
    }
    if (k < 0 || k >= m_PatternCount)
    {
        return 1;
    }
    const SwitchPattern& pattern = m_Patterns[k];
    AtiDisplayConfig config = {};
    config.size = kAtiConfigSize;
    config.setFlag = kAtiSetFlag;
    config.config = ToAtiConfig(pattern.config);
    // Slot i is bit i, so slot 2 becomes mask 0x4.
    config.displayMask0 = 1u << pattern.display0;
    // For a single display the second mask stays zero from the initialiser. Without this test the
    // pattern's unused second slot, if 0, would become mask 0x1 and name a display.
    if (config.config != kAtiConfigSingle)
    {
        config.displayMask1 = 1u << pattern.display1;
    }
    m_Log->Write(L"PatternIndex=%d Config=%d Disp0=%d Disp1=%d", k, config.config,
                 static_cast<int>(config.displayMask0), static_cast<int>(config.displayMask1));

    const INT32 status = CallWithRetry([&] { return m_SetActiveDisplays(0, &config); }, [&](INT32 failed)
                                       { m_Log->Write(L"ATIDL_SetActiveDisplays error:0x%x", Hex(failed)); });
    if (status == 0)
    {
        m_Log->Write(L"ATIDL_SetActiveDisplays complete");
    }
    return status;
}

int CDisplayCtrlAti::IsDdcUnsupported()
{
    return 0;
}
