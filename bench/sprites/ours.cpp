/*
 * Draws the benchmark's scene through the sprite engine and times it. RunSpriteEngine makes the
 * window, graph engine and atlas, then starts the sprite engine with small local classes as its
 * host, option and clock. One fixed set of sprites is moved and drawn for the warm-up frames and
 * then the timed ones, and the last frame is drawn again into a surface for its mean colour. If
 * setup or a frame fails, the default result goes back, whose negative time tells the caller that
 * this side did not run.
 */
#include "ours.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/surface_factory.h"
#include "platform/gpu/offscreen_window.h"
#include "scene.h"
#include "vm/main_system_interfaces.h"

namespace spritebench {

namespace {

// Knows option kind 0 alone and reports it as 0; for other kinds Get returns false and leaves the
// value untouched.
class CNoAntiAliasing final : public IDXOption {
public:
    bool Set(int kind, int) override { return kind == 0; }
    bool Get(int kind, int* value) override
    {
        if (kind != 0 || value == nullptr) {
            return false;
        }
        *value = 0;
        return true;
    }
};

// Counts from the object's construction on the steady clock, so changes of the system time do not
// disturb it. The 32-bit count of milliseconds wraps after about 49 days.
class CClock final : public ITimer {
public:
    uint32_t GetTime() override
    {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Keeps plain pointers and owns neither, so the graph engine and the option must outlive it.
class CHost final : public vosket::ISpriteEngineHost {
public:
    CHost(IGraphEngine* graph, IDXOption* option) : graph_(graph), option_(option) {}
    bool IsWindowActive() override { return true; }
    int GetViewWidth() override { return kViewWidth; }
    int GetViewHeight() override { return kViewHeight; }
    IGraphEngine* GetGraphEngine() override
    {
        // The returned pointer carries a reference of its own, apart from the one RunSpriteEngine
        // holds.
        graph_->AddRef();
        return graph_;
    }
    IDXOption* GetDXOption() override { return option_; }

private:
    IGraphEngine* graph_;
    IDXOption* option_;
};

// Returns an empty pointer when the factory or the surface cannot be made.
common::CInterfacePtr<ISurface> MakeAtlasSurface()
{
    if (!surfacefactory::CreateSurfaceFactory()) {
        return {};
    }
    common::CInterfacePtr<ISurface> surface(
        surfacefactory::GetSurfaceFactory()->CreateSurface(kAtlasSide, kAtlasSide, 32));
    if (surface.Get() == nullptr) {
        return {};
    }
    const std::vector<uint32_t> atlas = MakeAtlas();
    for (int y = 0; y < kAtlasSide; ++y) {
        uint8_t* row = surface->GetPixelAddress(0, y);
        for (int x = 0; x < kAtlasSide; ++x) {
            const uint32_t argb = atlas[static_cast<size_t>(y) * kAtlasSide + x];
            // The surface's bytes run red, green, blue, alpha: the word 0x80102030 is stored as 10
            // 20 30 80.
            row[x * 4 + 0] = static_cast<uint8_t>(argb >> 16);
            row[x * 4 + 1] = static_cast<uint8_t>(argb >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(argb);
            row[x * 4 + 3] = static_cast<uint8_t>(argb >> 24);
        }
    }
    return surface;
}

}  // namespace

SRunResult RunSpriteEngine()
{
    platform::gpu::OffscreenWindow window(kViewWidth, kViewHeight);
    CNoAntiAliasing option;
    const common::CSize view(kViewWidth, kViewHeight);
    common::CInterfacePtr<IGraphEngine> graph(
        new graphengined3d11::CGraphEngine(view, view, window.Handle(), 0, &option, false));
    common::CInterfacePtr<ISurface> atlas = MakeAtlasSurface();
    // The order matters: a zero window handle stops the test before Initialize is called.
    if (window.Handle() == 0 || !graph->Initialize() || atlas.Get() == nullptr) {
        std::fprintf(stderr, "the graph engine cannot be made\n");
        return {};
    }
    CHost host(graph.Get(), &option);
    CClock clock;
    vosket::CSpriteEngine engine;
    if (!engine.Init(&host, &clock) || engine.GraphEngine() == nullptr) {
        std::fprintf(stderr, "the sprite engine cannot be made\n");
        return {};
    }
    engine.Skipper().SetLimiter(false);

    // The sprites are made once and share one atlas surface, so the timed frames pay for moving
    // and drawing them, not for creating them.
    std::vector<std::shared_ptr<vosket::CSprite>> sprites(kSpriteCount);
    for (auto& sprite : sprites) {
        sprite = std::make_shared<vosket::CSprite>();
        sprite->SetSurface(atlas);
    }
    std::vector<SSpritePlace> places;
    std::chrono::steady_clock::time_point start;
    bool drawn = true;
    for (int frame = 0; frame < kWarmUpFrames + kTimedFrames && drawn; ++frame) {
        // With 20 warm-up frames the clock starts before frame 20, and frames 20 to 219 are the
        // 200 timed ones.
        if (frame == kWarmUpFrames) {
            start = std::chrono::steady_clock::now();
        }
        PlaceSprites(frame, places);
        // Only the engine's list is emptied here; the vector above still owns the sprites, which
        // are added again below in drawing order.
        engine.ClearSprites();
        for (int i = 0; i < kSpriteCount; ++i) {
            const SSpritePlace& place = places[static_cast<size_t>(i)];
            vosket::CSprite& sprite = *sprites[static_cast<size_t>(i)];
            sprite.PlaceAt(static_cast<float>(place.x), static_cast<float>(place.y), kSpriteSide, kSpriteSide,
                           view);
            const auto u = static_cast<float>(place.u);
            const auto v = static_cast<float>(place.v);
            // Corners in texels, in the order top left, top right, bottom left, bottom right: a
            // cell at 32, 64 gives (32, 64), (64, 64), (32, 96), (64, 96).
            const vosket::STexCoord cell[4] = {
                {u, v}, {u + kSpriteSide, v}, {u, v + kSpriteSide}, {u + kSpriteSide, v + kSpriteSide}};
            std::memcpy(sprite.texCoords, cell, sizeof(cell));
            engine.AddSprite(sprites[static_cast<size_t>(i)]);
        }
        // The first step that fails skips the rest and ends the loop.
        drawn = engine.Update() && graph->Prepare() && graph->BeginScene() && graph->DrawPlugins() &&
                graph->EndScene() && graph->Present();
        // Waits until the GPU has finished, so each frame's time includes its drawing and not just
        // the queuing of commands.
        glFinish();
    }
    SRunResult result;
    // The clock is read before the capture below, which therefore stays out of the figure.
    result.msPerFrame =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        kTimedFrames;
    // The last frame's list drawn once more into a surface.
    common::CInterfacePtr<ISurface> capture(
        surfacefactory::GetSurfaceFactory()->CreateSurface(kViewWidth, kViewHeight, 32));
    if (drawn && capture.Get() != nullptr && engine.CaptureScreen(capture.Get())) {
        std::vector<uint32_t> frame(static_cast<size_t>(kViewWidth) * kViewHeight);
        for (int y = 0; y < kViewHeight; ++y) {
            const uint8_t* row = capture->GetPixelAddress(0, y);
            for (int x = 0; x < kViewWidth; ++x) {
                const uint8_t* p = row + x * 4;
                // Reverses the byte order used for the atlas, back to the ARGB words MeanColour
                // takes.
                frame[static_cast<size_t>(y) * kViewWidth + x] = static_cast<uint32_t>(p[3]) << 24 |
                                                                 static_cast<uint32_t>(p[0]) << 16 |
                                                                 static_cast<uint32_t>(p[1]) << 8 | p[2];
            }
        }
        result.meanColour = MeanColour(frame);
    }
    // Runs after a failed frame too, while the host and the clock are still alive.
    engine.End();
    if (!drawn) {
        std::fprintf(stderr, "a frame failed to draw\n");
        return {};
    }
    return result;
}

}  // namespace spritebench
