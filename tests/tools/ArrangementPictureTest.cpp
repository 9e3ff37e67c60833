// The picture the main command draws of the simulated notebook: every connected display once, in
// the role the notebook gives it, where Windows puts it, and the saved picture showing the same.
#include "tools/demo/ArrangementPicture.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

namespace
{
constexpr DesktopMode kNotebookMode = {1366, 768};

Notebook ThreeDisplays(Arrangement arrangement, const std::string& first = {}, const std::string& second = {})
{
    Notebook notebook;
    notebook.Add(Display::Lcd("LCD")).Add(Display::Dsub("D-SUB")).Add(Display::Hdmi("HDMI"));
    notebook.SetActive(arrangement, first, second);
    return notebook;
}

const DisplayBox& BoxOf(const std::vector<DisplayBox>& boxes, const std::string& name)
{
    static const DisplayBox kMissing = {"(missing)", DisplayRole::Off, {}};
    for (const DisplayBox& box : boxes)
    {
        if (box.name == name)
        {
            return box;
        }
    }
    ADD_FAILURE() << name << " is not drawn";
    return kMissing;
}

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

struct Case
{
    const char* what;
    Arrangement arrangement;
    const char* first;
    const char* second;
    DesktopMode mode;
    DisplayRole lcd;
    DisplayRole dsub;
    DisplayRole hdmi;
    const wchar_t* description;
};

const Case kCases[] = {
    {"LCD alone", Arrangement::Single, "LCD", "", kNotebookMode, DisplayRole::Primary, DisplayRole::Off,
     DisplayRole::Off, L"LCD alone"},
    {"clone at the largest mode",
     Arrangement::Clone,
     "LCD",
     "HDMI",
     {2560, 1440},
     DisplayRole::Clone,
     DisplayRole::Off,
     DisplayRole::Clone,
     L"clone LCD + HDMI"},
    {"extended, HDMI primary",
     Arrangement::Extend,
     "HDMI",
     "LCD",
     {1920, 1080},
     DisplayRole::Extended,
     DisplayRole::Off,
     DisplayRole::Primary,
     L"extended HDMI (primary) + LCD"},
    {"nothing active", Arrangement::None, "", "", kNotebookMode, DisplayRole::Off, DisplayRole::Off,
     DisplayRole::Off, L"no display"},
};

TEST(ArrangementPicture, DrawsEachConnectedDisplayOnceInItsRoleInsideThePanel)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const Notebook notebook = ThreeDisplays(c.arrangement, c.first, c.second);
        const std::vector<DisplayBox> boxes = LayOutArrangement(notebook, c.mode);
        ASSERT_EQ(3u, boxes.size());
        EXPECT_EQ(c.lcd, BoxOf(boxes, "LCD").role);
        EXPECT_EQ(c.dsub, BoxOf(boxes, "D-SUB").role);
        EXPECT_EQ(c.hdmi, BoxOf(boxes, "HDMI").role);
        EXPECT_EQ(c.description, DescribeArrangement(notebook));
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const RECT& r = boxes[i].place;
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kPanelWidth && r.bottom <= kPanelHeight)
                << boxes[i].name;
            EXPECT_GT(Width(r), 0);
            for (size_t j = i + 1; j < boxes.size(); ++j)
            {
                RECT common = {};
                EXPECT_FALSE(::IntersectRect(&common, &r, &boxes[j].place)) << boxes[i].name << boxes[j].name;
            }
        }
    }
}

