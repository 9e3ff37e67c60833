#include "standins/notebook/Notebook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::wstring TempNotebook(const wchar_t* name)
{
    // GetTempPathW returns a path that ends in a backslash, so the name can be appended as it is.
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}
} // namespace

TEST(Notebook, SavedStateLoadsBackWithDefaultsFilledIn)
{
    const std::wstring path = TempNotebook(L"panelhop-notebook-roundtrip.ini");
    Notebook nb;
    nb.Add(Display::Lcd("LCD"))
        .Add(Display::Hdmi("HDMI").AtiType(8).Disconnected())
        .Add(Display::Dsub("CRT").NoDdc().Nvidia(0x100, {0x20, 0x00}));
    // CRT is named first although it was added last, so the checks on ActiveFirst and ActiveSecond
    // show that the order given here is kept, not the order of the display list.
    nb.SetActive(Arrangement::Extend, "CRT", "LCD").SetMode(1024, 768, 16).SetBroadcast(false);
    // The fault is to strike three times with status -2, the override twice with value -1. The
    // loop at the end of the test counts both down.
    nb.FailNext("ATIDL_SetActiveDisplays", 3, -2).Override("GetConnectedDisplays", "mask", -1, 2);
    ASSERT_TRUE(nb.Save(path));

    Notebook back;
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(3u, back.Displays().size());
    const Display& lcd = back.Displays()[0];
    EXPECT_EQ(DisplayKind::Lcd, lcd.kind);
    EXPECT_EQ(0, lcd.atiBit);
    EXPECT_EQ(1, lcd.atiType);
    EXPECT_EQ(2, lcd.intelType);
    EXPECT_EQ(0x1000, lcd.intelUid);
    EXPECT_EQ(1, lcd.nvBit);
    EXPECT_EQ(std::vector<int>{0x40}, lcd.nvConnectors);
    const Display& hdmi = back.Displays()[1];
    EXPECT_FALSE(hdmi.connected);
    EXPECT_EQ(1, hdmi.atiBit);
    EXPECT_EQ(8, hdmi.atiType);
    EXPECT_EQ(3, hdmi.intelType);
    const Display& crt = back.Displays()[2];
    EXPECT_FALSE(crt.ddc);
    EXPECT_EQ(0x100, crt.nvBit);
    EXPECT_EQ((std::vector<int>{0x20, 0x00}), crt.nvConnectors);
    EXPECT_EQ(Arrangement::Extend, back.Active());
    EXPECT_EQ("CRT", back.ActiveFirst());
    EXPECT_EQ("LCD", back.ActiveSecond());
    EXPECT_EQ(1024, back.Width());
    EXPECT_EQ(16, back.BitsPerPixel());
    EXPECT_FALSE(back.Broadcast());

    // Faults and counted overrides are used up across separate loads, as the stand-ins see them.
    for (int call = 0; call < 4; ++call)
    {
        // A fresh object per pass means the remaining counts can reach the next pass through the
        // file alone. Passes 0 to 2 take the fault and passes 0 and 1 the override; pass 3 finds
        // both used up and its outputs stay 0.
        Notebook nbCall;
        ASSERT_TRUE(nbCall.Load(path));
        INT32 status = 0;
        LONGLONG raw = 0;
        EXPECT_EQ(call < 3, nbCall.TakeFault("ATIDL_SetActiveDisplays", &status)) << call;
        EXPECT_EQ(call < 3 ? -2 : 0, status);
        EXPECT_EQ(call < 2, nbCall.TakeOverride("GetConnectedDisplays", "mask", &raw)) << call;
        EXPECT_EQ(call < 2 ? -1 : 0, raw);
        // Faults and overrides are kept apart: an override on this function must not show up as a
        // fault.
        EXPECT_FALSE(nbCall.TakeFault("GetConnectedDisplays", &status));
        // Writes the lowered counts back. Without it the next pass would load the old counts and
        // pass 3 would still see a fault. The call must also return true on pass 3, where nothing
        // was taken.
        ASSERT_TRUE(nbCall.SaveIfChanged(path));
    }
    ::DeleteFileW(path.c_str());
}

namespace
{
// "adapter/id@x,y+WxH:NAME,NAME" per source.
std::vector<std::string> Described(const std::vector<DisplaySource>& sources)
{
    // One string per source lets a failed comparison print readable text. A clone of two displays
    // reads "1/0@0,0+1366x768:LCD,HDMI".
    std::vector<std::string> text;
    for (const DisplaySource& s : sources)
    {
        std::string names;
        for (const std::string& name : s.displays)
        {
            names += (names.empty() ? "" : ",") + name;
        }
        // The casts make the coordinates match %ld, since a variadic call does not convert its
        // arguments to fit the format.
        text.push_back(Format("%lld/%d@%ld,%ld+%dx%d:", s.adapter, s.id, static_cast<long>(s.x),
                              static_cast<long>(s.y), s.width, s.height) +
                       names);
    }
    return text;
}

// CRT is put on adapter 2 while the other two stay on adapter 1, so the cases can extend within
// one adapter and across two.
Notebook ThreeKinds()
{
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI")).Add(Display::Dsub("CRT").DisplayConfig(2, 0x300));
    return nb;
}
} // namespace

