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
#include "support/gpu_engine_fixture.h"

namespace spritetest {

using Rgb = std::array<int, 3>;

class CGpuScene {
public:
    // False, leaving nothing made, without an OpenGL context.
    bool Open(int width, int height)
    {
        width_ = width;
        height_ = height;
        return gpu_.Open(width, height) && gpu_.StartSprites(sprites_);
    }
    void Close() { gpu_.Close(); }

    IGraphEngine* Engine() const { return gpu_.Engine(); }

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
    vosket::CSpriteEngine sprites_;
    testsupport::GpuEngine gpu_;
    common::CInterfacePtr<ISurface> shot_;
};

}  // namespace spritetest
