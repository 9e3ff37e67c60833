// The real Switch.exe at 96, 144 and 192 DPI: Windows' scaling is the prefix's LogPixels, which
// every new process reads. The overlay is laid out, drawn and hit-tested at the scaled places;
// the audio hint dialog grows with the DPI as the dialog manager scales it. A WM_DPICHANGED lays
// a running overlay out again.
#include "tests/app/Scenario.h"

#include "tests/support/Backdrop.h"
#include "tests/support/OverlayProbes.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using scenario::Scenario;
using testing_support::COverlayProbe;
using testing_support::Screenshot;
using testing_support::WaitUntil;

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kLogPixels[] = L"LogPixels";

// Sets the user's LogPixels and puts back what was there (or nothing) at the end of the scope.
class CLogPixels
{
public:
    explicit CLogPixels(DWORD dpi)
    {
        DWORD size = sizeof(m_Old);
        m_Had = ::RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, RRF_RT_REG_DWORD, nullptr, &m_Old,
                               &size) == ERROR_SUCCESS;
        Set(dpi);
    }
    ~CLogPixels()
    {
        if (m_Had)
        {
            Set(m_Old);
        }
        else
        {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
        }
    }
    CLogPixels(const CLogPixels&) = delete;
    CLogPixels& operator=(const CLogPixels&) = delete;

private:
    static void Set(DWORD dpi)
    {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &dpi, sizeof(dpi));
    }
    DWORD m_Old = 0;
    bool m_Had = false;
};

HWND WaitAudioHint()
{
    HWND found = nullptr;
    WaitUntil(
        [&]
        {
            // Visible only once WM_INITDIALOG has placed it: before that it stands at (0, 0).
            found = ::FindWindowW(nullptr, L"ディスプレイの切り換え");
            return found != nullptr && ::GetDlgItem(found, 1000) != nullptr && ::IsWindowVisible(found);
        },
        15000);
    return found;
}

// LCD, D-SUB and HDMI with the D-SUB clone active: seven patterns over six resolution icons
// (DSUB_Extend_MASK takes two away). Only a click applies.
std::wstring Settings()
{
    return scenario::ShortOptions(L"TestMode=1\r\nLastSwitch=0\r\nShowDlg=1\r\nDSUB_Extend_MASK=1\r\n"
                                  L"TimerInterval_Push=20000\r\nTimerInterval_MouseMove=20000\r\n") +
           scenario::TestDisplays({1, 2, 4}, 2, 0, 1);
}

TEST(SwitchAtDpi, OverlayAndDialogFollowWindowsScaling)
{
    const struct
    {
        DWORD logPixels;
        UINT posted; // WM_DPICHANGED sent to the running overlay, 0 for none
        UINT dpi;    // what the overlay is drawn at
        RECT window; // on the 1366 x 768 desktop
        IconRect second;
        IconRect firstResolution;
        double dialogScale; // the audio hint's size against 96 DPI
    } cases[] = {
        {96, 0, 96, {351, 436, 351 + 664, 436 + 272}, {120, 28, 80, 80}, {34, 164, 80, 80}, 1.0},
        {144, 0, 144, {185, 270, 185 + 996, 270 + 408}, {180, 42, 120, 120}, {51, 246, 120, 120}, 1.5},
        {192, 0, 192, {19, 104, 19 + 1328, 104 + 544}, {240, 56, 160, 160}, {68, 328, 160, 160}, 2.0},
        // The scaling changes under the running overlay; the dialog comes later, at the system's.
        {96, 144, 144, {185, 270, 185 + 996, 270 + 408}, {180, 42, 120, 120}, {51, 246, 120, 120}, 1.0},
    };
    const testing_support::CBackdrop backdrop;
    LONG dialogWidthAt96 = 0;
    for (const auto& c : cases)
    {
        const std::wstring name =
            std::to_wstring(c.logPixels) + (c.posted ? L"-to-" + std::to_wstring(c.posted) : L"");
        SCOPED_TRACE(testing::PrintToString(name));
        const CLogPixels scaling(c.logPixels);
        Scenario s;
        Scenario::SetProvider(L"NVIDIA");
        Scenario::WriteIni(Settings());
        ASSERT_TRUE(s.Start());
        HWND overlay = s.WaitShown();
        ASSERT_NE(overlay, nullptr);
        if (c.posted != 0)
        {
            ::PostMessageW(overlay, WM_DPICHANGED, MAKEWPARAM(c.posted, c.posted), 0);
            ASSERT_TRUE(s.WaitLogLine(L"WM_DPICHANGED:" + std::to_wstring(c.posted)));
        }
        RECT window = {};
        ASSERT_TRUE(WaitUntil(
            [&] {
                return ::GetWindowRect(overlay, &window) &&
                       window.right - window.left == c.window.right - c.window.left;
            },
            10000));
        EXPECT_EQ(c.window.left, window.left);
        EXPECT_EQ(c.window.top, window.top);
        EXPECT_EQ(c.window.right, window.right);
        EXPECT_EQ(c.window.bottom, window.bottom);

        // Painted at the new places: the frame of icon 1 where it belongs, then the whole panel.
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                const COverlayProbe probe(Screenshot::Capture(), window, c.dpi);
                return probe.At(c.second.x, c.second.y) == testing_support::kTileMidBlue &&
                       probe.At(c.firstResolution.x, c.firstResolution.y) == testing_support::kTileMidBlue;
            },
            10000));
        testing_support::PumpFor(300);
        const Screenshot shot = Screenshot::Capture();
        scenario::Screenshot((L"overlay-dpi-" + name).c_str());
        const COverlayProbe probe(shot, window, c.dpi);
        EXPECT_TRUE(probe.PanelIsHardEdged());
        EXPECT_TRUE(probe.TileIsSharp(c.second, testing_support::kTilePaleBlue));
        // The first resolution tile (icon 7) is highlighted when its mode is the desktop's.
        const bool selected =
            Scenario::CountLine(Scenario::Log(), L"アクティブなパターンのインデックス:7") == 1;
        EXPECT_TRUE(probe.TileIsSharp(c.firstResolution, selected ? testing_support::kTileMidBlue
                                                                  : testing_support::kTilePaleBlue));
        EXPECT_TRUE(probe.ResolutionText(c.firstResolution, selected ? testing_support::kTilePaleBlue
                                                                     : testing_support::kTileMidBlue));

        // A real click in the middle of icon 1, HDMI alone, picks it; the switch involves HDMI.
        ASSERT_TRUE(scenario::Click(window.left + c.second.x + c.second.width / 2,
                                    window.top + c.second.y + c.second.height / 2));
        HWND dialog = WaitAudioHint();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Scenario::CountLine(Scenario::Log(), L"アイコン切り換え(1)選択"), 1);
        RECT client = {};
        ::GetClientRect(dialog, &client);
        if (c.logPixels == 96 && c.posted == 0)
        {
            dialogWidthAt96 = client.right;
        }
        ASSERT_GT(dialogWidthAt96, 0);
        const double scale = static_cast<double>(client.right) / dialogWidthAt96;
        EXPECT_NEAR(c.dialogScale, scale, 0.15 * c.dialogScale)
            << client.right << " against " << dialogWidthAt96;
        // Still centred on the screen at its new size.
        RECT frame = {};
        ::GetWindowRect(dialog, &frame);
        EXPECT_NEAR(::GetSystemMetrics(SM_CXSCREEN) / 2, (frame.left + frame.right) / 2, 2);
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(s.WaitExit(), 0u);
    }
}
} // namespace