TEST(Notebook, SourcesFollowTheArrangementUntilSetAndThenSetIt)
{
    struct FromArrangement
    {
        Arrangement arrangement;
        const char* first;
        const char* second;
        std::vector<std::string> sources;
    };
    // The first display sits at the origin and the second starts where the first ends: HDMI is
    // 1920 wide, so LCD gets x 1920. Source ids count per adapter, so HDMI and LCD get 0 and 1,
    // while CRT on adapter 2 starts again at 0. A clone is one source with both names.
    const FromArrangement derived[] = {
        {Arrangement::Single, "LCD", "", {"1/0@0,0+1366x768:LCD"}},
        {Arrangement::Clone, "LCD", "HDMI", {"1/0@0,0+1366x768:LCD,HDMI"}},
        {Arrangement::Extend, "HDMI", "LCD", {"1/0@0,0+1920x1080:HDMI", "1/1@1920,0+1366x768:LCD"}},
        {Arrangement::Extend, "LCD", "CRT", {"1/0@0,0+1366x768:LCD", "2/0@1366,0+1280x1024:CRT"}},
        {Arrangement::None, "", "", {}},
    };
    for (const FromArrangement& c : derived)
    {
        Notebook nb = ThreeKinds();
        nb.SetActive(c.arrangement, c.first, c.second);
        EXPECT_EQ(c.sources, Described(nb.Sources())) << ArrangementName(c.arrangement);
    }

    struct FromSources
    {
        std::vector<DisplaySource> sources;
        Arrangement arrangement;
        const char* first;
        const char* second;
    };
    // The opposite direction, from sources to arrangement. In the third case LCD is listed first
    // but lies at x -1366, so HDMI at the origin becomes the first display. Three displays over
    // two sources fit no arrangement, which gives None and empty names.
    const FromSources set[] = {
        {{{1, 1, 0, 0, 800, 600, {"HDMI"}}}, Arrangement::Single, "HDMI", ""},
        {{{1, 0, 0, 0, 800, 600, {"HDMI", "LCD"}}}, Arrangement::Clone, "HDMI", "LCD"},
        {{{1, 0, -1366, 0, 1366, 768, {"LCD"}}, {1, 1, 0, 0, 800, 600, {"HDMI"}}},
         Arrangement::Extend,
         "HDMI",
         "LCD"},
        {{{1, 0, 0, 0, 1366, 768, {"LCD", "HDMI"}}, {2, 0, 1366, 0, 800, 600, {"CRT"}}},
         Arrangement::None,
         "",
         ""},
    };
    const std::wstring path = TempNotebook(L"panelhop-notebook-sources.ini");
    for (const FromSources& c : set)
    {
        Notebook nb = ThreeKinds();
        nb.SetSources(c.sources);
        ASSERT_TRUE(nb.Save(path));
        Notebook back;
        ASSERT_TRUE(back.Load(path));
        // Sources that were set come back with their own size and id, such as 800x600 for HDMI,
        // not the 1920x1080 derived from the display.
        EXPECT_EQ(Described(c.sources), Described(back.Sources()));
        EXPECT_EQ(c.arrangement, back.Active());
        EXPECT_EQ(c.first, back.ActiveFirst());
        EXPECT_EQ(c.second, back.ActiveSecond());
        // A vendor's apply sets the arrangement, and the sources follow it again.
        back.SetActive(Arrangement::Single, "CRT");
        // The stored sources must be gone now: CRT is back at the origin with its own 1280x1024 on
        // adapter 2.
        EXPECT_EQ(std::vector<std::string>{"2/0@0,0+1280x1024:CRT"}, Described(back.Sources()));
    }
    ::DeleteFileW(path.c_str());
}

