// The real overlay window under Wine: class and window attributes, the names others find it by,
// its place on the screen, and a refused creation.
#include <gtest/gtest.h>

#include "switch/view/Dpi.h"
#include "switch/view/Overlay.h"
#include "tests/view/GdiplusEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TypingWindow.h"
#include "tests/view/OverlayHost.h"

namespace
{
// Opens the overlay through OpenOverlay and examines the window with plain Win32 calls, much as
// another program would see it. The overlay lives in globals such as g_OverlayWindow and g_View,
// so a window has to be closed before the next case, by the test or by TearDown. The DPI tests at
// the end need no overlay and call MonitorDpi, OverlayDpi and CSwitchView directly.
[[maybe_unused]] ::testing::Environment* const g_Gdiplus =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

class OverlayWindow : public ::testing::Test
{
protected:
    // Runs after a fatal failure as well, so neither an open window nor a forced refusal reaches
    // the next test. It also calls CloseOverlay when creation was refused and there is no window.
    void TearDown() override
    {
        CloseOverlay();
        g_FailCreate = 0;
    }
};

TEST_F(OverlayWindow, ClassAndWindowAsOthersFindIt)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_EQ(1, OpenOverlay(instance, MakeScene(4, 3, 0), SW_SHOWNOACTIVATE));
    EXPECT_STREQ(L"Tovari Panelhop Module", g_OverlayClass);
    EXPECT_STREQ(L"Tovari Panelhop Module", g_OverlayTitle);
    EXPECT_EQ(instance, g_Instance);
    EXPECT_EQ(g_OverlayWindow, FindWindowW(L"Tovari Panelhop Module", L"Tovari Panelhop Module"));

    WNDCLASSEXW wc = {sizeof(wc)};
    ASSERT_TRUE(GetClassInfoExW(instance, g_OverlayClass, &wc));
    EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), wc.style);
    EXPECT_EQ(0, wc.cbClsExtra);
    EXPECT_EQ(0, wc.cbWndExtra);
    EXPECT_EQ(nullptr, wc.hIcon);
    EXPECT_EQ(nullptr, wc.lpszMenuName);
    // System cursors are shared, so loading the hand again gives the same handle and comparing
    // handles is enough.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), wc.hCursor);
    LOGBRUSH brush = {};
    ASSERT_EQ(static_cast<int>(sizeof(brush)), GetObjectW(wc.hbrBackground, sizeof(brush), &brush));
    EXPECT_EQ(static_cast<UINT>(BS_SOLID), brush.lbStyle);
    // The same colour as the key below, so background that nothing is drawn over stays
    // see-through.
    EXPECT_EQ(RGB(255, 0, 255), brush.lbColor);

    const LONG_PTR style = GetWindowLongPtrW(g_OverlayWindow, GWL_STYLE);
    // Windows adds WS_CLIPSIBLINGS to top-level windows by itself, so it is masked out before the
    // exact comparison.
    EXPECT_EQ(static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE), style & ~static_cast<LONG_PTR>(WS_CLIPSIBLINGS));
    const LONG_PTR exStyle = GetWindowLongPtrW(g_OverlayWindow, GWL_EXSTYLE);
    constexpr LONG_PTR kExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    // Only these bits are required; others may be set too.
    EXPECT_EQ(kExStyle, exStyle & kExStyle);
    EXPECT_EQ(nullptr, GetParent(g_OverlayWindow));

    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(g_OverlayWindow, &key, &alpha, &flags));
    EXPECT_EQ(RGB(255, 0, 255), key);
    EXPECT_EQ(255, alpha);
    // LWA_COLORKEY (1) and LWA_ALPHA (2) together; with an alpha of 255 everything but the key
    // colour is opaque.
    EXPECT_EQ(3u, flags);
}

struct PlaceCase
{
    int patterns;
    int resolutions;
};

// Derives the expected size from the view's own block sizes, then repeats one case with fixed
// numbers so that an error shared by both sides would show.
TEST_F(OverlayWindow, CentredSixtyPixelsAboveTheScreenBottom)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    for (const PlaceCase& c : {PlaceCase{4, 3}, PlaceCase{5, 0}, PlaceCase{1, 6}})
    {
        ASSERT_EQ(1, OpenOverlay(GetModuleHandleW(nullptr), MakeScene(c.patterns, c.resolutions, 0),
                                 SW_SHOWNOACTIVATE));
        INT32 width = 0;
        INT32 height = 0;
        INT32 resolutionWidth = 0;
        INT32 resolutionHeight = 0;
        g_View->CalcBlockSize(c.patterns, width, height);
        g_View->CalcBlockSize(c.resolutions, resolutionWidth, resolutionHeight);
        // The two blocks stand one above the other: the wider one sets the width, and the heights
        // add up.
        width = std::max(width, resolutionWidth);
        height += resolutionHeight;
        RECT rect = {};
        GetWindowRect(g_OverlayWindow, &rect);
        EXPECT_EQ(width, rect.right - rect.left) << c.patterns << " + " << c.resolutions;
        EXPECT_EQ(height, rect.bottom - rect.top) << c.patterns << " + " << c.resolutions;
        // On a screen 1024 wide, a window of 406 starts at (1024 - 406) / 2 = 309.
        EXPECT_EQ((screenWidth - width) / 2, rect.left) << c.patterns << " + " << c.resolutions;
        EXPECT_EQ(screenHeight - 60, rect.bottom) << c.patterns << " + " << c.resolutions;
        CloseOverlay();
    }
    // The figure of 4 + 3 on the bench's desktop.
    ASSERT_EQ(1, OpenOverlay(GetModuleHandleW(nullptr), MakeScene(4, 3, 0), SW_SHOWNOACTIVATE));
    RECT rect = {};
    GetWindowRect(g_OverlayWindow, &rect);
    EXPECT_EQ(406, rect.right - rect.left);
    EXPECT_EQ(272, rect.bottom - rect.top);
    // Icons are numbered through both blocks, patterns first, so with 4 + 3 the last resolution is
    // 6.
    const IconRect last = g_View->GetIconRect(6);
    EXPECT_EQ(206, last.x);
    EXPECT_EQ(164, last.y);
    // Clicks arrive packed as in WM_LBUTTONDOWN; icons per row come from the real window width.
    EXPECT_EQ(1, g_View->HitTest(4, 3, MAKELPARAM(120, 28)));
    // The lower left corner of that icon: it starts at (206, 164), and with a height of 80 its
    // last row is 243.
    EXPECT_EQ(6, g_View->HitTest(4, 3, MAKELPARAM(206, 243)));
    EXPECT_EQ(-1, g_View->HitTest(4, 3, MAKELPARAM(378, 50)));
    // A y beyond 32767 sign-extends the parameter; both halves stay unsigned 16-bit values.
    EXPECT_EQ(-1, g_View->HitTest(4, 3, static_cast<LPARAM>(static_cast<LONG>(MAKELONG(120, 40000)))));
}

