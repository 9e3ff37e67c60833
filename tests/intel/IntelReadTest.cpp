// What the back-end makes of the devices the stand-in enumerates.
#include "standins/intel/IntelStandin.h"
#include "tests/intel/IntelFixture.h"

#include <algorithm>

namespace
{
// One simulated notebook and what the two read calls must make of it. `connected` holds display
// types by slot, while `active` holds slot numbers, so {1, 0} means that slot 1 leads and slot 0
// follows. `log` is the complete expected log: an extra line fails a case just as a missing one
// does.
struct ReadCase
{
    const char* name;
    Notebook (*build)();
    INT32 connected[kSlotCount];
    INT32 config;
    INT32 active[2];
    int externalDigital;
    std::vector<std::wstring> log;
};

// The statuses in the expected lines are sums of bits: 0x002 attached, 0x010 active, 0x100
// primary, 0x200 secondary. An active primary therefore reads 0x100 + 0x010 + 0x002 = 0x112, and
// the second display of an extended desktop 0x212.
const ReadCase kReadCases[] = {
    {"NothingAttached",
     []
     {
         Notebook nb;
         // A disconnected device without desktop bits gets no slot and no Display line, so only
         // the count line is left.
         nb.Add(Display::Lcd("LCD").Disconnected()).Add(Display::Hdmi("HDMI").Disconnected());
         return nb;
     },
     {0, 0, 0, 0},
     0,
     {0, 0},
     0,
     {L"ActiveCnt=0 PrimaryCnt=0"}},
    {"SingleWithIdleDevices",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT")).Add(Display::Hdmi("HDMI"));
         nb.SetActive(Arrangement::Single, "LCD");
         return nb;
     },
     {DISP_LCD, DISP_DSUB, DISP_HDMI, 0},
     CONFIG_SINGLE,
     {0, 0},
     1, // an attached digital display counts even while inactive
     {L"Display[0] Type:2 Status:0x112", L"Display[1] Type:1 Status:0x002", L"Display[2] Type:3 Status:0x002",
      L"ActiveCnt=1 PrimaryCnt=1", L"Single ActiveDisplay = 0"}},
    {"SecondAdapterNeedsDesktopBits",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD"));
         // On adapter 2 being attached is not enough: the HDMI gets no slot, and so no digital
         // display is reported either. The TV's 0x100 alone earns slot 1 and raises PrimaryCnt to
         // 2, but without 0x010 it is not active, which leaves the arrangement single.
         nb.Add(Display::Hdmi("HDMI").Intel(2, 0, 3, 0x2000));                   // attached only
         nb.Add(Display::Tv("TV").Disconnected().Intel(2, 1, 4, 0x2001, 0x100)); // primary, not attached
         nb.Add(Display::Dsub("CRT").Intel(2, 2, 1, 0x2002, 0x200));             // secondary
         nb.SetActive(Arrangement::Single, "LCD");
         return nb;
     },
     {DISP_LCD, DISP_TV, DISP_DSUB, 0},
     CONFIG_SINGLE,
     {0, 0},
     0,
     {L"Display[0] Type:2 Status:0x112", L"Display[1] Type:4 Status:0x100", L"Display[2] Type:1 Status:0x202",
      L"ActiveCnt=1 PrimaryCnt=2", L"Single ActiveDisplay = 0"}},
    {"OnlyFourDevices",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD"))
             .Add(Display::Dsub("CRT"))
             .Add(Display::Hdmi("HDMI"))
             .Add(Display::Tv("TV"));
         nb.Add(Display::Hdmi("WIDI").Intel(2, 0, 3, 0x2000));
         // The extended desktop's second half is the fifth device, which finds no slot left. Only
         // the LCD is seen active, so the result is single rather than extended.
         nb.SetActive(Arrangement::Extend, "LCD", "WIDI");
         return nb;
     },
     {DISP_LCD, DISP_DSUB, DISP_HDMI, DISP_TV},
     CONFIG_SINGLE,
     {0, 0},
     1,
     {L"Display[0] Type:2 Status:0x112", L"Display[1] Type:1 Status:0x002", L"Display[2] Type:3 Status:0x002",
      L"Display[3] Type:4 Status:0x002", L"ActiveCnt=1 PrimaryCnt=1", L"Single ActiveDisplay = 0"}},
    {"ExtendedPrimaryFirst",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI"));
         nb.SetActive(Arrangement::Extend, "LCD", "HDMI");
         return nb;
     },
     {DISP_LCD, DISP_HDMI, 0, 0},
     CONFIG_EXTEND,
     {0, 1},
     1,
     {L"Display[0] Type:2 Status:0x112", L"Display[1] Type:3 Status:0x212", L"ActiveCnt=2 PrimaryCnt=1",
      L"Dual ActiveDisplay = 0", L"Dual ActiveDisplay = 1"}},
    {"ExtendedPrimaryInLaterSlot",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT"));
         // The primary sits in slot 1, so the active pair is {1, 0}. The Dual log lines still name
         // slot 0 before slot 1, exactly as in the case above.
         nb.SetActive(Arrangement::Extend, "CRT", "LCD");
         return nb;
     },
     {DISP_LCD, DISP_DSUB, 0, 0},
     CONFIG_EXTEND,
     {1, 0},
     0,
     {L"Display[0] Type:2 Status:0x212", L"Display[1] Type:1 Status:0x112", L"ActiveCnt=2 PrimaryCnt=1",
      L"Dual ActiveDisplay = 0", L"Dual ActiveDisplay = 1"}},
    {"CloneLowerSlotFirst",
     []
     {
         Notebook nb;
         nb.Add(Display::Dsub("CRT")).Add(Display::Lcd("LCD"));
         // Both halves of a clone carry the primary bit, so nothing ranks them and slot order
         // decides: {0, 1}, although the LCD in slot 1 was named first.
         nb.SetActive(Arrangement::Clone, "LCD", "CRT");
         return nb;
     },
     {DISP_DSUB, DISP_LCD, 0, 0},
     CONFIG_CLONE,
     {0, 1},
     0,
     {L"Display[0] Type:1 Status:0x112", L"Display[1] Type:2 Status:0x112", L"ActiveCnt=2 PrimaryCnt=2",
      L"Clone ActiveDisplay = 0"}},
    {"ActiveWithoutPrimaryKeepsArrangement",
     []
     {
         Notebook nb;
         // Status 0x010 leaves out the primary bit on both devices. Two active displays with no
         // primary match no arrangement, so config and active pair keep their initial zeros.
         nb.Add(Display::Lcd("LCD").Intel(1, 0, 2, 0x1000, 0x010));
         nb.Add(Display::Dsub("CRT").Intel(1, 1, 1, 0x1001, 0x010));
         return nb;
     },
     {DISP_LCD, DISP_DSUB, 0, 0},
     0,
     {0, 0},
     0,
     {L"Display[0] Type:2 Status:0x012", L"Display[1] Type:1 Status:0x012", L"ActiveCnt=2 PrimaryCnt=0"}},
    {"FailedEnumerationMissesTheDevice",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT"));
         nb.SetActive(Arrangement::Single, "LCD");
         // Only the first query fails, which is the one for the LCD. It is skipped without a
         // retry, the CRT moves up to slot 0, and the read still returns 0. With the active device
         // missed, ActiveCnt is 0.
         nb.FailNext(kIntelEnumAttachableDevices, 1, E_FAIL);
         return nb;
     },
     {DISP_DSUB, 0, 0, 0},
     0,
     {0, 0},
     0,
     {L"Display[0] Type:1 Status:0x002", L"ActiveCnt=0 PrimaryCnt=0"}},
    {"UnknownTypeHoldsNoDisplay",
     []
     {
         Notebook nb;
         nb.Add(Display::Lcd("LCD"));
         nb.SetActive(Arrangement::Single, "LCD");
         // The slot is used up and its status still counts, so slot 0 is the active single display
         // even though its type reads as none.
         nb.Override(kIntelEnumAttachableDevices, "type", 9, 1);
         return nb;
     },
     {0, 0, 0, 0},
     CONFIG_SINGLE,
     {0, 0},
     0,
     {L"Display[0] Type:9 Status:0x112", L"ActiveCnt=1 PrimaryCnt=1", L"Single ActiveDisplay = 0"}},
};

