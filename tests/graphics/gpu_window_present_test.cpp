// What the window shows after a present is, byte for byte, the frame a capture reads: with a back buffer
// drawn straight into the window and with a multisampled one resolved and blitted there, through a clip area,
// an alpha clipper and sprites on half pixels, over a view that is not square (so rows turned over the wrong
// way cannot match).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "sprite_engine_fixture.h"
#include "support/gpu_engine_fixture.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 96;

// Every pixel different from its neighbours, alpha falling off across the surface.
common::CInterfacePtr<ISurface> Pattern(int width, int height, int seed)
{
    auto surface = spritetest::MakeSurface(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(x * 7 + y * 3 + seed);
            p[1] = static_cast<uint8_t>(x * 5 + y * 11 + seed * 3);
            p[2] = static_cast<uint8_t>((x ^ y) * 9 + seed);
            p[3] = static_cast<uint8_t>(255 - (x + y) * 2);
        }
    }
    return surface;
}

class GpuWindowPresentTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        VEYRA_NEED_GPU(gpu_.Open(kWidth, kHeight, GetParam()));
        engine_ = gpu_.Engine();
        ASSERT_TRUE(gpu_.StartSprites(sprites_));
    }
    void TearDown() override { gpu_.Close(); }

    std::shared_ptr<vosket::CSprite> At(const common::CInterfacePtr<ISurface>& surface, float x, float y)
    {
        auto sprite = std::make_shared<vosket::CSprite>();
        sprite->SetSurface(surface);
        sprite->PlaceAt(x, y, static_cast<float>(sprite->GetWidth()), static_cast<float>(sprite->GetHeight()),
                        common::CSize(kWidth, kHeight));
        return sprite;
    }

    // The window's pixels, rows top down, as glReadPixels gives them: red, green, blue, alpha.
    std::vector<uint8_t> ReadWindow()
    {
        std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight * 4, 0x55);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<uint8_t> upright(rows.size());
        const size_t row = static_cast<size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(upright.data() + static_cast<size_t>(y) * row,
                        rows.data() + static_cast<size_t>(kHeight - 1 - y) * row, row);
        }
        return upright;
    }

    std::vector<uint8_t> Capture()
    {
        auto shot = spritetest::MakeSurface(kWidth, kHeight, 0x55);
        EXPECT_TRUE(sprites_.CaptureScreen(shot.Get()));
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* p = shot->GetPixelAddress(0, y);
            pixels.insert(pixels.end(), p, p + kWidth * 4);
        }
        return pixels;
    }

    vosket::CSpriteEngine sprites_;
    testsupport::GpuEngine gpu_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
};

TEST_P(GpuWindowPresentTest, TheWindowShowsTheCapturedFrame)
{
    sprites_.AddSprite(At(Pattern(kWidth, kHeight, 1), 0, 0));
    // Linear filtering on half pixels: every edge falls on pixel centres.
    auto half = At(Pattern(40, 30, 2), 10.5f, 20.5f);
    half->alpha = 200;
    sprites_.AddSprite(half);
    auto clipped = At(Pattern(50, 50, 3), 55, 5);
    clipped->filter = 0;
    clipped->clip = 1;
    clipped->clipRect = common::CRect(60, 12, 25, 31);
    sprites_.AddSprite(clipped);
    auto clipper = At(Pattern(32, 24, 4), 110, 50);
    auto masked = At(Pattern(48, 40, 5), 104, 44);
    masked->blendType = 1;
    masked->SetAlphaClipper(clipper);
    sprites_.AddSprite(masked);

    ASSERT_TRUE(sprites_.Update());
    ASSERT_TRUE(engine_->Prepare() && engine_->BeginScene() && engine_->DrawPlugins() &&
                engine_->EndScene() && engine_->Present());
    const std::vector<uint8_t> shown = ReadWindow();
    const std::vector<uint8_t> captured = Capture();
    ASSERT_EQ(shown.size(), captured.size());
    int differing = 0;
    for (size_t i = 0; i < shown.size(); i += 4) {
        if (std::memcmp(&shown[i], &captured[i], 4) != 0 && ++differing <= 5) {
            const size_t pixel = i / 4;
            ADD_FAILURE() << "pixel " << pixel % kWidth << ", " << pixel / kWidth << ": window "
                          << int{shown[i]} << " " << int{shown[i + 1]} << " " << int{shown[i + 2]} << " "
                          << int{shown[i + 3]} << ", capture " << int{captured[i]} << " "
                          << int{captured[i + 1]} << " " << int{captured[i + 2]} << " "
                          << int{captured[i + 3]};
        }
    }
    EXPECT_EQ(differing, 0);
    // The frame is not empty: the clip area cut the clipped sprite off left of x = 60.
    EXPECT_NE(std::memcmp(&captured[(12 * kWidth + 59) * 4], &captured[(12 * kWidth + 60) * 4], 3), 0);
}

// Anti-aliasing level 0 (one sample: the window is the back buffer) and 2 (four samples, resolved and
// blitted).
INSTANTIATE_TEST_SUITE_P(Samples, GpuWindowPresentTest, ::testing::Values(0, 2));

}  // namespace