TEST(Notebook, DisplayConfigurationViewLoadsBackWithDefaultsFilledIn)
{
    const std::wstring path = TempNotebook(L"panelhop-notebook-dc.ini");
    Notebook nb;
    // The adapter value 0x200000001 needs more than 32 bits, so it comes back whole only if saving
    // and loading both keep 64 bits.
    nb.Add(Display::Lcd("LCD").Unavailable())
        .Add(Display::Hdmi("DP").Technology(10, 0x80000000LL).DisplayConfig(0x200000001LL, 0x1040))
        .Add(Display::Other("X").PreferredMode(640, 480));
    ASSERT_TRUE(nb.Save(path));
    Notebook back;
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(3u, back.Displays().size());
    const Display& lcd = back.Displays()[0];
    EXPECT_EQ(1, lcd.dcAdapter);
    EXPECT_EQ(0x100, lcd.dcTarget);
    EXPECT_EQ(0x80000000LL, lcd.dcTechnology);
    EXPECT_EQ(0x80000000LL, lcd.dcNameTechnology);
    EXPECT_FALSE(lcd.dcAvailable);
    EXPECT_EQ(1366, lcd.dcWidth);
    EXPECT_EQ(768, lcd.dcHeight);
    const Display& dp = back.Displays()[1];
    EXPECT_EQ(0x200000001LL, dp.dcAdapter);
    EXPECT_EQ(0x1040, dp.dcTarget);
    EXPECT_EQ(10, dp.dcTechnology);
    EXPECT_EQ(0x80000000LL, dp.dcNameTechnology);
    EXPECT_TRUE(dp.dcAvailable);
    const Display& other = back.Displays()[2];
    // The value must load as a positive 64-bit number; read as a 32-bit -1 it would not equal this
    // literal.
    EXPECT_EQ(0xFFFFFFFFLL, other.dcTechnology);
    EXPECT_EQ(0x102, other.dcTarget);
    EXPECT_EQ(640, other.dcWidth);
    EXPECT_EQ(480, other.dcHeight);
    ::DeleteFileW(path.c_str());
}

TEST(Notebook, JournalKeepsLinesInOrderUntilCleared)
{
    const std::wstring path = TempNotebook(L"panelhop-notebook-journal.ini");
    // A run that stopped at a failed assertion may have left lines behind, and they would break
    // the comparison below.
    ClearJournal(path);
    EXPECT_TRUE(ReadJournal(path).empty());
    // The bytes 0x00 and 0x05 show that HexBytes pads to two digits: the block becomes "4000ab05",
    // in lower case and without separators.
    const unsigned char block[] = {0x40, 0x00, 0xab, 0x05};
    ASSERT_TRUE(AppendJournal(path, "first 0 -> 0"));
    ASSERT_TRUE(AppendJournal(path, "second " + HexBytes(block, sizeof(block))));
    EXPECT_EQ((std::vector<std::string>{"first 0 -> 0", "second 4000ab05"}), ReadJournal(path));
    ClearJournal(path);
    EXPECT_TRUE(ReadJournal(path).empty());
}

// The stand-ins keep the text of their last read while nothing has written the file: every save
// and every other change must still be seen at once, also one of the same size within one tick of
// the file clock.
TEST(Notebook, EachLoadSeesTheFileAsItIsNow)
{
    const std::wstring path = TempNotebook(L"panelhop-notebook-current.ini");
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).FailNext("ATIDL_GetConfig", 5, 1);
    ASSERT_TRUE(nb.Save(path));
    for (int remaining = 5; remaining > 0; --remaining)
    {
        Notebook call;
        ASSERT_TRUE(call.Load(path));
        ASSERT_EQ(1u, call.Faults().size());
        EXPECT_EQ(remaining, call.Faults()[0].remaining);
        INT32 status = 0;
        ASSERT_TRUE(call.TakeFault("ATIDL_GetConfig", &status));
        ASSERT_TRUE(call.SaveIfChanged(path)); // the same size as before, at once
    }
    Notebook drained;
    ASSERT_TRUE(drained.Load(path));
    EXPECT_TRUE(drained.Faults().empty());

    ::DeleteFileW(path.c_str());
    Notebook gone;
    EXPECT_FALSE(gone.Load(path));
}

TEST(Notebook, AJournalSwitchedOffStaysEmpty)
{
    const std::wstring path = TempNotebook(L"panelhop-notebook-quiet.ini");
    Notebook nb;
    nb.Add(Display::Lcd("LCD")).SetJournal(false);
    ASSERT_TRUE(nb.Save(path));
    ClearJournal(path);
    Notebook back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_FALSE(back.Journals());
    EXPECT_TRUE(back.Journal(path, "call 0 -> 0"));
    EXPECT_TRUE(ReadJournal(path).empty());
    back.SetJournal(true);
    EXPECT_TRUE(back.Journal(path, "call 1 -> 0"));
    EXPECT_EQ(std::vector<std::string>{"call 1 -> 0"}, ReadJournal(path));
    ClearJournal(path);
    ::DeleteFileW(path.c_str());
}

TEST(Notebook, PathComesFromTheEnvironmentElseBesideTheModule)
{
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", L"C:\\x\\nb.ini");
    EXPECT_EQ(L"C:\\x\\nb.ini", NotebookPath());
    EXPECT_EQ(L"C:\\x\\nb.ini.journal", JournalPath(NotebookPath()));
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", nullptr);
    // The null value above removed the variable, so the path must now come from the folder of the
    // running program.
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring expected(exe);
    // The + 1 keeps the backslash: "C:\t\a.exe" has its last one at index 4 and is cut to the five
    // characters "C:\t\".
    expected.resize(expected.find_last_of(L'\\') + 1);
    EXPECT_EQ(expected + L"notebook.ini", NotebookPath());
}
