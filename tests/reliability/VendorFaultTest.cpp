// Vendor faults against the four back-ends and their stand-ins: every retried call failing one to
// five times in a row, and drivers that answer garbage. Nothing may crash or read out of bounds,
// the retry rule holds (calls and log lines), and the pattern list stays sane.
#include "standins/intel/IntelRegistration.h"
#include "standins/intel/IntelStandin.h"
#include "switch/display/vendor/IntelApi.h"
#include "tests/reliability/Campaign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using campaign::Vendor;

namespace
{
// LCD, HDMI and D-SUB in positions 0-2 (ATI bits, Intel indexes, NVIDIA outputs), LCD alone shown:
// nine patterns, the first one active; with Windows' display configuration one more, the external
// displays extended (the notebook shows two displays at once, so not all three).
Notebook ThreeDisplays()
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).Add(Display::Dsub("CRT"));
    nb.SetActive(Arrangement::Single, "LCD");
    return nb;
}

// The index of the pattern with this arrangement of these kinds, or -1.
int FindPattern(const CDisplayCtrl& ctrl, PatternConfig config, DisplayType first, DisplayType second)
{
    for (int k = 0; k < ctrl.GetPatternCount(); ++k)
    {
        SwitchPattern p = {};
        ctrl.GetPattern(k, &p);
        DisplayType a = DISP_NONE;
        DisplayType b = DISP_NONE;
        ctrl.GetPatternDisplayTypes(k, &a, &b);
        if (p.config == config && a == first && b == second)
        {
            return k;
        }
    }
    return -1;
}

enum class Phase
{
    Init,  // the call belongs to Init
    Apply, // the call belongs to ApplyPattern of the clone or extended LCD/HDMI pattern
};

struct RetryCase
{
    const char* name;
    Vendor vendor;
    const char* function; // stand-in function that fails
    INT32 status;         // what the failing calls answer
    Phase phase;
    PatternConfig config;         // Apply: the pattern applied
    int attempts;                 // tries before the operation gives up
    int callsAfter;               // calls of the same function once the retried one succeeded
    bool fatal;                   // the operation fails once every try failed
    const wchar_t* failureLine;   // logged once per failed call (nullptr: none)
    const wchar_t* resultSuccess; // logged exactly once when a try succeeded (nullptr: none)
    const wchar_t* resultFailure; // logged exactly once when every try failed (nullptr: none)
    const char* journalPart;      // only journal lines holding this are the retried call
    bool firstDisplayLost;        // Init goes on without the first display once every try failed
};

constexpr INT32 kAtiStatus = 7;
constexpr INT32 kNvStatus = -1;
constexpr INT32 kIntelStatus = static_cast<INT32>(0x80004005); // E_FAIL, also the error code reported
constexpr INT32 kWinGenFailure = ERROR_GEN_FAILURE;
constexpr INT32 kWinLocked = ERROR_ACCESS_DENIED;

