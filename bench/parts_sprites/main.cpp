// CG parts per frame: 5,000 parts of 32 x 32 cut by surface areas from one archived 256 x 256 picture,
// each placed anew every frame by its draw state and handed to the sprite engine as the parts update does,
// then the sprite engine's build and draw, finished on the GPU; against SDL2's own renderer ("opengl")
// drawing the same quads in the same order. Then a numeral part counting up every frame: milliseconds per
// relayout.
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/sprite_engine.h"
#include "graphics/surface_factory.h"
#include "images/cg_components.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/projection.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "platform/gpu/offscreen_window.h"
#include "qpapack/memory_archive.h"
#include "scene.h"
#include "vm/main_system_interfaces.h"

namespace partsbench {

namespace {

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

class CHost final : public vosket::ISpriteEngineHost {
public:
    CHost(IGraphEngine* graph, IDXOption* option) : graph_(graph), option_(option) {}
    bool IsWindowActive() override { return true; }
    int GetViewWidth() override { return kViewWidth; }
    int GetViewHeight() override { return kViewHeight; }
    IGraphEngine* GetGraphEngine() override
    {
        graph_->AddRef();
        return graph_;
    }
    IDXOption* GetDXOption() override { return option_; }

private:
    IGraphEngine* graph_;
    IDXOption* option_;
};

std::vector<uint8_t> QNT(ISurface& surface)
{
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder ? encoder->Encode(&surface) : nullptr);
    return bytes ? std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetSize())
                 : std::vector<uint8_t>();
}

// The picture "cells" and the digit glyphs "digit0" to "digit11" in an archive held in memory.
common::CInterfacePtr<qpapack::CMemoryArchive> MakeArchive()
{
    common::CInterfacePtr<qpapack::CMemoryArchive> archive(new qpapack::CMemoryArchive);
    common::CInterfacePtr<surfacefactory::CSurface> picture(new surfacefactory::CSurface);
    picture->Create(kPictureSide, kPictureSide, surfacefactory::SurfaceKind::ColourAndAlpha);
    const std::vector<uint32_t> argb = MakePicture();
    for (int y = 0; y < kPictureSide; ++y) {
        uint8_t* row = picture->GetPixelAddress(0, y);
        for (int x = 0; x < kPictureSide; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * kPictureSide + x];
            row[x * 4 + 0] = static_cast<uint8_t>(p >> 16);
            row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(p);
            row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
        }
    }
    archive->Add("cells", QNT(*picture.Get()));
    for (int g = 0; g < partsengine::kNumeralGlyphCount; ++g) {
        common::CInterfacePtr<surfacefactory::CSurface> glyph(new surfacefactory::CSurface);
        glyph->Create(g < 10 ? 20 : 10, 28, surfacefactory::SurfaceKind::ColourAndAlpha);
        archive->Add("digit" + std::to_string(g), QNT(*glyph.Get()));
    }
    return archive;
}

