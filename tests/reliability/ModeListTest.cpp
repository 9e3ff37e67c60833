// Garbage from the display mode enumeration, through the one seam of the display code: thousands
// of modes, duplicates, sizes that overflow an area, modes of the wrong kind, a second display
// that does not exist. The resolution list stays within its six slots and holds usable modes only.
#include "switch/display/DispCtrlNvidia.h"
#include "switch/display/DisplayModes.h"
#include "tests/reliability/Campaign.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <vector>

namespace
{
// The DEVMODEW fields that FakeEnum fills in; it leaves the rest of the caller's structure alone.
struct Mode
{
    DWORD width;
    DWORD height;
    DWORD bits;
    DWORD hertz;
};

// Globals, because the enumeration callback has no context argument. The test fills them before it
// creates the controller.
std::vector<Mode> g_First;
std::vector<Mode> g_Second;
bool g_HasSecond = true;

// Answers from g_Second for the exact name of the second display and from g_First for any other
// name, null included.
BOOL WINAPI FakeEnum(LPCWSTR device, DWORD index, DEVMODEW* mode)
{
    const bool second = device != nullptr && std::wcscmp(device, L"\\\\.\\Display2") == 0;
    if (second && !g_HasSecond)
    {
        return FALSE;
    }
    const std::vector<Mode>& list = second ? g_Second : g_First;
    // ENUM_CURRENT_SETTINGS is the largest DWORD, so it must be mapped before the bounds test
    // would reject it. The first entry serves as the current mode.
    if (index == ENUM_CURRENT_SETTINGS)
    {
        index = 0;
    }
    // FALSE one past the last entry is what ends a caller's enumeration loop.
    if (list.empty() || index >= list.size())
    {
        return FALSE;
    }
    mode->dmPelsWidth = list[index].width;
    mode->dmPelsHeight = list[index].height;
    mode->dmBitsPerPel = list[index].bits;
    mode->dmDisplayFrequency = list[index].hertz;
    return TRUE;
}

// Reports success without touching the real desktop.
LONG WINAPI FakeChange(LPCWSTR, DEVMODEW*, HWND, DWORD, LPVOID)
{
    return DISP_CHANGE_SUCCESSFUL;
}

// Widths rise by one, so no two modes are equal, and heights stay within 600 to 696, below the
// smallest width of 800. Entry 100 is 900 x 603, since 100 % 97 is 3.
std::vector<Mode> Many(int count)
{
    std::vector<Mode> modes;
    for (int i = 0; i < count; ++i)
    {
        modes.push_back({800u + static_cast<DWORD>(i), 600u + static_cast<DWORD>(i % 97), 32, 60});
    }
    return modes;
}

struct ModeCase
{
    const char* name;
    std::function<std::vector<Mode>()> first;
    std::function<std::vector<Mode>()> second; // empty function: no second display
    int resolutions;                           // in the D-SUB clone list
};

// Expected counts follow the six-slot limit: 5000 distinct modes give 6, and so do 40 modes
// without a second display.
const ModeCase kModeCases[] = {
    {"FiveThousandModes", [] { return Many(5000); }, [] { return Many(5000); }, 6},
    {"OneModeAThousandTimes",
     [] {
         // A thousand copies must collapse into one entry.
         return std::vector<Mode>(1000, Mode{1024, 768, 32, 60});
     },
     [] {
         return std::vector<Mode>(1000, Mode{1024, 768, 32, 60});
     },
     1},
    {"AreasThatOverflow",
     []
     {
         // Multiplied in 32 bits, the first area wraps to 2, and the second is 0xFFFF0000,
         // negative if taken as signed. All three modes are still expected in the list.
         return std::vector<Mode>{
             {0xFFFFFFFF, 0xFFFFFFFE, 32, 60}, {0x10000, 0x10000 - 1, 32, 60}, {1366, 768, 32, 60}};
     },
     []
     {
         return std::vector<Mode>{
             {0xFFFFFFFF, 0xFFFFFFFE, 32, 60}, {0x10000, 0x10000 - 1, 32, 60}, {1366, 768, 32, 60}};
     },
     3},
    {"NothingUsable",
     []
     {
         // These fail in turn by zero size, portrait shape, 16-bit colour, 75 Hz and a width one
         // below 800. The good mode on the second display must not rescue the clone list.
         return std::vector<Mode>{{0, 0, 32, 60},
                                  {600, 800, 32, 60},
                                  {1024, 768, 16, 60},
                                  {1024, 768, 32, 75},
                                  {799, 600, 32, 60}};
     },
     [] {
         return std::vector<Mode>{{1024, 768, 32, 60}};
     },
     0},
    {"NoSecondDisplay", [] { return Many(40); }, nullptr, 6},
    {"NoDisplayAtAll", [] { return std::vector<Mode>{}; }, nullptr, 0},
};

class ModeListTest : public ::testing::TestWithParam<ModeCase>
{
protected:
    void SetUp() override
    {
        // Saved before the fakes go in, so that TearDown can restore it; otherwise later tests in
        // this process would enumerate invented modes.
        m_Saved = g_DisplayModeApi;
        g_DisplayModeApi = {FakeEnum, FakeChange};
        g_TestMode = 1;
        // Has to be on disk before the test body calls Init. It describes an LCD and D-SUB pair
        // for test mode.
        campaign::WriteBytes(m_Settings.Path(),
                             "[Option]\r\nTestMode=1\r\n[ConnectedDispArray]\r\nDisplay0=1\r\n"
                             "Display1=2\r\n[ActiveDispConfig]\r\nDisplayConfig=2\r\n"
                             "[ActiveDispArray]\r\nDisplay0=0\r\nDisplay1=1\r\n");
    }
    void TearDown() override
    {
        g_DisplayModeApi = m_Saved;
        g_TestMode = 0;
    }

