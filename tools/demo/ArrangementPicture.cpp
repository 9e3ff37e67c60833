/*
 * Draws two states of a notebook's displays as flat GDI rectangles in an off-screen bitmap and
 * saves it as a PNG. SaveArrangementPicture owns the bitmap, the memory DC and one set of fonts,
 * and passes the DC and the fonts to DrawPanel for each state. DrawPanel writes the headings, then
 * takes its boxes from LayOutArrangement, which only computes positions, and has DrawBox paint
 * them. Boxes are in panel coordinates; the origin handed down shifts them into the left or right
 * half. The helpers that select an object into the DC put the old one back before returning.
 */
#include "tools/demo/ArrangementPicture.h"

#include "switch/common/UniqueHandle.h"
#include "tests/support/Screenshot.h"

#include <strsafe.h>

#include <algorithm>

namespace
{
constexpr int kMargin = 24;
constexpr int kRowTop = 84;      // below the title and the desktop line
constexpr int kRowHeight = 150;  // the tallest an active display is drawn
constexpr int kCloneGap = 56;    // room for the "=" between clones
constexpr double kScale = 0.125; // panel pixels per desktop pixel, unless the row would not fit
// The rows must not meet: active displays end at 84 + 150 = 234 at the lowest, the label above
// this row starts at 280 - 22 = 258, and the boxes end at 280 + 72 = 352, inside the panel's 380.
constexpr int kOffTop = 280;     // the row of displays that are off
constexpr int kOffWidth = 128;
constexpr int kOffHeight = 72;
constexpr int kTaskbarHeight = 8; // the primary's (and a clone's) taskbar stripe

constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(32, 32, 32);
constexpr COLORREF kFaint = RGB(128, 128, 128);
constexpr COLORREF kBezel = RGB(48, 48, 48);
constexpr COLORREF kDesktop = RGB(38, 106, 180);
constexpr COLORREF kExtendedDesktop = RGB(96, 150, 208);
constexpr COLORREF kTaskbar = RGB(20, 20, 28);
constexpr COLORREF kOffFill = RGB(232, 232, 232);
constexpr COLORREF kOffFrame = RGB(168, 168, 168);

// A DC from CreateCompatibleDC has to be freed with DeleteDC, not ReleaseDC, and its failure value
// is null.
struct MemoryDcTraits
{
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::DeleteDC(h); }
};

// Widens byte by byte without decoding, so it is right for ASCII names such as "D-SUB" only.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Null when no display has that name or the one that has it is unplugged; LayOutArrangement then
// draws no active box for it.
const Display* ConnectedDisplay(const Notebook& notebook, const std::string& name)
{
    for (const Display& display : notebook.Displays())
    {
        if (display.connected && display.name == name)
        {
            return &display;
        }
    }
    return nullptr;
}

// Takes a size where RECT wants edges: Box(24, 16, 552, 28) gives right 576 and bottom 44, both
// exclusive as GDI expects.
RECT Box(int left, int top, int width, int height)
{
    return RECT{left, top, left + width, top + height};
}