const RetryCase kRetryCases[] = {
    {"AtiGetConnected", Vendor::Ati, "GetConnectedDisplays", kAtiStatus, Phase::Init, 0, 5, 0, true, nullptr,
     L"ATIDL_GetConnectedDisplays:ret=0x0", L"ATIDL_GetConnectedDisplays:ret=0x7", ""},
    {"AtiGetActive", Vendor::Ati, "ATIDL_GetActiveDisplays", kAtiStatus, Phase::Init, 0, 5, 0, true, nullptr,
     L"ATIDL_GetActiveDisplays:ret=0x0", L"ATIDL_GetActiveDisplays:ret=0x7", ""},
    {"AtiSetActive", Vendor::Ati, "ATIDL_SetActiveDisplays", kAtiStatus, Phase::Apply, CONFIG_CLONE, 5, 0,
     true, L"ATIDL_SetActiveDisplays error:0x7", L"ATIDL_SetActiveDisplays complete", nullptr, ""},
    {"IntelChangeActive", Vendor::Intel, kIntelChangeActiveDevices, kIntelStatus, Phase::Apply, CONFIG_CLONE,
     5, 0, true, L"ChangeActiveDevices error:-2147467259", L"ChangeActiveDevices complete", nullptr, ""},
    {"IntelChangeActiveExtended", Vendor::Intel, kIntelChangeActiveDevices, kIntelStatus, Phase::Apply,
     CONFIG_EXTEND, 5, 0, true, L"ChangeActiveDevices error:-2147467259", L"ChangeActiveDevices complete",
     nullptr, ""},
    {"NvInitialize", Vendor::Nvidia, "NvAPI_Initialize", kNvStatus, Phase::Init, 0, 5, 0, true,
     L"NvAPI_Initialize error:-1", nullptr, nullptr, ""},
    {"NvEnumGpus", Vendor::Nvidia, "NvAPI_EnumPhysicalGPUs", kNvStatus, Phase::Init, 0, 5, 0, true,
     L"EnumPhysicalGPUs error:-1", nullptr, nullptr, ""},
    {"NvDisplayHandle", Vendor::Nvidia, "NvAPI_EnumNvidiaDisplayHandle", kNvStatus, Phase::Init, 0, 5, 0,
     true, L"EnumNvidiaDisplayHandle error:-1", nullptr, nullptr, ""},
    {"NvConnectedOutputs", Vendor::Nvidia, "NvAPI_GPU_GetConnectedOutputs", kNvStatus, Phase::Init, 0, 5, 0,
     true, L"GPU_GetConnectedOutputs error:-1", nullptr, nullptr, ""},
    // The first output's connectors: when they cannot be read that output takes no slot, Init goes on.
    {"NvConnectorInfo", Vendor::Nvidia, "NvAPI_GPU_GetConnectorInfo", kNvStatus, Phase::Init, 0, 5, 0, false,
     L"GPU_GetConnectorInfo error:-1 0x1", nullptr, nullptr, "output=0x1 ", true},
    {"NvGetView", Vendor::Nvidia, "NvAPI_GetView", kNvStatus, Phase::Init, 0, 5, 0, true, L"GetView error:-1",
     nullptr, nullptr, ""},
    {"NvSetViewClone", Vendor::Nvidia, "NvAPI_SetView", kNvStatus, Phase::Apply, CONFIG_CLONE, 5, 0, true,
     L"SetView error:-1", nullptr, nullptr, ""},
    // Extended: the primary alone first, tried twice only, then the dual view itself.
    {"NvSetViewExtended", Vendor::Nvidia, "NvAPI_SetView", kNvStatus, Phase::Apply, CONFIG_EXTEND, 2, 1, true,
     L"SetView error:-1", nullptr, nullptr, ""},
    // Init reads all paths once: the active ones are among them.
    {"WinBufferSizes", Vendor::Windows, "GetDisplayConfigBufferSizes", kWinGenFailure, Phase::Init, 0, 5, 0,
     true, L"GetDisplayConfigBufferSizes error:31", nullptr, nullptr, ""},
    {"WinQueryLocked", Vendor::Windows, "QueryDisplayConfig", kWinLocked, Phase::Init, 0, 5, 0, true,
     L"QueryDisplayConfig error:5", nullptr, nullptr, ""},
    // The LCD's target name: without it the path's technology still makes it the LCD.
    {"WinTargetName", Vendor::Windows, "DisplayConfigGetDeviceInfo", kWinGenFailure, Phase::Init, 0, 5, 0,
     false, L"DisplayConfigGetDeviceInfo error:31 0x100", nullptr, nullptr, "id=0x100 "},
    // A validation refused is not tried again: the clone's next way (source 1, then 2) is; the apply
    // that follows a validation that passed is one call more.
    {"WinSetClone", Vendor::Windows, "SetDisplayConfig", ERROR_BAD_CONFIGURATION, Phase::Apply, CONFIG_CLONE,
     3, 1, true, L"SetDisplayConfig(SDC_VALIDATE) error:1610", L"SetDisplayConfig complete", nullptr, ""},
    {"WinSetExtendedLocked", Vendor::Windows, "SetDisplayConfig", kWinLocked, Phase::Apply, CONFIG_EXTEND, 5,
     1, true, L"SetDisplayConfig(SDC_VALIDATE) error:5", L"SetDisplayConfig complete", nullptr, ""},
};

