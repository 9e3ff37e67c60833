// The overlay's artwork as it is loaded: the set of the DPI in the format that set is stored in,
// its pixels exactly as stored (the colours at the key and next to it too), and nothing for a
// bitmap that is missing or does not decode.
#include <gtest/gtest.h>

#include "tests/view/DecodedArtwork.h"
#include "tests/view/ViewTestIds.h"

namespace
{
TEST(Artwork, TheSetOfTheDpiOrNothing)
{
    const struct
    {
        WORD id;
        UINT dpi;
        LONG size; // 0: nothing to draw
    } cases[] = {
        {IDB_TEST_KEYED, 96, 80},   // the BITMAP
        {IDB_TEST_KEYED, 192, 160}, // the PNG of the 200 % set
        {IDB_TEST_KEYED, 168, 160}, // no set of its own: the next larger one
        {IDB_TEST_KEYED, 288, 160}, // beyond the largest set: the largest
        {IDB_TEST_KEYED, 144, 0},   // no PNG in the 150 % set
        {IDB_TEST_DAMAGED, 192, 0}, // a PNG that does not decode
        {IDB_TEST_DAMAGED, 96, 0},  // no BITMAP
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.dpi << " DPI");
        const CArtwork artwork(GetModuleHandleW(nullptr), c.id, c.dpi);
        if (c.size == 0)
        {
            EXPECT_EQ(nullptr, artwork.Pixels().bits);
            continue;
        }
        ASSERT_NE(nullptr, artwork.Pixels().bits);
        EXPECT_EQ(c.size, artwork.Pixels().width);
        EXPECT_EQ(c.size, artwork.Pixels().height);
    }
}

TEST(Artwork, PngDecodesToTheStoredColours)
{
    // The keyed icon twice: from its BITMAP and, at twice the size, from its PNG. A colour or gamma
    // conversion would move its blocks across the key's edge (green 2 keyed, green 3 drawn).
    const DecodedArtwork stored = DecodeArtwork(GetModuleHandleW(nullptr), IDB_TEST_KEYED, 96);
    const DecodedArtwork decoded = DecodeArtwork(GetModuleHandleW(nullptr), IDB_TEST_KEYED, 192);
    ASSERT_EQ(80, stored.width);
    ASSERT_EQ(160, decoded.width);
    ASSERT_EQ(160, decoded.height);
    int differing = 0;
    for (LONG y = 0; y < decoded.height; ++y)
    {
        for (LONG x = 0; x < decoded.width; ++x)
        {
            differing += decoded.At(x, y) != stored.At(x / 2, y / 2) ? 1 : 0;
        }
    }
    EXPECT_EQ(0, differing);
    EXPECT_EQ(RGB(255, 0, 255), decoded.At(30, 30));
    EXPECT_EQ(RGB(255, 2, 255), decoded.At(110, 30));
    EXPECT_EQ(RGB(255, 3, 255), decoded.At(30, 110));
    EXPECT_EQ(RGB(254, 0, 255), decoded.At(110, 110));
    EXPECT_EQ(RGB(200, 220, 240), decoded.At(0, 0));
}
} // namespace
