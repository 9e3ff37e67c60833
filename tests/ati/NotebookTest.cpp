#include "standins/notebook/Notebook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::wstring TempNotebook(const wchar_t* name)
{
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
    nb.SetActive(Arrangement::Extend, "CRT", "LCD").SetMode(1024, 768, 16).SetBroadcast(false);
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
        Notebook nbCall;
        ASSERT_TRUE(nbCall.Load(path));
        INT32 status = 0;
        LONGLONG raw = 0;
        EXPECT_EQ(call < 3, nbCall.TakeFault("ATIDL_SetActiveDisplays", &status)) << call;
        EXPECT_EQ(call < 3 ? -2 : 0, status);
        EXPECT_EQ(call < 2, nbCall.TakeOverride("GetConnectedDisplays", "mask", &raw)) << call;
        EXPECT_EQ(call < 2 ? -1 : 0, raw);
        EXPECT_FALSE(nbCall.TakeFault("GetConnectedDisplays", &status));
        ASSERT_TRUE(nbCall.SaveIfChanged(path));
    }
    ::DeleteFileW(path.c_str());
}

TEST(Notebook, JournalKeepsLinesInOrderUntilCleared)
{
    const std::wstring path = TempNotebook(L"panelhop-notebook-journal.ini");
    ClearJournal(path);
    EXPECT_TRUE(ReadJournal(path).empty());
    const unsigned char block[] = {0x40, 0x00, 0xab, 0x05};
    ASSERT_TRUE(AppendJournal(path, "first 0 -> 0"));
    ASSERT_TRUE(AppendJournal(path, "second " + HexBytes(block, sizeof(block))));
    EXPECT_EQ((std::vector<std::string>{"first 0 -> 0", "second 4000ab05"}), ReadJournal(path));
    ClearJournal(path);
    EXPECT_TRUE(ReadJournal(path).empty());
}

TEST(Notebook, PathComesFromTheEnvironmentElseBesideTheModule)
{
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", L"C:\\x\\nb.ini");
    EXPECT_EQ(L"C:\\x\\nb.ini", NotebookPath());
    EXPECT_EQ(L"C:\\x\\nb.ini.journal", JournalPath(NotebookPath()));
    ::SetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", nullptr);
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring expected(exe);
    expected.resize(expected.find_last_of(L'\\') + 1);
    EXPECT_EQ(expected + L"notebook.ini", NotebookPath());
}