class RetryTest : public campaign::VendorFixture,
                  public ::testing::WithParamInterface<std::tuple<RetryCase, int>>
{
};

TEST_P(RetryTest, FailuresInARowFollowTheRetryRule)
{
    const RetryCase& c = std::get<0>(GetParam());
    const int failures = std::get<1>(GetParam());
    Notebook nb = ThreeDisplays();
    if (c.phase == Phase::Init)
    {
        nb.FailNext(c.function, failures, c.status);
    }
    Use(nb);

    auto ctrl = campaign::MakeController(c.vendor);
    const bool gaveUp = failures >= c.attempts;
    const int init = ctrl->Init();
    int result = 0;
    int target = -1;
    if (c.phase == Phase::Init)
    {
        EXPECT_EQ(gaveUp && c.fatal ? 0 : 1, init);
    }
    else
    {
        // The faults wait for the apply: Init may validate an arrangement too.
        ASSERT_EQ(1, init);
        Notebook now = Reload();
        now.FailNext(c.function, failures, c.status);
        Use(now);
        target = FindPattern(*ctrl, c.config, DISP_LCD, DISP_HDMI);
        ASSERT_NE(-1, target);
        result = ctrl->ApplyPattern(target);
        EXPECT_EQ(gaveUp, result != 0) << result;
    }

    const int tries = std::min(failures + 1, c.attempts) + (gaveUp ? 0 : c.callsAfter);
    EXPECT_EQ(tries, CountCalls(c.function, c.journalPart));
    const std::vector<std::wstring> log = Log();
    if (c.failureLine != nullptr)
    {
        EXPECT_EQ(std::min(failures, c.attempts),
                  static_cast<int>(std::count(log.begin(), log.end(), std::wstring(c.failureLine))));
    }
    if (c.resultSuccess != nullptr)
    {
        EXPECT_EQ(gaveUp ? 0 : 1, static_cast<int>(std::count(log.begin(), log.end(), c.resultSuccess)));
    }
    if (c.resultFailure != nullptr)
    {
        EXPECT_EQ(gaveUp ? 1 : 0, static_cast<int>(std::count(log.begin(), log.end(), c.resultFailure)));
    }
    if (init == 1)
    {
        EXPECT_TRUE(campaign::ModelIsSane(*ctrl));
    }
    if (c.phase == Phase::Init && !gaveUp)
    {
        // The driver recovered: the full list as without any fault, the LCD alone active.
        EXPECT_EQ(c.vendor == Vendor::Windows ? 10 : 9, ctrl->GetPatternCount());
        EXPECT_EQ(0, ctrl->FindActivePattern());
    }
    if (c.phase == Phase::Init && gaveUp && !c.fatal)
    {
        EXPECT_EQ(c.firstDisplayLost ? -1 : 0, FindPattern(*ctrl, CONFIG_SINGLE, DISP_LCD, DISP_NONE));
    }

    // The notebook shows what was applied, or what it showed before when nothing was.
    const Notebook after = Reload();
    if (c.phase == Phase::Apply && !gaveUp)
    {
        EXPECT_EQ(c.config == CONFIG_CLONE ? Arrangement::Clone : Arrangement::Extend, after.Active());
    }
    else
    {
        EXPECT_EQ(Arrangement::Single, after.Active());
        EXPECT_EQ("LCD", after.ActiveFirst());
    }
    // Faults the back-end never reached stay pending.
    const int pending = failures - std::min(failures, c.attempts);
    EXPECT_EQ(pending, after.Faults().empty() ? 0 : after.Faults()[0].remaining);
}

