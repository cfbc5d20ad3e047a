// A real OpenGL context with the graph engine and a sprite engine over it, a
// screen of the given size, and the captured frame, for the movie, 3-D layer
// and alpha-clip GPU tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_fixture.h"
#include "parts/core/draw_state.h"
#include "parts/core/parts_sprite.h"
#include "platform/gpu/offscreen_window.h"
#include "support/gpu_required.h"

namespace spritetest {

using Rgb = std::array<int, 3>;

class CGpuScene {
public:
    // False, leaving nothing made, without an OpenGL context.
    bool Open(int width, int height)
    {
        width_ = width;
        height_ = height;
        window_ = std::make_unique<platform::gpu::OffscreenWindow>(width, height);
        engine_ = new graphengined3d11::CGraphEngine(
            common::CSize(width, height), common::CSize(width, height), window_->Handle(), 0, &option_, false,
            graphengined3d11::DefaultEngineServices());
        if (!engine_->Initialize()) {
            return false;
        }
        host_.engine = engine_;
        host_.width = width;
        host_.height = height;
        return sprites_.Init(&host_, &timer_, [](uint32_t) {});
    }
    void Close()
    {
        sprites_.End();
        if (engine_ != nullptr) {
            engine_->Release();
            engine_ = nullptr;
        }
        window_.reset();
    }

    IGraphEngine* Engine() const { return engine_; }

    void Show(const partsengine::CStateSprite& sprite)
    {
        partsengine::EngineSpriteList list;
        sprite.CollectSprites(list);
        for (auto& engineSprite : list) {
            if (engineSprite && engineSprite->use != 0) {
                sprites_.AddSprite(engineSprite);
            }
        }
    }
    bool Capture()
    {
        shot_ = MakeSurface(width_, height_, 0x55);
        return sprites_.CaptureScreen(shot_.Get());
    }
    Rgb Pixel(int x, int y) const
    {
        const uint8_t* p = shot_->GetPixelAddress(x, y);
        return {p[0], p[1], p[2]};
    }
    ISurface* Shot() const { return shot_.Get(); }

    // At (x, y) with point sampling, so texel centres are exact.
    static partsengine::SPartsDrawState Sharp(float x, float y)
    {
        partsengine::SPartsDrawState state;
        partsengine::SPartsDrawParameters p;
        p.x = x;
        p.y = y;
        p.textureFiltering = 0;
        state.Combine(p);
        return state;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<platform::gpu::OffscreenWindow> window_;
    enginetest::Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    FakeTimer timer_;
    FakeHost host_;
    vosket::CSpriteEngine sprites_;
    common::CInterfacePtr<ISurface> shot_;
};

}  // namespace spritetest