    campaign::SettingsGuard m_Settings;
    DisplayModeApi m_Saved = {};
};

TEST_P(ModeListTest, ListStaysInItsSlotsWithUsableModes)
{
    const ModeCase& c = GetParam();
    g_First = c.first();
    g_HasSecond = static_cast<bool>(c.second);
    // Calling an empty std::function would throw, so a case without a second display gets an empty
    // list.
    g_Second = c.second ? c.second() : std::vector<Mode>{};

    CDisplayCtrlNvidia ctrl;
    ASSERT_EQ(1, ctrl.Init());
    // One controller goes through the modes in turn, so remains of an earlier list would face the
    // same checks.
    for (int mode : {RESMODE_DSUB_CLONE, RESMODE_LCD_SINGLE, RESMODE_DSUB_CLONE_NODDC})
    {
        SCOPED_TRACE(mode);
        ctrl.EnumerateResolutions(mode);
        ASSERT_TRUE(campaign::ModelIsSane(ctrl));
        if (mode == RESMODE_DSUB_CLONE)
        {
            EXPECT_EQ(c.resolutions, ctrl.GetResolutionCount());
        }
        for (int k = 0; k < ctrl.GetResolutionCount(); ++k)
        {
            ResolutionChoice r = {};
            ctrl.GetResolution(k, &r);
            // Strictly landscape: a 600 x 800 mode would fail here and a 799 x 600 one on the next
            // line.
            EXPECT_GT(r.width, r.height);
            EXPECT_GE(r.width, 800u);
        }
        const int current = ctrl.FindCurrentResolution();
        EXPECT_TRUE(current >= -1 && current < ctrl.GetResolutionCount());
        // The index just past the end must be refused; with an empty list that is index 0.
        EXPECT_EQ(0, ctrl.SelectResolution(ctrl.GetResolutionCount()));
        EXPECT_EQ(0, ctrl.SelectResolution(-1));
    }
}

INSTANTIATE_TEST_SUITE_P(Campaign, ModeListTest, ::testing::ValuesIn(kModeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });
} // namespace