std::string RetryName(const ::testing::TestParamInfo<std::tuple<RetryCase, int>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Campaign, RetryTest,
                         ::testing::Combine(::testing::ValuesIn(kRetryCases), ::testing::Range(1, 6)),
                         RetryName);

// Garbage from the driver: raw values in place of what the notebook holds.
struct GarbageCase
{
    const char* name;
    Vendor vendor;
    std::function<Notebook()> notebook;
    int patterns; // offered after Init
    int active;   // FindActivePattern
};

Notebook WithOverride(Notebook nb, const char* function, const char* field, LONGLONG value, int count = 0)
{
    nb.Override(function, field, value, count);
    return nb;
}

// ThreeDisplays with LCD and HDMI extended, the LCD primary.
Notebook ExtendedLcdHdmi()
{
    Notebook nb = ThreeDisplays();
    nb.SetActive(Arrangement::Extend, "LCD", "HDMI");
    return nb;
}

// Six displays where the model has four slots: LCD, HDMI, D-SUB and TV take them.
Notebook SixDisplays()
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).Add(Display::Dsub("CRT")).Add(Display::Tv("TV"));
    nb.Add(Display::Hdmi("HDMI2").Intel(2, 0, INTEL_TYPE_DIGITAL, 0x2000, INTEL_STATUS_PRIMARY));
    nb.Add(Display::Dsub("CRT2").Intel(2, 1, INTEL_TYPE_DSUB, 0x2001, INTEL_STATUS_SECONDARY));
    nb.SetActive(Arrangement::Single, "LCD");
    return nb;
}