class IntelRead : public IntelTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(IntelRead, DevicesBecomeSlotsAndArrangement)
{
    const ReadCase& c = GetParam();
    Use(c.build());
    TestIntel ctrl;
    ASSERT_EQ(1, ctrl.CreateCUIExternal());

    EXPECT_EQ(0, ctrl.ReadConnectedDisplays());
    EXPECT_EQ(0, ctrl.ReadActiveDisplays());

    EXPECT_EQ(std::vector<INT32>(c.connected, c.connected + kSlotCount),
              std::vector<INT32>(ctrl.Connected(), ctrl.Connected() + kSlotCount));
    EXPECT_EQ(c.config, ctrl.ActiveConfig());
    EXPECT_EQ(c.active[0], ctrl.Active(0));
    EXPECT_EQ(c.active[1], ctrl.Active(1));
    EXPECT_EQ(c.externalDigital, ctrl.IsExternalDigitalAttached());
    EXPECT_EQ(c.log, LogLines());
}

// The name field becomes the test's suffix, so it must be unique and made only of letters, digits
// and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Cases, IntelRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info)
                         { return std::string(info.param.name); });

TEST_F(IntelTest, FourRecordedDevicesEndTheEnumeration)
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Dsub("CRT")).Add(Display::Hdmi("HDMI")).Add(Display::Tv("TV"));
    nb.Add(Display::Hdmi("WIDI").Intel(2, 0, 3, 0x2000));
    nb.SetActive(Arrangement::Single, "LCD");
    Use(nb);
    TestIntel ctrl;
    ASSERT_EQ(1, ctrl.CreateCUIExternal());

    ctrl.ReadConnectedDisplays();

    const auto calls = Calls(kIntelEnumAttachableDevices);
    ASSERT_EQ(4u, calls.size());
    for (const std::string& call : calls)
    {
        // The space after the adapter name keeps a longer name such as Display10 from matching.
        EXPECT_NE(std::string::npos, call.find("adapter=\\\\.\\Display1 "));
    }
}

