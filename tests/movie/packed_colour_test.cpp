// Colour from packed movie pictures: the limited-range BT.601 matrix and the
// chroma quadrant of the packed layout.
#include "movie/packed_colour.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/interface_ptr.h"
#include "graphics/surface_factory.h"
#include "movie/pack_picture.h"
#include "movie/picture.h"

namespace qmov {
namespace {

TEST(PackedColour, LimitedRangeBt601)
{
    struct SCase {
        const char* name;
        uint8_t y, cb, cr;
        SRgb rgb;
    };
    // The studio-range codes of black, white and the primaries.
    const SCase cases[] = {
        {"black", 16, 128, 128, {0, 0, 0}},      {"white", 235, 128, 128, {255, 255, 255}},
        {"red", 81, 90, 240, {255, 0, 0}},       {"green", 145, 54, 34, {0, 255, 0}},
        {"blue", 41, 240, 110, {0, 0, 255}},     {"grey", 126, 128, 128, {128, 128, 128}},
        {"below black", 0, 128, 128, {0, 0, 0}}, {"above white", 255, 128, 128, {255, 255, 255}},
    };
    for (const SCase& c : cases) {
        const SRgb rgb = YCbCrToRgb(c.y, c.cb, c.cr);
        EXPECT_LE(std::abs(rgb.r - c.rgb.r), 2) << c.name;
        EXPECT_LE(std::abs(rgb.g - c.rgb.g), 2) << c.name;
        EXPECT_LE(std::abs(rgb.b - c.rgb.b), 2) << c.name;
    }
}

class PackedPictureTest : public ::testing::Test {
protected:
    void SetUp() override { surfacefactory::CreateSurfaceFactory(); }
    void TearDown() override { surfacefactory::ReleaseSurfaceFactory(); }
    common::CInterfacePtr<ISurface> Surface(int width, int height)
    {
        return common::CInterfacePtr<ISurface>(
            surfacefactory::GetSurfaceFactory()->CreateSurface(width, height, 32));
    }
};

// A 32 x 32 picture: luma white on the left half, black on the right; blue
// chroma in the top-left chroma sample of every 2 x 2 square's quadrant row 0,
// red elsewhere. The colour of pixel (x, y) takes the chroma of packed pixel
// (x / 2, y / 2).
TEST_F(PackedPictureTest, ColoursEachPixelFromItsChromaSample)
{
    CPicture picture;
    ASSERT_TRUE(picture.Allocate(32, 32));
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            picture.y[y * 32 + x] = x < 16 ? 126 : 16;
        }
    }
    for (uint32_t i = 0; i < 16 * 16; ++i) {
        const bool blue = i / 16 < 8;
        picture.cb[i] = blue ? 240 : 90;
        picture.cr[i] = blue ? 110 : 240;
    }
    const auto packed = Surface(32, 32);
    const auto colour = Surface(30, 30);
    ASSERT_TRUE(PackPicture(picture, packed.Get()));
    ASSERT_TRUE(ConvertPackedPicture(packed.Get(), colour.Get(), 30, 30));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const SRgb expected = YCbCrToRgb(x < 16 ? 126 : 16, y < 16 ? 240 : 90, y < 16 ? 110 : 240);
            const uint8_t* p = colour->GetPixelAddress(x, y);
            ASSERT_EQ(p[0], expected.r) << x << "," << y;
            ASSERT_EQ(p[1], expected.g) << x << "," << y;
            ASSERT_EQ(p[2], expected.b) << x << "," << y;
            ASSERT_EQ(p[3], 255) << x << "," << y;
        }
    }
    // Either surface smaller than the area: refused, nothing written.
    const auto small = Surface(29, 30);
    const uint8_t before = small->GetPixelAddress(0, 0)[3];
    EXPECT_FALSE(ConvertPackedPicture(packed.Get(), small.Get(), 30, 30));
    EXPECT_FALSE(ConvertPackedPicture(small.Get(), colour.Get(), 30, 30));
    EXPECT_FALSE(ConvertPackedPicture(nullptr, colour.Get(), 30, 30));
    EXPECT_EQ(small->GetPixelAddress(0, 0)[3], before);
}

}  // namespace
}  // namespace qmov
