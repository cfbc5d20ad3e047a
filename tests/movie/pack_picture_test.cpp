// Packing a decoded picture into 32-bit pixels.
#include "movie/pack_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/software_surface.h"

namespace qmov {
namespace {

// The four bytes of a packed pixel in memory order.
struct SPixel {
    uint8_t y, cb, cr, alpha;
};

// The pitch is in bytes and a pixel takes four of them. Nothing is checked against the buffer, so
// the caller must keep x and y inside it.
SPixel At(const std::vector<uint8_t>& bytes, size_t pitch, uint32_t x, uint32_t y)
{
    const uint8_t* p = bytes.data() + y * pitch + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

TEST(PackPictureTest, SixteenBySixteenLayout)
{
    CPicture picture;
    ASSERT_TRUE(picture.Allocate(16, 16));
    // The values run from 20 to 219, inside the luma limits, so clamping cannot change them and a
    // misplaced sample shows. The chroma values below, 30 to 93 and 100 to 163, keep inside their
    // limits too.
    for (uint32_t i = 0; i < 256; ++i) {
        picture.y[i] = static_cast<int16_t>(20 + i % 200);
    }
    for (uint32_t i = 0; i < 64; ++i) {
        picture.cb[i] = static_cast<int16_t>(30 + i);
        picture.cr[i] = static_cast<int16_t>(100 + i);
    }
    // Filled with a value other than 0, so the zeros expected outside the chroma area must really
    // have been written.
    std::vector<uint8_t> out(16 * 16 * 4, 0xEE);
    ASSERT_TRUE(PackPicture(picture, out.data(), 64, 16, 16));
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const SPixel p = At(out, 64, x, y);
            ASSERT_EQ(p.alpha, 255);
            ASSERT_EQ(p.y, 20 + (y * 16 + x) % 200);
            // The chroma quadrant, its two repeated columns and rows, zeros elsewhere.
            const uint32_t cx = std::min<uint32_t>(x, 7);
            const uint32_t cy = std::min<uint32_t>(y, 7);
            // Eight chroma samples and two repeats make ten columns and rows. Pixel (9, 9) repeats
            // sample (7, 7), so its cb is 30 + 7 * 8 + 7 = 93.
            const bool inside = x < 10 && y < 10;
            ASSERT_EQ(p.cb, inside ? 30 + cy * 8 + cx : 0) << x << "," << y;
            ASSERT_EQ(p.cr, inside ? 100 + cy * 8 + cx : 0) << x << "," << y;
        }
    }
}

// The planes hold 16-bit samples, so -30 and 300 last until packing. They must be clamped before
// they are narrowed to a byte, or 300 would turn into 44. Luma is held to 16..235 and chroma to
// 16..240.
TEST(PackPictureTest, SamplesAreClampedToTheirRanges)
{
    CPicture picture;
    ASSERT_TRUE(picture.Allocate(16, 16));
    picture.y[0] = -30;
    picture.y[1] = 300;
    picture.y[2] = 100;
    picture.cb[0] = 250;
    picture.cr[0] = -5;
    picture.cb[1] = 7;
    picture.cr[1] = 241;
    std::vector<uint8_t> out(16 * 16 * 4);
    ASSERT_TRUE(PackPicture(picture, out.data(), 64, 16, 16));
    EXPECT_EQ(At(out, 64, 0, 0).y, 16);
    EXPECT_EQ(At(out, 64, 1, 0).y, 235);
    EXPECT_EQ(At(out, 64, 2, 0).y, 100);
    EXPECT_EQ(At(out, 64, 0, 0).cb, 240);
    EXPECT_EQ(At(out, 64, 0, 0).cr, 16);
    EXPECT_EQ(At(out, 64, 1, 0).cb, 16);
    EXPECT_EQ(At(out, 64, 1, 0).cr, 240);
}

TEST(PackPictureTest, TargetPitchAndSizeBoundTheWrites)
{
    // A 20 x 20 movie is held as 32 x 32; the target is the movie's own size
    // with a padded pitch. Nothing outside 20 x 20 pixels may change.
    CPicture picture;
    ASSERT_TRUE(picture.Allocate(20, 20));
    std::fill(picture.y.begin(), picture.y.end(), 50);
    // 80 bytes of pixels and 12 of padding make a row of 92. The buffer has 7 more bytes after the
    // last row, to show a write past the end.
    const size_t pitch = 20 * 4 + 12;
    std::vector<uint8_t> out(pitch * 20 + 7, 0xEE);
    ASSERT_TRUE(PackPicture(picture, out.data(), pitch, 20, 20));
    for (uint32_t y = 0; y < 20; ++y) {
        EXPECT_EQ(At(out, pitch, 19, y).y, 50);
        for (size_t b = 80; b < pitch && y * pitch + b < out.size(); ++b) {
            ASSERT_EQ(out[y * pitch + b], 0xEE) << "row " << y << " byte " << b;
        }
    }
    EXPECT_EQ(out.back(), 0xEE);

    // Smaller than the picture: clipped.
    std::vector<uint8_t> small(10 * 4 * 5, 0);
    // The buffer is exactly 5 rows of 40 bytes, so the pixel checked next, (9, 4), takes its last
    // four bytes.
    ASSERT_TRUE(PackPicture(picture, small.data(), 40, 10, 5));
    EXPECT_EQ(At(small, 40, 9, 4).alpha, 255);
}

TEST(PackPictureTest, SurfacesAreWrittenWithTheirOwnPitchAndSize)
{
    // A 40 x 20 movie is held as 48 x 32; the surface is 40 x 20 with rows
    // padded to 16 bytes (160 bytes a row).
    CPicture picture;
    ASSERT_TRUE(picture.Allocate(40, 20));
    std::fill(picture.y.begin(), picture.y.end(), 77);
    // The surface is reference counted: it is made with new and given up through Release at the
    // end, not deleted.
    auto* surface = new surfacefactory::CSurface;
    ASSERT_TRUE(surface->Create(40, 20, surfacefactory::SurfaceKind::ColourAndAlpha));
    ASSERT_TRUE(PackPicture(picture, surface));
    // The bottom right pixel, reached only if the rows were stepped by the surface's own pitch.
    EXPECT_EQ(surface->GetPixelAddress(39, 19)[0], 77);
    EXPECT_EQ(surface->GetPixelAddress(39, 19)[3], 255);
    EXPECT_EQ(surface->GetPixelAddress(0, 1) - surface->GetPixelAddress(0, 0), surface->GetPitch());
    // A missing surface is reported as a failure, without a write.
    EXPECT_FALSE(PackPicture(picture, nullptr));
    surface->Release();
}

TEST(PackPictureTest, PicturesBelowSixteenWriteNothing)
{
    CPicture empty;
    // An empty picture can be allocated, and packing it counts as success, unlike a null surface.
    // The 4 x 4 target keeps its fill, alpha bytes included.
    ASSERT_TRUE(empty.Allocate(0, 0));
    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_TRUE(PackPicture(empty, out.data(), 16, 4, 4));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
}

}  // namespace
}  // namespace qmov