TEST_F(IntelTest, FindDeviceUidSearchesBothAdaptersForAnAttachedDevice)
{
    Notebook nb;
    // The arguments are adapter, place on the adapter, device type and UID. This CRT has the
    // wanted type but is not attached, so the search must pass over it and end at 0x33.
    nb.Add(Display::Dsub("CRT").Disconnected().Intel(1, 0, 1, 0x31));
    nb.Add(Display::Lcd("LCD").Intel(1, 1, 2, 0x51));
    nb.Add(Display::Dsub("CRT2").Intel(2, 3, 1, 0x33));
    Use(nb);
    TestIntel ctrl;
    ASSERT_EQ(1, ctrl.CreateCUIExternal());

    DWORD uid = 0;
    // The match is the last place of the second adapter, so this search also costs eight queries.
    EXPECT_EQ(1, ctrl.FindDeviceUid(INTEL_TYPE_DSUB, &uid));
    EXPECT_EQ(0x33u, uid);
    EXPECT_EQ(1, ctrl.FindDeviceUid(INTEL_TYPE_LCD, &uid));
    EXPECT_EQ(0x51u, uid);
    // A marker value shows that a failed search leaves the caller's UID untouched.
    uid = 1234;
    EXPECT_EQ(0, ctrl.FindDeviceUid(INTEL_TYPE_TV, &uid));
    EXPECT_EQ(1234u, uid);
    // The LCD search stops at its device; a search that finds nothing asks all eight places.
    EXPECT_EQ(8u + 2u + 8u, Calls(kIntelEnumAttachableDevices).size());
}

TEST(IntelTypes, ConversionIsOneTableBothWays)
{
    struct Pair
    {
        DWORD intel;
        DisplayType display;
    };
    constexpr Pair kPairs[] = {{1, DISP_DSUB}, {2, DISP_LCD}, {3, DISP_HDMI}, {4, DISP_TV}};
    for (const Pair& p : kPairs)
    {
        EXPECT_EQ(p.display, CDisplayCtrlIntel::FromIntelDeviceType(p.intel));
        EXPECT_EQ(p.intel, CDisplayCtrlIntel::ToIntelDeviceType(p.display));
    }
    // Values just outside the table and the largest DWORD must fall back to none instead of
    // indexing past its end.
    for (DWORD other : {0u, 5u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(DISP_NONE, CDisplayCtrlIntel::FromIntelDeviceType(other));
    }
    // The reverse direction answers 0 for what it does not know, a value that the loop above shows
    // is no Intel type.
    for (DisplayType other : {DISP_NONE, 5, -1})
    {
        EXPECT_EQ(0u, CDisplayCtrlIntel::ToIntelDeviceType(other));
    }
}
} // namespace