const GarbageCase kGarbageCases[] = {
    {"AtiConnectedMaskAllBits", Vendor::Ati,
     [] { return WithOverride(ThreeDisplays(), "GetConnectedDisplays", "mask", 0xFFFFFFFF); }, 9, 0},
    {"AtiTypeCodeOutOfRange", Vendor::Ati,
     [] { return WithOverride(ThreeDisplays(), "EnumDisplays", "type", 0x7FFFFFFF); }, 0, -1},
    {"AtiFirstTypeCodeNegative", Vendor::Ati,
     [] { return WithOverride(ThreeDisplays(), "EnumDisplays", "type", -5, 1); }, 2, -1},
    {"AtiArrangementCodeOutOfRange", Vendor::Ati,
     [] { return WithOverride(ThreeDisplays(), "ATIDL_GetActiveDisplays", "config", 99); }, 9, -1},
    {"AtiActiveMasksAllBits", Vendor::Ati,
     []
     {
         Notebook nb = WithOverride(ThreeDisplays(), "ATIDL_GetActiveDisplays", "mask0", 0xFFFFFFFF);
         nb.Override("ATIDL_GetActiveDisplays", "mask1", 0xFFFFFFFF);
         return WithOverride(nb, "ATIDL_GetActiveDisplays", "config", 2);
     },
     9, -1},
    {"AtiActiveDisplayNotConnected", Vendor::Ati,
     [] { return WithOverride(ThreeDisplays(), "ATIDL_GetActiveDisplays", "mask0", 0x8); }, 9, -1},
    {"AtiMoreDisplaysThanSlots", Vendor::Ati, SixDisplays, 9, 0},

    {"IntelStatusAllBits", Vendor::Intel,
     [] { return WithOverride(ThreeDisplays(), kIntelEnumAttachableDevices, "status", 0xFFFFFFFF); }, 9, 2},
    {"IntelTypeOutOfRange", Vendor::Intel,
     [] { return WithOverride(ThreeDisplays(), kIntelEnumAttachableDevices, "type", 0x7FFFFFFF); }, 0, -1},
    {"IntelUidsAllBits", Vendor::Intel,
     [] { return WithOverride(ThreeDisplays(), kIntelEnumAttachableDevices, "uid", 0xFFFFFFFF); }, 9, 0},
    {"IntelActiveDisplayNotAttached", Vendor::Intel,
     [] { return WithOverride(ThreeDisplays(), kIntelEnumAttachableDevices, "status", 0x110, 1); }, 2, -1},
    {"IntelMoreDisplaysThanSlots", Vendor::Intel, SixDisplays, 9, 0},

    // Every output bit: the outputs without a display answer no connectors, five times each.
    {"NvConnectedMaskAllBits", Vendor::Nvidia,
     [] { return WithOverride(ThreeDisplays(), "NvAPI_GPU_GetConnectedOutputs", "mask", 0xFFFFFFFF); }, 9, 0},
    {"NvConnectorCountOutOfRange", Vendor::Nvidia,
     [] { return WithOverride(ThreeDisplays(), "NvAPI_GPU_GetConnectorInfo", "count", 1000); }, 9, 0},
    {"NvGpuCountOutOfRange", Vendor::Nvidia,
     [] { return WithOverride(ThreeDisplays(), "NvAPI_EnumPhysicalGPUs", "count", 1000); }, 9, 0},
    {"NvViewModeOutOfRange", Vendor::Nvidia,
     [] { return WithOverride(ThreeDisplays(), "NvAPI_GetView", "mode", 99); }, 9, -1},
    {"NvTargetMaskAllBits", Vendor::Nvidia,
     [] { return WithOverride(ThreeDisplays(), "NvAPI_GetView", "target0", 0xFFFFFFFF); }, 9, -1},
    {"NvActiveDisplayNotConnected", Vendor::Nvidia,
     [] { return WithOverride(ThreeDisplays(), "NvAPI_GetView", "target0", 0x8); }, 9, -1},
    {"NvMoreDisplaysThanSlots", Vendor::Nvidia, SixDisplays, 9, 0},

    {"WinPathCountPastTheBuffer", Vendor::Windows,
     [] { return WithOverride(ThreeDisplays(), "QueryDisplayConfig", "paths", 100000); }, 10, 0},
    {"WinModeCountPastTheBuffer", Vendor::Windows,
     [] { return WithOverride(ThreeDisplays(), "QueryDisplayConfig", "modes", 100000); }, 10, 0},
    {"WinSizesBeyondWindowsLimit", Vendor::Windows,
     [] { return WithOverride(ThreeDisplays(), "GetDisplayConfigBufferSizes", "paths", 0xFFFFFFFF); }, 10, 0},
    // Every path ends at one target no display has: it is taken by its path's technology alone.
    {"WinTargetIdNoDisplayHas", Vendor::Windows,
     [] { return WithOverride(ThreeDisplays(), "QueryDisplayConfig", "targetid", 0x7777); }, 1, 0},
    // An extended desktop whose modes name no source, or whose paths name no mode: no primary known.
    {"WinModesNameNoSource", Vendor::Windows,
     [] { return WithOverride(ExtendedLcdHdmi(), "QueryDisplayConfig", "modeid", 0x7777); }, 10, -1},
    {"WinSourceModeIndexOutOfRange", Vendor::Windows,
     [] { return WithOverride(ExtendedLcdHdmi(), "QueryDisplayConfig", "sourceindex", 0x7FFFFFFF); }, 10, -1},
    {"WinTechnologyOutOfRange", Vendor::Windows,
     []
     {
         Notebook nb = WithOverride(ThreeDisplays(), "QueryDisplayConfig", "tech", 0x7FFFFFFF);
         return WithOverride(nb, "DisplayConfigGetDeviceInfo", "tech", 0x7FFFFFFF);
     },
     0, -1},
    {"WinNoTargetAvailable", Vendor::Windows,
     [] { return WithOverride(ThreeDisplays(), "QueryDisplayConfig", "available", 0); }, 0, -1},
    // Three displays extended where the notebook shows two at once: not an arrangement it offers.
    {"WinThreeActiveDisplays", Vendor::Windows,
     []
     {
         Notebook nb = ThreeDisplays();
         nb.SetSources({{1, 0, 0, 0, 1366, 768, {"LCD"}},
                        {1, 1, 1366, 0, 1920, 1080, {"HDMI"}},
                        {1, 2, 3286, 0, 1280, 1024, {"CRT"}}});
         return nb;
     },
     10, -1},
    {"WinPrimaryAwayFromTheOrigin", Vendor::Windows,
     []
     {
         Notebook nb = ThreeDisplays();
         nb.SetSources({{1, 0, 100, 0, 1366, 768, {"LCD"}}, {1, 1, 1466, 0, 1920, 1080, {"HDMI"}}});
         return nb;
     },
     10, -1},
    {"WinActiveDisplayUnavailable", Vendor::Windows,
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD").Unavailable()).Add(Display::Hdmi("HDMI")).Add(Display::Dsub("CRT"));
         nb.SetActive(Arrangement::Single, "LCD");
         return nb;
     },
     2, -1},
    {"WinMoreDisplaysThanSlots", Vendor::Windows, SixDisplays, 10, 0},
};

