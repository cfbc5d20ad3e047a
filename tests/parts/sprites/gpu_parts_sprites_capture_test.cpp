// A drawing surface capturing the screen on a real OpenGL context: the frame
// the process-wide sprite engine draws, taken as a colour-only picture of the
// parts screen's size, without the capturing sprite itself.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "platform/gpu/offscreen_window.h"
#include "sprite_fixture.h"
#include "support/gpu_required.h"

namespace spritetest {
namespace {

using partsengine::CSpriteSurface;

constexpr Colour kRed = {255, 0, 0, 255};

class GpuPartsSpritesCapture : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        window_ = std::make_unique<platform::gpu::OffscreenWindow>(kScreenWidth, kScreenHeight);
        engine_ = new graphengined3d11::CGraphEngine(
            common::CSize(kScreenWidth, kScreenHeight), common::CSize(kScreenWidth, kScreenHeight),
            window_->Handle(), 0, &option_, false, graphengined3d11::DefaultEngineServices());
        VEYRA_NEED_GPU(engine_->Initialize());
        host_.engine = engine_;
        host_.width = kScreenWidth;
        host_.height = kScreenHeight;
        ASSERT_TRUE(vosket::CreateSpriteEngine());
        ASSERT_TRUE(vosket::GetSpriteEngine()->Init(&host_, &timer_, [](uint32_t) {}));
    }

    void TearDown() override
    {
        if (vosket::CSpriteEngine* sprites = vosket::GetSpriteEngine()) {
            sprites->End();
        }
        vosket::ReleaseSpriteEngine();
        if (engine_ != nullptr) {
            engine_->Release();
        }
        CSpriteTest::TearDown();
    }

    static partsengine::SPartsDrawState Sharp(float x, float y)
    {
        partsengine::SPartsDrawState state = StateAt(x, y);
        state.textureFiltering = 0;
        return state;
    }

    std::unique_ptr<platform::gpu::OffscreenWindow> window_;
    enginetest::Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    FakeTimer timer_;
    FakeHost host_;
};

TEST_F(GpuPartsSpritesCapture, TheCaptureHoldsTheFrameButNotItself)
{
    CSpriteSurface red;
    red.SetSurface(Pixels(20, 20, std::vector<Colour>(400, kRed)));
    red.Draw(Sharp(10, 10));
    ASSERT_TRUE(red.Update());

    CSpriteSurface capture;
    ASSERT_TRUE(capture.CaptureScreen());
    EXPECT_TRUE(capture.IsShown());
    ISurface* shot = capture.GetSurface().Get();
    ASSERT_EQ(shot->GetWidth(), kScreenWidth);
    ASSERT_EQ(shot->GetHeight(), kScreenHeight);
    EXPECT_EQ(shot->GetAlphaAddress(0, 0), nullptr) << "colour only";
    const auto rgb = [](ISurface* surface, int x, int y) {
        const Colour c = At(surface, x, y);
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    EXPECT_EQ(rgb(shot, 10, 10), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(shot, 29, 29), (std::array<int, 3>{255, 0, 0}));
    const std::array<int, 3> background = rgb(shot, 150, 80);
    EXPECT_NE(background, (std::array<int, 3>{255, 0, 0}));

    // The next frame shows the capture at (100, 0) beside the red square; the
    // capture taken then must not hold the capture itself.
    vosket::GetSpriteEngine()->ClearSprites();
    red.Draw(Sharp(10, 10));
    ASSERT_TRUE(red.Update());
    capture.Draw(Sharp(100, 0));
    ASSERT_TRUE(capture.Update());
    ASSERT_TRUE(capture.CaptureScreen());
    shot = capture.GetSurface().Get();
    EXPECT_EQ(rgb(shot, 15, 15), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(shot, 115, 15), background);
}

}  // namespace
}  // namespace spritetest
