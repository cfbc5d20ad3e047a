// The sprite engine's list on a real OpenGL context: batched, separate and perspective sprites land on the
// pixels their corners name.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "sprite_engine_fixture.h"
#include "support/gpu_engine_fixture.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr int kWindowSide = 128;

common::CInterfacePtr<ISurface> Opaque(int side, Rgb colour)
{
    auto surface = spritetest::MakeSurface(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 255;
        }
    }
    return surface;
}

// Each test queues sprites in sprites_, calls Capture to draw the list into shot_, and then reads
// single pixels with Pixel. Capture has to come before Pixel, because shot_ is empty until then.
class GpuSpriteEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEYRA_NEED_GPU(gpu_.Open(kWindowSide, kWindowSide));
        ASSERT_TRUE(gpu_.StartSprites(sprites_));
    }
    void TearDown() override { gpu_.Close(); }

    // Sprites are placed at the size of their surface, so one texel covers one pixel and edges can
    // be checked exactly. SetSurface must come first, since the width and height passed to PlaceAt
    // are read from it.
    std::shared_ptr<vosket::CSprite> At(const common::CInterfacePtr<ISurface>& surface, float x, float y)
    {
        auto sprite = std::make_shared<vosket::CSprite>();
        sprite->SetSurface(surface);
        sprite->filter = 0;
        sprite->PlaceAt(x, y, static_cast<float>(sprite->GetWidth()), static_cast<float>(sprite->GetHeight()),
                        common::CSize(kWindowSide, kWindowSide));
        return sprite;
    }

    Rgb Pixel(int x, int y)
    {
        const uint8_t* p = shot_->GetPixelAddress(x, y);
        return {p[0], p[1], p[2]};
    }

    void Capture()
    {
        // The 0x55 fill keeps a pixel that was never written from passing as black background.
        shot_ = spritetest::MakeSurface(kWindowSide, kWindowSide, 0x55);
        ASSERT_TRUE(sprites_.CaptureScreen(shot_.Get()));
    }

    // Members are destroyed in reverse order, so sprites_ outlives gpu_, which was given it in
    // SetUp.
    vosket::CSpriteEngine sprites_;
    testsupport::GpuEngine gpu_;
    common::CInterfacePtr<ISurface> shot_;
};

TEST_F(GpuSpriteEngineTest, BatchedAndSeparateSpritesLandOnTheirPixels)
{
    const auto red = Opaque(16, {255, 0, 0});
    auto green = At(Opaque(16, {0, 255, 0}), 18, 10);
    // Blend type 1 adds to what is already drawn. Red covers x 10 to 25 and green 18 to 33, so the
    // shared columns 18 to 25 become yellow, which also needs the green sprite to be drawn after
    // the first red one.
    green->blendType = 1;
    sprites_.AddSprite(At(red, 10, 10));
    sprites_.AddSprite(At(red, 100, 10));
    sprites_.AddSprite(green);
    sprites_.AddSprite(At(red, 60, 80));
    Capture();
    struct Probe {
        int x, y;
        Rgb colour;
    };
    // The probes take corner pixels of the covered areas and neighbours just outside. A 16 pixel
    // sprite at 60, 80 ends at 75, 95, so 76, 96 must be black.
    const Probe probes[] = {
        {10, 10, {255, 0, 0}},   {17, 25, {255, 0, 0}},   {100, 10, {255, 0, 0}}, {115, 25, {255, 0, 0}},
        {18, 10, {255, 255, 0}}, {25, 25, {255, 255, 0}}, {26, 10, {0, 255, 0}},  {33, 25, {0, 255, 0}},
        {60, 80, {255, 0, 0}},   {75, 95, {255, 0, 0}},   {9, 10, {0, 0, 0}},     {34, 10, {0, 0, 0}},
        {60, 79, {0, 0, 0}},     {76, 96, {0, 0, 0}},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
}

TEST_F(GpuSpriteEngineTest, TheListOffsetMovesEverySprite)
{
    sprites_.SetViewOffset(8, 4);
    sprites_.AddSprite(At(Opaque(16, {0, 0, 255}), 10, 10));
    Capture();
    // With the offset of 8, 4 a sprite placed at 10, 10 covers 18 to 33 across and 14 to 29 down.
    // Columns 17 and 34 lie just outside.
    EXPECT_EQ(Pixel(18, 14), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(33, 29), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(17, 14), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(34, 29), (Rgb{0, 0, 0}));
}

TEST_F(GpuSpriteEngineTest, APerspectiveQuadCoversWhatItsDividedCornersName)
{
    auto sprite = At(Opaque(16, {255, 255, 255}), 32, 32);
    // The same square with every corner scaled by w = 2: the divide brings it back.
    vosket::SCorner corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i] = sprite->corners[i];
        corners[i].x *= 2.0f;
        corners[i].y *= 2.0f;
        corners[i].w = 2.0f;
    }
    const vosket::SCorner noClipper[4] = {};
    // Texture coordinates are given in texels, from 0 to 16, in the order top left, top right,
    // bottom left, bottom right, matching the corners.
    const vosket::STexCoord uv[4] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
    sprite->SetGeometry(corners, noClipper, uv, common::CSize(kWindowSide, kWindowSide));
    sprites_.AddSprite(sprite);
    Capture();
    // The divided square has to cover exactly 32 to 47. If the division by w were left out, the
    // doubled corners would move and resize it, and these probes would fail.
    EXPECT_EQ(Pixel(32, 32), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(47, 47), (Rgb{255, 255, 255}));
    EXPECT_EQ(Pixel(31, 32), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(48, 47), (Rgb{0, 0, 0}));
}

}  // namespace
