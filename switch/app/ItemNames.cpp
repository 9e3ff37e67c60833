// What a screen reader says of the overlay's items: each pattern's name by its arrangement and
// display kinds, each resolution as its size, and the answer to WM_GETOBJECT that carries them.
#include "switch/app/AppState.h"
#include "switch/app/Handlers.h"

#include "switch/display/GraphicsProvider.h"
#include "switch/res/resource.h"
#include "switch/view/SwitchView.h"

namespace
{
// A kind column that matches every kind: the arrangements over all displays name no pair.
constexpr DisplayType kAnyKind = -1;

// Which picture set a row names: the wireless display's pictures replace the LCD/HDMI clone and
// extended ones when WiDiSupport is 1 (the single HDMI picture stays).
enum class Pictures
{
    Any,
    Plain,
    Wireless,
};

struct PatternName
{
    PatternConfig config;
    DisplayType first;
    DisplayType second; // DISP_NONE for a single display
    Pictures pictures;
    UINT nameId;
};

constexpr PatternName kPatternNames[] = {
    {CONFIG_SINGLE, DISP_LCD, DISP_NONE, Pictures::Any, IDS_ITEM_SINGLE_LCD},
    {CONFIG_SINGLE, DISP_DSUB, DISP_NONE, Pictures::Any, IDS_ITEM_SINGLE_DSUB},
    {CONFIG_SINGLE, DISP_HDMI, DISP_NONE, Pictures::Any, IDS_ITEM_SINGLE_HDMI},
    {CONFIG_CLONE, DISP_LCD, DISP_DSUB, Pictures::Any, IDS_ITEM_CLONE_LCD_DSUB},
    {CONFIG_CLONE, DISP_LCD, DISP_HDMI, Pictures::Plain, IDS_ITEM_CLONE_LCD_HDMI},
    {CONFIG_CLONE, DISP_LCD, DISP_HDMI, Pictures::Wireless, IDS_ITEM_CLONE_LCD_WIDI},
    {CONFIG_EXTEND, DISP_LCD, DISP_DSUB, Pictures::Any, IDS_ITEM_EXTEND_LCD_DSUB},
    {CONFIG_EXTEND, DISP_DSUB, DISP_LCD, Pictures::Any, IDS_ITEM_EXTEND_DSUB_LCD},
    {CONFIG_EXTEND, DISP_LCD, DISP_HDMI, Pictures::Plain, IDS_ITEM_EXTEND_LCD_HDMI},
    {CONFIG_EXTEND, DISP_HDMI, DISP_LCD, Pictures::Plain, IDS_ITEM_EXTEND_HDMI_LCD},
    {CONFIG_EXTEND, DISP_LCD, DISP_HDMI, Pictures::Wireless, IDS_ITEM_EXTEND_LCD_WIDI},
    {CONFIG_EXTEND, DISP_HDMI, DISP_LCD, Pictures::Wireless, IDS_ITEM_EXTEND_WIDI_LCD},
    {CONFIG_EXTEND_ALL, kAnyKind, kAnyKind, Pictures::Any, IDS_ITEM_EXTEND_ALL},
    {CONFIG_CLONE_ALL, kAnyKind, kAnyKind, Pictures::Any, IDS_ITEM_CLONE_ALL},
    {CONFIG_EXTERNAL_ONLY, kAnyKind, kAnyKind, Pictures::Any, IDS_ITEM_EXTERNAL_ONLY},
};

bool KindMatches(DisplayType column, DisplayType kind)
{
    return column == kAnyKind || column == kind;
}

int ItemCount()
{
    return g_DisplayCtrl != nullptr ? g_PatternCount + g_ResolutionCount : 0;
}

int HighlightedItem()
{
    return g_SelectedIndex;
}

bool ItemName(int index, wchar_t* text, size_t capacity)
{
    if (g_DisplayCtrl == nullptr || index < 0 || index >= ItemCount())
    {
        return false;
    }
    const int length = static_cast<int>(capacity);
    if (index < g_PatternCount)
    {
        SwitchPattern pattern = {};
        g_DisplayCtrl->GetPattern(index, &pattern);
        DisplayType first = DISP_NONE;
        DisplayType second = DISP_NONE;
        g_DisplayCtrl->GetPatternDisplayTypes(index, &first, &second);
        const UINT id = PatternNameId(pattern.config, first, second, g_WiDiSupport == 1);
        return id != 0 && ::LoadStringW(g_Instance, id, text, length) > 0;
    }
    ResolutionChoice choice = {};
    g_DisplayCtrl->GetResolution(index - g_PatternCount, &choice);
    const DWORD_PTR size[] = {choice.width, choice.height};
    return FormatResourceText(g_Instance, IDS_ITEM_RESOLUTION, size, text, static_cast<DWORD>(capacity));
}

constexpr OverlayItems kOverlayItems = {ItemCount, HighlightedItem, ItemName};
} // namespace

UINT PatternNameId(PatternConfig config, DisplayType first, DisplayType second, bool wirelessPictures)
{
    const Pictures shown = wirelessPictures ? Pictures::Wireless : Pictures::Plain;
    for (const PatternName& row : kPatternNames)
    {
        if (row.config == config && KindMatches(row.first, first) && KindMatches(row.second, second) &&
            (row.pictures == Pictures::Any || row.pictures == shown))
        {
            return row.nameId;
        }
    }
    return 0;
}

LRESULT OnGetObject(HWND window, WPARAM flags, LPARAM objectId)
{
    // Only the overlay's list: information mode and everything else keep the system's objects.
    // The id is compared as a DWORD, since a 64-bit lParam may carry it sign-extended.
    if (static_cast<DWORD>(objectId) == static_cast<DWORD>(OBJID_CLIENT) && g_SwitchView &&
        g_InfoMode == INFO_NONE && g_PatternCount > 0)
    {
        const LRESULT answer = g_SwitchView->AnswerGetObject(flags, kOverlayItems);
        if (answer != 0)
        {
            return answer;
        }
    }
    return ::DefWindowProcW(window, WM_GETOBJECT, flags, objectId);
}