SRunResult RunParts()
{
    platform::gpu::OffscreenWindow window(kViewWidth, kViewHeight);
    CNoAntiAliasing option;
    const common::CSize view(kViewWidth, kViewHeight);
    common::CInterfacePtr<IGraphEngine> graph(
        new graphengined3d11::CGraphEngine(view, view, window.Handle(), 0, &option, false));
    if (window.Handle() == 0 || !graph->Initialize()) {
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

    std::vector<common::CInterfacePtr<partsengine::CCGSprite>> parts(kPartCount);
    std::vector<SPlace> places;
    PlaceParts(0, places);
    for (int i = 0; i < kPartCount; ++i) {
        parts[static_cast<size_t>(i)] =
            common::CInterfacePtr<partsengine::CCGSprite>(new partsengine::CCGSprite);
        if (!parts[static_cast<size_t>(i)]->SetCG("cells", 0)) {
            std::fprintf(stderr, "the picture cannot be loaded\n");
            return {};
        }
        parts[static_cast<size_t>(i)]->SetSurfaceArea(places[static_cast<size_t>(i)].u,
                                                      places[static_cast<size_t>(i)].v, kPartSide, kPartSide);
    }
    partsengine::EngineSpriteList shown;
    std::chrono::steady_clock::time_point start;
    bool drawn = true;
    for (int frame = 0; frame < kWarmUpFrames + kTimedFrames && drawn; ++frame) {
        if (frame == kWarmUpFrames) {
            start = std::chrono::steady_clock::now();
        }
        PlaceParts(frame, places);
        engine.ClearSprites();
        for (int i = 0; i < kPartCount; ++i) {
            const SPlace& place = places[static_cast<size_t>(i)];
            partsengine::SPartsDrawState state;
            partsengine::SPartsDrawParameters own;
            own.x = static_cast<float>(place.x);
            own.y = static_cast<float>(place.y);
            state.Combine(own);
            partsengine::CCGSprite& part = *parts[static_cast<size_t>(i)].Get();
            part.Draw(state);
            shown.clear();
            part.CollectSprites(shown);
            for (auto& sprite : shown) {
                engine.AddSprite(std::move(sprite));
            }
        }
        drawn = engine.Update() && graph->Prepare() && graph->BeginScene() && graph->DrawPlugins() &&
                graph->EndScene() && graph->Present();
        glFinish();
    }
    SRunResult result;
    result.msPerFrame =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        kTimedFrames;
    common::CInterfacePtr<ISurface> capture(
        surfacefactory::GetSurfaceFactory()->CreateSurface(kViewWidth, kViewHeight, 32));
    if (drawn && capture.Get() != nullptr && engine.CaptureScreen(capture.Get())) {
        std::vector<uint32_t> pixels(static_cast<size_t>(kViewWidth) * kViewHeight);
        for (int y = 0; y < kViewHeight; ++y) {
            const uint8_t* row = capture->GetPixelAddress(0, y);
            for (int x = 0; x < kViewWidth; ++x) {
                const uint8_t* p = row + x * 4;
                pixels[static_cast<size_t>(y) * kViewWidth + x] = static_cast<uint32_t>(p[3]) << 24 |
                                                                  static_cast<uint32_t>(p[0]) << 16 |
                                                                  static_cast<uint32_t>(p[1]) << 8 | p[2];
            }
        }
        result.meanColour = MeanColour(pixels);
    }
    engine.End();
    if (!drawn) {
        std::fprintf(stderr, "a frame failed to draw\n");
        return {};
    }
    return result;
}

// Milliseconds per relayout of a numeral of CG glyphs counting up, six digits with commas.
double NumeralRelayout()
{
    common::CInterfacePtr<partsengine::CNumeralSprite> numeral(new partsengine::CNumeralSprite);
    numeral->SetCG("digit%d");
    numeral->SetCommaDisplay(true);
    numeral->SetDigitCount(6);
    constexpr int kCounts = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int value = 0; value < kCounts; ++value) {
        numeral->SetValue(value * 37);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           kCounts;
}

}  // namespace

}  // namespace partsbench

int main()
{
    using namespace partsbench;
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    decodecg::CreateDecodeCG();
    auto archive = MakeArchive();
    cgmanager::CreateCGManager();
    if (!cgmanager::InitCGManager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false)) {
        std::fprintf(stderr, "the CG manager cannot be made\n");
        return 1;
    }
    partsengine::SetPartsScreenSize(kViewWidth, kViewHeight);
    partsengine::CreateDefaultProjection(kViewWidth, kViewHeight);
    std::printf("%d CG parts of %dx%d cut from a %dx%d picture, %dx%d view, %d warm-up and %d timed frames\n",
                kPartCount, kPartSide, kPartSide, kPictureSide, kPictureSide, kViewWidth, kViewHeight,
                kWarmUpFrames, kTimedFrames);
    const SRunResult ours = RunParts();
    if (ours.msPerFrame < 0) {
        return 1;
    }
    std::printf("parts sprites:         %8.3f ms per frame (mean colour %.2f)\n", ours.msPerFrame,
                ours.meanColour);
    const SRunResult sdl = RunSdlPeer();
    if (sdl.msPerFrame < 0) {
        return 1;
    }
    std::printf("SDL_Renderer (opengl): %8.3f ms per frame (mean colour %.2f)\n", sdl.msPerFrame,
                sdl.meanColour);
    const double ratio = ours.msPerFrame / sdl.msPerFrame;
    std::printf("parts sprites ours/SDL: %.3f\n", ratio);
    std::printf("figure parts_sprites.frame %.3fms %.3fms %.3f <=2.0\n", ours.msPerFrame, sdl.msPerFrame,
                ratio);
    std::printf("numeral relayout: %.4f ms\n", NumeralRelayout());
    cgmanager::ReleaseCGManager();
    // A side that draws something else would make the ratio meaningless.
    if (std::fabs(ours.meanColour - sdl.meanColour) > 0.02 * sdl.meanColour + 0.5) {
        std::printf("warning: the two sides' last frames differ\n");
        return 1;
    }
    return 0;
}