class GarbageTest : public campaign::VendorFixture, public ::testing::WithParamInterface<GarbageCase>
{
};

TEST_P(GarbageTest, ModelStaysSaneAndEveryPatternCanBeTried)
{
    const GarbageCase& c = GetParam();
    Use(c.notebook());
    auto ctrl = campaign::MakeController(c.vendor);
    ASSERT_EQ(1, ctrl->Init());
    ASSERT_TRUE(campaign::ModelIsSane(*ctrl));
    EXPECT_EQ(c.patterns, ctrl->GetPatternCount());
    EXPECT_EQ(c.active, ctrl->FindActivePattern());

    // Indexes outside the list are refused without a vendor call.
    const size_t before = Journal().size();
    EXPECT_NE(0, ctrl->ApplyPattern(-1));
    EXPECT_NE(0, ctrl->ApplyPattern(ctrl->GetPatternCount()));
    EXPECT_EQ(before, Journal().size());

    // Whatever the driver says, every offered pattern can be tried, and the notebook stays whole.
    const size_t displays = Reload().Displays().size();
    for (int k = 0; k < ctrl->GetPatternCount(); ++k)
    {
        ctrl->ApplyPattern(k);
    }
    const Notebook after = Reload();
    EXPECT_EQ(displays, after.Displays().size());
    EXPECT_TRUE(campaign::ModelIsSane(*ctrl));
}

INSTANTIATE_TEST_SUITE_P(Campaign, GarbageTest, ::testing::ValuesIn(kGarbageCases),
                         [](const ::testing::TestParamInfo<GarbageCase>& info) { return info.param.name; });

// Intel's object missing: the ProgID unknown, or known with a server that cannot be loaded.
class IntelObjectTest : public campaign::VendorFixture
{
};

TEST_F(IntelObjectTest, MissingProgIdOrServerFailsInitWithItsLine)
{
    struct Case
    {
        const char* name;
        bool registered;
        const wchar_t* line;
    };
    for (const Case& c : {Case{"no ProgID", false, L"CLSIDFromProgID error"},
                          Case{"no server", true, L"CoCreateInstance error"}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(S_OK, UnregisterIntelStandin());
        if (c.registered)
        {
            ASSERT_EQ(S_OK, RegisterIntelStandin(L"C:\\panelhop-missing\\igfxext_standin.dll"));
        }
        Use(ThreeDisplays());
        auto ctrl = campaign::MakeController(Vendor::Intel);
        EXPECT_EQ(0, ctrl->Init());
        const std::vector<std::wstring> log = Log();
        EXPECT_EQ(1, static_cast<int>(std::count(log.begin(), log.end(), std::wstring(c.line))));
        EXPECT_TRUE(Journal().empty());
        EXPECT_NE(0, ctrl->ApplyPattern(0));
        EXPECT_EQ(0, ctrl->IsDdcUnsupported());
    }
    ASSERT_EQ(S_OK, RegisterIntelStandin(IntelStandinBesideProgram().c_str()));
}
} // namespace