TEST(ArrangementPicture, PlacesDisplaysAsTheyStand)
{
    const std::vector<DisplayBox> extended =
        LayOutArrangement(ThreeDisplays(Arrangement::Extend, "HDMI", "LCD"), kNotebookMode);
    const RECT primary = BoxOf(extended, "HDMI").place;
    const RECT beside = BoxOf(extended, "LCD").place;
    EXPECT_EQ(primary.right, beside.left); // the desktop goes on across the edge
    EXPECT_EQ(primary.top, beside.top);
    EXPECT_EQ(Height(primary), Height(beside));
    EXPECT_GT(BoxOf(extended, "D-SUB").place.top, primary.bottom); // off, in a row below

    const std::vector<DisplayBox> clone =
        LayOutArrangement(ThreeDisplays(Arrangement::Clone, "LCD", "HDMI"), kNotebookMode);
    const RECT a = BoxOf(clone, "LCD").place;
    const RECT b = BoxOf(clone, "HDMI").place;
    EXPECT_GT(b.left, a.right); // apart: two screens with the same picture
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(Width(a), Width(b));
    EXPECT_EQ(Height(a), Height(b));

    // The shape of the desktop's mode.
    const RECT wide =
        BoxOf(LayOutArrangement(ThreeDisplays(Arrangement::Single, "LCD"), {1920, 1080}), "LCD").place;
    const RECT square =
        BoxOf(LayOutArrangement(ThreeDisplays(Arrangement::Single, "LCD"), {1024, 768}), "LCD").place;
    EXPECT_NEAR(1920.0 / 1080.0, static_cast<double>(Width(wide)) / Height(wide), 0.02);
    EXPECT_NEAR(1024.0 / 768.0, static_cast<double>(Width(square)) / Height(square), 0.02);
    EXPECT_GT(Width(wide), Width(square));
}

TEST(ArrangementPicture, LeavesOutDisplaysThatAreNotConnected)
{
    Notebook notebook;
    notebook.Add(Display::Lcd("LCD")).Add(Display::Hdmi("HDMI").Disconnected());
    notebook.SetActive(Arrangement::Single, "LCD");
    const std::vector<DisplayBox> boxes = LayOutArrangement(notebook, kNotebookMode);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("LCD", boxes[0].name);
}

// The saved picture shows the layout: a desktop's colour inside each active display, grey inside
// one that is off. It stays in the build folder for people to look at.
TEST(ArrangementPicture, SavesWhatItLaysOut)
{
    const Notebook before = ThreeDisplays(Arrangement::Single, "LCD");
    const Notebook after = ThreeDisplays(Arrangement::Extend, "LCD", "D-SUB");
    const std::wstring folder = testing_support::BinDir() + L"..\\screenshots\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"demo-arrangement.png";
    ASSERT_TRUE(SaveArrangementPicture(path, before, kNotebookMode, after, {1920, 1080}));

    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token, &input, nullptr));
    {
        auto picture = std::make_unique<Gdiplus::Bitmap>(path.c_str());
        ASSERT_EQ(Gdiplus::Ok, picture->GetLastStatus());
        EXPECT_EQ(static_cast<UINT>(kPictureWidth), picture->GetWidth());
        const auto probe = [&](const DisplayBox& box, int panel)
        {
            Gdiplus::Color colour;
            // Low in the box: below the labels, above the taskbar.
            picture->GetPixel(panel * (kPanelWidth + kPanelGap) + (box.place.left + box.place.right) / 2,
                              box.place.top + Height(box.place) * 3 / 4, &colour);
            return colour;
        };
        const auto isDesktop = [](Gdiplus::Color c) { return c.GetB() > c.GetR() + 60; };
        const auto isGrey = [](Gdiplus::Color c) { return c.GetR() == c.GetG() && c.GetG() == c.GetB(); };
        const std::vector<DisplayBox> was = LayOutArrangement(before, kNotebookMode);
        const std::vector<DisplayBox> now = LayOutArrangement(after, {1920, 1080});
        EXPECT_TRUE(isDesktop(probe(BoxOf(was, "LCD"), 0)));
        EXPECT_TRUE(isGrey(probe(BoxOf(was, "D-SUB"), 0)));
        EXPECT_TRUE(isDesktop(probe(BoxOf(now, "LCD"), 1)));
        EXPECT_TRUE(isDesktop(probe(BoxOf(now, "D-SUB"), 1)));
        EXPECT_TRUE(isGrey(probe(BoxOf(now, "HDMI"), 1)));
    }
    Gdiplus::GdiplusShutdown(token);
}
} // namespace