UniqueGdiObject MakeFont(int pixels, bool bold)
{
    // A negative height asks for the height of the characters; a positive one would include the
    // internal leading and give smaller letters.
    return UniqueGdiObject(::CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                         ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma"));
}

void Fill(HDC dc, const RECT& rect, COLORREF colour)
{
    UniqueGdiObject brush(::CreateSolidBrush(colour));
    ::FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
}

// The rectangle is a copy because DrawTextW takes it as writable. DT_NOPREFIX keeps an ampersand
// in the text from turning into an underline.
void Text(HDC dc, const std::wstring& text, RECT rect, HGDIOBJ font, COLORREF colour, UINT format)
{
    const HGDIOBJ old = ::SelectObject(dc, font);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
    ::SelectObject(dc, old);
}

// Made once per picture and used by both panels. Text deselects a font after each use, so none is
// still selected in the DC when these are deleted.
struct Fonts
{
    UniqueGdiObject title = MakeFont(22, true);
    UniqueGdiObject name = MakeFont(15, true);
    UniqueGdiObject label = MakeFont(13, false);
};

std::wstring RoleText(DisplayRole role)
{
    switch (role)
    {
    case DisplayRole::Primary:
        return L"primary";
    case DisplayRole::Clone:
        return L"clone";
    case DisplayRole::Extended:
        return L"extended";
    case DisplayRole::Off:
        break;
    }
    return L"off";
}

std::wstring ModeText(DisplayRole role, DesktopMode mode)
{
    if (role == DisplayRole::Extended)
    {
        return L"own mode (not simulated)"; // the bench's one desktop is the primary's
    }
    // Two ints of up to 11 characters each and the " x " need 26 with the terminator, so 32 cannot
    // truncate.
    wchar_t text[32] = {};
    ::StringCchPrintfW(text, 32, L"%d x %d", mode.width, mode.height);
    return text;
}

// Paints from back to front: the frame colour over the whole box, the screen inset into it, the
// taskbar over the screen's foot, then the text. Another order would cover what was drawn before.
void DrawBox(HDC dc, const DisplayBox& box, DesktopMode mode, const Fonts& fonts, POINT origin)
{
    RECT r = box.place;
    ::OffsetRect(&r, origin.x, origin.y);
    const bool off = box.role == DisplayRole::Off;
    Fill(dc, r, off ? kOffFrame : kBezel);
    // What stays visible of the first fill is the border: 4 pixels for an active display, 1 for
    // one that is off.
    RECT screen = r;
    ::InflateRect(&screen, off ? -1 : -4, off ? -1 : -4);
    Fill(dc, screen, off ? kOffFill : box.role == DisplayRole::Extended ? kExtendedDesktop : kDesktop);
    if (box.role == DisplayRole::Primary || box.role == DisplayRole::Clone)
    {
        RECT taskbar = screen;
        taskbar.top = taskbar.bottom - kTaskbarHeight;
        Fill(dc, taskbar, kTaskbar);
        screen.bottom = taskbar.top;
    }
    const COLORREF ink = off ? kFaint : kPaper;
    // Text lines hang from the screen's top at offsets 6, 24 and 40; a display that is off has no
    // mode to show and gets the first two.
    RECT line = screen;
    line.top += 6;
    line.bottom = line.top + 18;
    Text(dc, Widen(box.name), line, fonts.name.get(), ink, DT_CENTER | DT_SINGLELINE);
    ::OffsetRect(&line, 0, 18);
    Text(dc, RoleText(box.role), line, fonts.label.get(), ink, DT_CENTER | DT_SINGLELINE);
    if (!off)
    {
        ::OffsetRect(&line, 0, 16);
        Text(dc, ModeText(box.role, mode), line, fonts.label.get(), ink, DT_CENTER | DT_SINGLELINE);
    }
}

void DrawPanel(HDC dc, const wchar_t* when, const Notebook& notebook, DesktopMode mode, const Fonts& fonts,
               POINT origin)
{
    RECT title = Box(origin.x + kMargin, origin.y + 16, kPanelWidth - 2 * kMargin, 28);
    Text(dc, std::wstring(when) + L": " + DescribeArrangement(notebook), title, fonts.title.get(), kInk,
         DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    wchar_t desktop[64] = {};
    ::StringCchPrintfW(desktop, 64, L"desktop %d x %d", mode.width, mode.height);
    RECT line = Box(origin.x + kMargin, origin.y + 48, kPanelWidth - 2 * kMargin, 18);
    Text(dc, desktop, line, fonts.label.get(), kFaint, DT_LEFT | DT_SINGLELINE);

    // Active displays come first in this list, which the "=" below relies on when it looks at
    // entries 0 and 1.
    const std::vector<DisplayBox> boxes = LayOutArrangement(notebook, mode);
    for (const DisplayBox& box : boxes)
    {
        DrawBox(dc, box, mode, fonts, origin);
    }
    // The role of the second box is checked too: if just one clone is connected, entry 1 may be a
    // display from the lower row.
    if (notebook.Active() == Arrangement::Clone && boxes.size() >= 2 && boxes[1].role == DisplayRole::Clone)
    {
        RECT gap = {boxes[0].place.right, boxes[0].place.top, boxes[1].place.left, boxes[0].place.bottom};
        ::OffsetRect(&gap, origin.x, origin.y);
        Text(dc, L"=", gap, fonts.title.get(), kInk, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (std::any_of(boxes.begin(), boxes.end(),
                    [](const DisplayBox& b) { return b.role == DisplayRole::Off; }))
    {
        RECT label = Box(origin.x + kMargin, origin.y + kOffTop - 22, kPanelWidth - 2 * kMargin, 18);
        Text(dc, L"connected, not in use:", label, fonts.label.get(), kFaint, DT_LEFT | DT_SINGLELINE);
    }
}

// The caller passes the gap's left edge, 600, so the arrow runs from x = 612 to its tip at 654
// within the 64 pixels between the panels. Polygon closes the outline from the last point to the
// first.
void DrawArrow(HDC dc, int left, int middle)
{
    UniqueGdiObject brush(::CreateSolidBrush(kFaint));
    UniqueGdiObject pen(::CreatePen(PS_SOLID, 1, kFaint));
    const HGDIOBJ oldBrush = ::SelectObject(dc, brush.get());
    const HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
    const POINT arrow[] = {{left + 12, middle - 6}, {left + 36, middle - 6},  {left + 36, middle - 16},
                           {left + 54, middle},     {left + 36, middle + 16}, {left + 36, middle + 6},
                           {left + 12, middle + 6}};
    ::Polygon(dc, arrow, static_cast<int>(std::size(arrow)));
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
}
} // namespace

std::vector<DisplayBox> LayOutArrangement(const Notebook& notebook, DesktopMode mode)
{
    std::vector<DisplayBox> boxes;
    const Display* first = ConnectedDisplay(notebook, notebook.ActiveFirst());
    // With a single display the second name is not looked up, so a connected display of that name
    // goes to the lower row.
    const Display* second = notebook.Active() == Arrangement::Single
                                ? nullptr
                                : ConnectedDisplay(notebook, notebook.ActiveSecond());
    // The scale below divides by both sides of the mode, so they must be positive.
    if (notebook.Active() != Arrangement::None && first != nullptr && mode.width > 0 && mode.height > 0)
    {
        const bool clone = notebook.Active() == Arrangement::Clone;
        const int count = second != nullptr ? 2 : 1;
        const int gap = clone && count == 2 ? kCloneGap : 0;
        // The smallest of three limits wins: the usual scale, the panel's width shared by the
        // active displays, and the row's height. Two clones at 1920 x 1080 allow 0.125, 496 / 3840
        // = 0.129 and 150 / 1080 = 0.139, so each is drawn 240 x 135. Two extended displays at
        // 2560 x 1440 are held to 150 / 1440 = 0.104 by the height.
        const double scale =
            std::min({kScale, static_cast<double>(kPanelWidth - 2 * kMargin - gap) / (count * mode.width),
                      static_cast<double>(kRowHeight) / mode.height});
        // The cast rounds down, so the boxes cannot outgrow the limits.
        const int width = static_cast<int>(mode.width * scale);
        const int height = static_cast<int>(mode.height * scale);
        // Centres the row: two clones 240 wide with the gap of 56 take 536, so the first starts at
        // 32 and the second at 328.
        int left = (kPanelWidth - (count * width + gap)) / 2;
        boxes.push_back({first->name, clone ? DisplayRole::Clone : DisplayRole::Primary,
                         Box(left, kRowTop, width, height)});
        if (second != nullptr)
        {
            left += width + gap;
            boxes.push_back({second->name, clone ? DisplayRole::Clone : DisplayRole::Extended,
                             Box(left, kRowTop, width, height)});
        }
    }
    // The lower row starts at the margin and steps by 128 + 16: 24, 168, 312.
    int left = kMargin;
    for (const Display& display : notebook.Displays())
    {
        const bool active = (first != nullptr && display.name == first->name) ||
                            (second != nullptr && display.name == second->name);
        if (display.connected && !active)
        {
            boxes.push_back({display.name, DisplayRole::Off, Box(left, kOffTop, kOffWidth, kOffHeight)});
            left += kOffWidth + 16;
        }
    }
    return boxes;
}

// Uses the names as the notebook gives them, without asking whether those displays are connected.
// The demo's summary prints this text as well as the panel titles.
std::wstring DescribeArrangement(const Notebook& notebook)
{
    const std::wstring first = Widen(notebook.ActiveFirst());
    const std::wstring second = Widen(notebook.ActiveSecond());
    switch (notebook.Active())
    {
    case Arrangement::Single:
        return first + L" alone";
    case Arrangement::Clone:
        return L"clone " + first + L" + " + second;
    case Arrangement::Extend:
        return L"extended " + first + L" (primary) + " + second;
    case Arrangement::None:
        break;
    }
    return L"no display";
}

bool SaveArrangementPicture(const std::wstring& path, const Notebook& before, DesktopMode beforeMode,
                            const Notebook& after, DesktopMode afterMode)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kPictureWidth;
    info.bmiHeader.biHeight = -kPanelHeight; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bitmap outlives the DC it is selected into, which lets it go when it is deleted.
    UniqueGdiObject bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueHandle<MemoryDcTraits> dc(::CreateCompatibleDC(nullptr));
    // Returns false here when GDI cannot supply the bitmap or the DC; a PNG that cannot be saved
    // gives false at the end.
    if (!bitmap || !dc)
    {
        return false;
    }
    ::SelectObject(dc.get(), bitmap.get());
    ::SetBkMode(dc.get(), TRANSPARENT);
    // A new DIB section starts out black, so the paper has to be painted first. The transparent
    // mode set above keeps the letters from bringing their own background onto the coloured
    // screens.
    Fill(dc.get(), Box(0, 0, kPictureWidth, kPanelHeight), kPaper);
    const Fonts fonts;
    DrawPanel(dc.get(), L"Before", before, beforeMode, fonts, POINT{0, 0});
    DrawArrow(dc.get(), kPanelWidth, kRowTop + kRowHeight / 2);
    DrawPanel(dc.get(), L"After", after, afterMode, fonts, POINT{kPanelWidth + kPanelGap, 0});
    ::GdiFlush();
    // GDI may still hold drawing calls in a batch, so the flush has to come before the pixels are
    // read here.
    return testing_support::Screenshot::Capture(dc.get(), kPictureWidth, kPanelHeight).SavePng(path);
}
