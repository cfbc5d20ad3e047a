// The controls on a real OpenGL context: the fixture's parts engine as the main one, drawn by the
// process's sprite engine on a hidden window of the test's screen size and read back as one screen shot.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "controls_fixture.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_fixture.h"
#include "support/gpu_engine_fixture.h"

namespace partsengine {

class GpuControlsTest : public ControlsTest {
protected:
    using Rgb = std::array<int, 3>;

    // Call from SetUp; skips without an OpenGL context (the test body then checks IsSkipped()).
    void OpenScreen(int width, int height)
    {
        width_ = width;
        height_ = height;
        SetPartsScreenSize(width, height);
        CreateDefaultProjection(width, height);
        SetGUIEngine(std::move(engine));
        VEYRA_NEED_GPU(gpu_.Open(width, height));
        ASSERT_TRUE(gpu_.StartSharedSprites());
    }
    void TearDown() override
    {
        SetGUIEngine(nullptr);
        gpu_.Close();
        ControlsTest::TearDown();
    }

    // One frame of the parts engine, queueing its sprites afresh.
    void Frame()
    {
        vosket::GetSpriteEngine()->ClearSprites();
        GetGUIEngine()->Update(16, 16, false, 1.0f, 1.0f);
    }
    // Draws the queued sprites and reads the screen back.
    void Capture()
    {
        ASSERT_TRUE(vosket::GetSpriteEngine()->Update());
        shot_ = spritetest::MakeSurface(width_, height_, 0x55);
        ASSERT_TRUE(vosket::GetSpriteEngine()->CaptureScreen(shot_.Get()));
    }
    Rgb Shot(int x, int y) const
    {
        const uint8_t* p = shot_->GetPixelAddress(x, y);
        return {p[0], p[1], p[2]};
    }
    static Rgb Pixel(CConstructionSprite* sprite, int x, int y)
    {
        SurfaceHolder surface = sprite->GetSurface().GetSurface();
        const uint8_t* p = surface->GetPixelAddress(x, y);
        return {p[0], p[1], p[2]};
    }

    testsupport::GpuEngine gpu_;
    common::CInterfacePtr<ISurface> shot_;

private:
    int width_ = 0;
    int height_ = 0;
};

}  // namespace partsengine
