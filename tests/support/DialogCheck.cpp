/*
 * Measures a dialog's texts with GDI and reads its title bar from a screenshot. CutTexts selects
 * the template's font into a CMeasure, checks that font against the dialog's client size, and only
 * then compares each control's client area with what Needed computes. TitleProblem measures the
 * title in the caption font, then reduces the title bar's pixels to ink and the ink to runs of
 * columns. Both hand their findings back as text, and an empty result means that nothing was
 * found.
 */
#include "tests/support/DialogCheck.h"

#include "switch/common/UniqueHandle.h"
#include "tests/support/TestSupport.h"

#include <strsafe.h>

#include <cstdlib>
#include <map>

namespace testing_support
{
namespace
{
// A memory DC with one font selected, for measuring.
class CMeasure
{
public:
    explicit CMeasure(const LOGFONTW& font)
        : m_Dc(::CreateCompatibleDC(nullptr)), m_Font(::CreateFontIndirectW(&font))
    {
        m_Old = ::SelectObject(m_Dc, m_Font.get());
    }
    // The old font goes back first because GDI does not delete a font that is still selected into
    // a DC. m_Font is released after this body, when the DC is already gone.
    ~CMeasure()
    {
        ::SelectObject(m_Dc, m_Old);
        ::DeleteDC(m_Dc);
    }
    CMeasure(const CMeasure&) = delete;
    CMeasure& operator=(const CMeasure&) = delete;

