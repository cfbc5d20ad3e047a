// A real OpenGL context for the GPU tests: a hidden window, the graph engine made on it and, when asked, a
// sprite engine over it (the process's own or one the test holds), torn down in one order: the sprite engine
// ended, the graph engine released, then the window and its context destroyed.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/engine_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "platform/gpu/offscreen_window.h"
#include "support/gpu_required.h"

namespace testsupport {

class GpuEngine {
public:
    GpuEngine() = default;
    GpuEngine(const GpuEngine&) = delete;
    GpuEngine& operator=(const GpuEngine&) = delete;
    ~GpuEngine() { Close(); }

    // Makes the window and the graph engine on it, with the given antialiasing option, development mode and
    // services (devices and shader sources); false without an OpenGL context (Close still cleans up).
    bool Open(int width, int height, int antialias = 0, bool development = false,
              graphengined3d11::EngineServices services = graphengined3d11::DefaultEngineServices())
    {
        Close();
        option_.value = antialias;
        window_ = std::make_unique<platform::gpu::OffscreenWindow>(width, height);
        engine_ = new graphengined3d11::CGraphEngine(common::CSize(width, height),
                                                     common::CSize(width, height), window_->Handle(), 0,
                                                     &option_, development, std::move(services));
        if (!engine_->Initialize()) {
            return false;
        }
        host_.engine = engine_;
        host_.width = width;
        host_.height = height;
        return true;
    }

    // Makes the process's sprite engine and starts it over this graph engine; Close ends and releases it.
    bool StartSharedSprites()
    {
        sharedSprites_ = true;
        return vosket::CreateSpriteEngine() && StartSprites(*vosket::GetSpriteEngine());
    }

    // Starts a sprite engine the test holds over this graph engine; Close ends it.
    bool StartSprites(vosket::CSpriteEngine& sprites)
    {
        sprites_ = &sprites;
        return sprites.Init(&host_, &timer_, [](uint32_t) {});
    }

    void Close()
    {
        if (sprites_ != nullptr) {
            sprites_->End();
            sprites_ = nullptr;
        }
        if (sharedSprites_) {
            vosket::ReleaseSpriteEngine();
            sharedSprites_ = false;
        }
        if (engine_ != nullptr) {
            engine_->Release();
            engine_ = nullptr;
        }
        window_.reset();
    }

    graphengined3d11::CGraphEngine* Engine() const { return engine_; }

private:
    std::unique_ptr<platform::gpu::OffscreenWindow> window_;
    enginetest::Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    spritetest::FakeTimer timer_;
    spritetest::FakeHost host_;
    vosket::CSpriteEngine* sprites_ = nullptr;
    bool sharedSprites_ = false;
};

// A render target's RGBA bytes, rows top to bottom; a failed read back is a test failure and leaves zeros.
inline std::vector<uint8_t> ReadTargetRgba(IRenderTexture& target, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
    if (!surface->Create(width, height, surfacefactory::SurfaceKind::ColourAndAlpha) ||
        !target.ReadBack(surface.Get())) {
        ADD_FAILURE() << "the target does not read back";
        return pixels;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<size_t>(y) * width * 4, surface->GetPixelAddress(0, y),
                    static_cast<size_t>(width) * 4);
    }
    return pixels;
}

}  // namespace testsupport