TEST_F(OverlayWindow, RefusedCreationKeepsNoWindow)
{
    g_OverlayWindow = nullptr;
    g_FailCreate = 1;
    EXPECT_EQ(0, OpenOverlay(GetModuleHandleW(nullptr), MakeScene(2, 0, 0), SW_SHOWNOACTIVATE));
    EXPECT_EQ(nullptr, g_OverlayWindow);
    EXPECT_EQ(nullptr, FindWindowW(L"Tovari Panelhop Module", L"Tovari Panelhop Module"));
}

// Every move, size, show and hide of the overlay leaves the window the user types in with the
// foreground and the focus, and says so in its flags: Wine activates a WS_EX_NOACTIVATE popup on
// any call without SWP_NOACTIVATE, even while it is hidden, so a missing flag shows here too.
TEST_F(OverlayWindow, NeverTakesTheForegroundOrTheFocus)
{
    testing_support::TypingWindow typing;
    ASSERT_TRUE(typing.HasForegroundAndFocus()) << typing.Holder();

    ASSERT_EQ(1, OpenOverlay(GetModuleHandleW(nullptr), MakeScene(5, 0, 0), SW_SHOWNORMAL));
    testing_support::PumpFor(100);
    EXPECT_TRUE(IsWindowVisible(g_OverlayWindow));
    EXPECT_TRUE(typing.HasForegroundAndFocus()) << "shown: " << typing.Holder();

    const UINT dpi = g_View->GetDpi();
    g_View->ChangeDpi(dpi == 144 ? 192 : 144); // laid out again, as at WM_DPICHANGED
    testing_support::PumpFor(100);
    EXPECT_TRUE(typing.HasForegroundAndFocus()) << "laid out again: " << typing.Holder();

    ShowOverlayWindow(g_OverlayWindow, false);
    EXPECT_FALSE(IsWindowVisible(g_OverlayWindow));
    ShowOverlayWindow(g_OverlayWindow, true);
    testing_support::PumpFor(100);
    EXPECT_TRUE(IsWindowVisible(g_OverlayWindow));
    EXPECT_TRUE(typing.HasForegroundAndFocus()) << "hidden and shown: " << typing.Holder();

    // The layout at creation, the show, the new layout, the hide and the show again.
    ASSERT_GE(g_Trace.positionFlags.size(), 5u);
    for (const UINT flags : g_Trace.positionFlags)
    {
        EXPECT_NE(0u, flags & SWP_NOACTIVATE) << std::hex << flags;
    }
}
TEST(OverlayDpi, FromTheMonitorOrElseTheSystem)
{
    HDC screen = GetDC(nullptr);
    const UINT system = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // Windows 7 has no shcore.dll: the system DPI then.
    EXPECT_EQ(system, MonitorDpi(primary, L"C:\\windows\\system32\\no-such-shcore.dll"));
    // A library without GetDpiForMonitor: the same.
    EXPECT_EQ(system, MonitorDpi(primary, L"C:\\windows\\system32\\kernel32.dll"));
    // The real one; here Windows' scaling of the monitor is the system's too.
    EXPECT_EQ(system, OverlayDpi());
    EXPECT_EQ(system, CSwitchView(nullptr, GetModuleHandleW(nullptr)).GetDpi());
}

TEST(OverlayDpi, ChangeBeforeTheLayoutMovesNothing)
{
    // Information mode: the window stays hidden, 0 x 0 at (0, 0), whatever the DPI does.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    CSwitchView view(window, GetModuleHandleW(nullptr));
    const UINT before = view.GetDpi();
    // A DPI of 0 is ignored and the current one stays.
    view.ChangeDpi(0);
    EXPECT_EQ(before, view.GetDpi());
    // Picks a value other than the current one, so the change is real on any bench: 96 goes to
    // 144, 144 goes to 192.
    view.ChangeDpi(before == 144 ? 192 : 144);
    EXPECT_EQ(before == 144 ? 192u : 144u, view.GetDpi());
    // Starts with ones, so the zeros below can only come from GetWindowRect.
    RECT rect = {1, 1, 1, 1};
    GetWindowRect(window, &rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(0, rect.right);
    EXPECT_EQ(0, rect.bottom);
    DestroyWindow(window);
}
} // namespace