    SIZE Line(const std::wstring& text) const
    {
        SIZE size = {};
        ::GetTextExtentPoint32W(m_Dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    }
    // The rectangle DrawText needs for the text broken into lines no wider than width.
    RECT Wrapped(const std::wstring& text, int width, UINT flags) const
    {
        // DT_CALCRECT draws nothing. It extends the bottom to hold all lines, and moves the right
        // edge past width when a single word is wider, which is how CutTexts notices a word that
        // cannot be broken.
        RECT need = {0, 0, width, 0};
        ::DrawTextW(m_Dc, text.c_str(), static_cast<int>(text.size()), &need, flags | DT_CALCRECT);
        return need;
    }
    // Dialog base units as the dialog manager takes them from its font.
    SIZE BaseUnits() const
    {
        // The sum over 52 letters divided by 26 is twice the average width; adding 1 and halving
        // rounds it. A sum of 338 px gives 13, then 7; a sum of 312 px gives 12, then 6.
        const SIZE letters = Line(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        TEXTMETRICW metrics = {};
        ::GetTextMetricsW(m_Dc, &metrics);
        return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
    }

private:
    HDC m_Dc;
    UniqueGdiObject m_Font;
    HGDIOBJ m_Old = nullptr;
};

// The font a DS_SETFONT template asks for, made as the dialog manager here makes it: the face
// decides the character set.
LOGFONTW TemplateFont(const DialogTemplate& dialogTemplate)
{
    LOGFONTW font = {};
    HDC screen = ::GetDC(nullptr);
    // A negative height asks for the character height without internal leading, as point sizes
    // mean it. 8 points at 96 DPI give -11.
    font.lfHeight = -::MulDiv(dialogTemplate.points, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    font.lfWeight = dialogTemplate.weight;
    font.lfItalic = dialogTemplate.italic;
    font.lfCharSet = DEFAULT_CHARSET;
    ::StringCchCopyW(font.lfFaceName, LF_FACESIZE, dialogTemplate.font.c_str());
    return font;
}

std::wstring WindowText(HWND window)
{
    // Room for 511 characters and the terminator; a longer text comes back cut.
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, ARRAYSIZE(text));
    return text;
}

std::string Describe(HWND control, const std::wstring& text, SIZE need, const RECT& has)
{
    return "control " + std::to_string(::GetDlgCtrlID(control)) + " \"" + Utf8(text) + "\" needs " +
           std::to_string(need.cx) + " x " + std::to_string(need.cy) + " px, has " +
           std::to_string(has.right) + " x " + std::to_string(has.bottom);
}

// The size a control's text needs inside its client area, as its class draws it.
SIZE Needed(const CMeasure& measure, HWND control, const std::wstring& text, int width)
{
    wchar_t className[32] = {};
    ::GetClassNameW(control, className, ARRAYSIZE(className));
    const LONG style = ::GetWindowLongW(control, GWL_STYLE);
    if (lstrcmpiW(className, L"Button") == 0)
    {
        const SIZE line = measure.Line(text);
        // Only the two check box types get room for a box; every other button type is measured as
        // a push button.
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)
        {
            // The box, about a menu check mark wide, and a small gap come before the text.
            return {line.cx + ::GetSystemMetrics(SM_CXMENUCHECK) + 4, line.cy};
        }
        return {line.cx + 4 * ::GetSystemMetrics(SM_CXEDGE), line.cy}; // a push button's edges
    }
    // A left-aligned static breaks its text into lines at word breaks.
    const UINT flags = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    // Every class but Button ends up here and is measured as wrapped text, with the control's
    // client width as the line limit.
    const RECT need = measure.Wrapped(text, width, flags);
    return {need.right, need.bottom};
}

bool IsInk(COLORREF pixel, COLORREF background)
{
    // The three channel differences are added up, so faint smoothing at glyph edges does not
    // count. On white, a grey of 220 differs by 105 and is ink, while a grey of 224 differs by 93
    // and is not.
    return std::abs(GetRValue(pixel) - GetRValue(background)) +
               std::abs(GetGValue(pixel) - GetGValue(background)) +
               std::abs(GetBValue(pixel) - GetBValue(background)) >
           96;
}
} // namespace

std::vector<std::string> CutTexts(HWND dialog, const DialogTemplate& dialogTemplate)
{
    std::vector<std::string> cut;
    const CMeasure measure(TemplateFont(dialogTemplate));
    const SIZE units = measure.BaseUnits();
    RECT client = {};
    ::GetClientRect(dialog, &client);
    // A dialog unit is a quarter of the base width and an eighth of the base height: with base
    // units 6 x 13, a 200 x 80 template must give 300 x 130 px. On a mismatch the controls are not
    // measured at all.
    if (client.right != ::MulDiv(dialogTemplate.cx, units.cx, 4) ||
        client.bottom != ::MulDiv(dialogTemplate.cy, units.cy, 8))
    {
        cut.push_back("the template's font gives base units " + std::to_string(units.cx) + " x " +
                      std::to_string(units.cy) + ", which do not make the dialog's " +
                      std::to_string(client.right) + " x " + std::to_string(client.bottom) + " px");
        return cut;
    }
    // Walks the dialog's direct children only; controls nested deeper are not visited.
    for (HWND control = ::GetWindow(dialog, GW_CHILD); control != nullptr;
         control = ::GetWindow(control, GW_HWNDNEXT))
    {
        const std::wstring text = WindowText(control);
        if (text.empty())
        {
            continue;
        }
        RECT has = {};
        ::GetClientRect(control, &has);
        const SIZE need = Needed(measure, control, text, has.right);
        // A text that exactly fills the client area still fits.
        if (need.cx > has.right || need.cy > has.bottom)
        {
            cut.push_back(Describe(control, text, need, has));
        }
    }
    return cut;
}

// Reports the first problem found, in this order: no ink at all, identical boxes, wrong width. The
// later checks rely on there being at least one cell.
std::string TitleProblem(HWND dialog, const Screenshot& shot)
{
    const std::wstring title = WindowText(dialog);
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    const LONG drawnWidth = CMeasure(metrics.lfCaptionFont).Line(title).cx;

    // The title bar lies between the frame and the client area.
    RECT window = {};
    ::GetWindowRect(dialog, &window);
    POINT client = {0, 0};
    ::ClientToScreen(dialog, &client);
    // The left border's width also serves as the width of the right and top borders, so the rows
    // searched run from below the top border to the client area.
    const LONG frame = client.x - window.left;
    const LONG left = window.left + frame;
    const LONG right = window.right - frame;

    // A pixel is ink when it differs from its row's most common colour, the bar's own.
    std::vector<std::vector<bool>> ink;
    for (LONG y = window.top + frame; y < client.y; ++y)
    {
        // The background is found for each row separately, so a bar whose shade changes from top
        // to bottom does not turn into ink.
        std::map<COLORREF, int> counts;
        for (LONG x = left; x < right; ++x)
        {
            ++counts[shot.Pixel(x, y)];
        }
        COLORREF background = 0;
        int most = 0;
        for (const auto& entry : counts)
        {
            if (entry.second > most)
            {
                most = entry.second;
                background = entry.first;
            }
        }
        std::vector<bool> row;
        for (LONG x = left; x < right; ++x)
        {
            row.push_back(IsInk(shot.Pixel(x, y), background));
        }
        ink.push_back(row);
    }

    // Glyph cells: runs of columns with ink, as column patterns.
    std::vector<std::vector<std::vector<bool>>> cells;
    // Column numbers count from left, not from the screen's edge; -1 means that no ink has been
    // seen yet.
    LONG first = -1;
    LONG last = -1;
    bool inCell = false;
    for (LONG x = 0; x < right - left; ++x)
    {
        std::vector<bool> column;
        bool any = false;
        for (const std::vector<bool>& row : ink)
        {
            column.push_back(row[x]);
            any = any || row[x];
        }
        if (any)
        {
            // The first inked column after a blank one opens a new cell. Glyphs that touch
            // therefore share a cell.
            if (!inCell)
            {
                cells.emplace_back();
            }
            cells.back().push_back(column);
            first = first < 0 ? x : first;
            last = x;
        }
        inCell = any;
    }
    if (cells.empty())
    {
        return "no title drawn in the title bar";
    }
    // One cell alone has nothing to be compared with, so it never counts as a row of boxes.
    bool allAlike = cells.size() > 1;
    for (const auto& cell : cells)
    {
        allAlike = allAlike && cell == cells.front();
    }
    if (allAlike)
    {
        return "the title bar shows " + std::to_string(cells.size()) + " identical boxes for \"" +
               Utf8(title) + "\"";
    }
    const LONG span = last - first + 1;
    // Ink leaves out the blank margins at both ends of the text, so some difference is normal. For
    // a drawn width of 200 px the allowance is 12 px, and spans from 188 to 212 pass.
    if (std::abs(span - drawnWidth) > 2 + drawnWidth / 20)
    {
        return "the title bar's text is " + std::to_string(span) + " px wide, \"" + Utf8(title) + "\" is " +
               std::to_string(drawnWidth) + " px in the caption font";
    }
    return {};
}
} // namespace testing_support
