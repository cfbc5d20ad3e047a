// CG parts per frame: 5,000 parts of the parts engine, each a CG part of 32 x 32 cut by its surface area from
// one archived 256 x 256 picture, moved every frame by the program's positions; the engine's frame runs as
// "PartsEngine" function 12 runs it, then the sprite engine's build and draw, finished on the GPU; against
// SDL2's own renderer ("opengl") drawing the same quads in the same order, the sides taking turns for three
// rounds and each keeping its fastest. Then a numeral part counting up every frame: milliseconds per
// relayout.
#include <epoxy/gl.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/surface_factory.h"
#include "images/cg_components.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/numeral_sprite.h"
#include "platform/gpu/offscreen_window.h"
#include "qpapack/memory_archive.h"
#include "scene.h"
#include "vm/main_system_interfaces.h"

namespace partsbench {

namespace {

// "PartsEngine" function 12: the engine's frame.
constexpr int kFrameFunction = 12;
constexpr int kRounds = 3;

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

// Function 12 of "PartsEngine" as the program calls it: the elapsed times, the message window shown, both
// of its factors 1.
bool RunEngineFrame(int elapsed)
{
    std::vector<ryn3vm::ScriptArgument> frame(5);
    for (int i = 0; i < 2; ++i) {
        frame[static_cast<size_t>(i)].descriptor = ryn3vm::CObjType(ryn3vm::typecode::kInt);
        frame[static_cast<size_t>(i)].value = static_cast<uint32_t>(elapsed);
    }
    frame[2].descriptor = ryn3vm::CObjType(ryn3vm::typecode::kBool);
    frame[2].value = 1;
    const float one = 1.0f;
    for (int i = 3; i < 5; ++i) {
        frame[static_cast<size_t>(i)].descriptor = ryn3vm::CObjType(ryn3vm::typecode::kFloat);
        std::memcpy(&frame[static_cast<size_t>(i)].value, &one, sizeof one);
    }
    ryn3vm::ScriptValue result;
    return partsengine::PartsEngineDispatch(&result, kFrameFunction, &frame) == &result;
}

using Clock = std::chrono::steady_clock;

// The processor time of the calling thread: on a busy machine the wall time of a phase counts the time other
// programs had the processor, this does not.
Clock::duration ThreadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Where a frame's time goes: the engine's frame, the sprite engine's build, the scene's draw calls and
// present, and the wait for the GPU.
struct SPhases {
    Clock::duration engine{};
    Clock::duration build{};
    Clock::duration draw{};
    Clock::duration finish{};
    // Processor time of the engine's frame and of the build.
    Clock::duration engineCpu{};
    Clock::duration buildCpu{};
};

bool DrawFrame(vosket::CSpriteEngine& sprites, IGraphEngine& graph, SPhases* phases = nullptr)
{
    const auto start = Clock::now();
    const auto startCpu = ThreadTime();
    bool drawn = sprites.Update();
    const auto built = Clock::now();
    const auto builtCpu = ThreadTime();
    drawn = drawn && graph.Prepare() && graph.BeginScene() && graph.DrawPlugins() && graph.EndScene() &&
            graph.Present();
    const auto submitted = Clock::now();
    glFinish();
    if (phases != nullptr) {
        phases->build += built - start;
        phases->buildCpu += builtCpu - startCpu;
        phases->draw += submitted - built;
        phases->finish += Clock::now() - submitted;
    }
    return drawn;
}

// The engine's CG part showing the cell of the picture at (u, v); z keeps the parts in the order made, which
// is the order the peer draws them in.
bool MakeCellPart(int32_t number, const SPlace& place)
{
    std::shared_ptr<partsengine::CGUIComponent> part =
        partsengine::GetGUIEngine()->MainScene().GetComponent(number);
    partsengine::CGUIPartsView* view = part ? part->GetPartsView() : nullptr;
    if (view == nullptr) {
        return false;
    }
    part->Model().z = number;
    auto cg = view->GetSlotSprite<partsengine::CCGSprite>(partsengine::kSpriteKindCG, 1);
    if (!cg || !cg->SetCG("cells", 0)) {
        return false;
    }
    cg->SetSurfaceArea(place.u, place.v, kPartSide, kPartSide);
    return true;
}

// The CG parts' frames, then a numeral part counting up every frame; both through the engine's frame and the
// process-wide sprite engine, as the engine runs them.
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
    vosket::CreateSpriteEngine();
    vosket::CSpriteEngine& sprites = *vosket::GetSpriteEngine();
    if (!sprites.Init(&host, &clock) || sprites.GraphEngine() == nullptr) {
        std::fprintf(stderr, "the sprite engine cannot be made\n");
        vosket::ReleaseSpriteEngine();
        return {};
    }
    sprites.Skipper().SetLimiter(false);
    partsengine::InstallLLPartsFactory();
    partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());

    std::vector<SPlace> places;
    PlaceParts(0, places);
    bool drawn = true;
    for (int i = 0; i < kPartCount && drawn; ++i) {
        drawn = MakeCellPart(i + 1, places[static_cast<size_t>(i)]);
    }
    if (!drawn) {
        std::fprintf(stderr, "the parts cannot be made\n");
    }
    std::chrono::steady_clock::time_point start;
    SPhases phases;
    for (int frame = 0; frame < kWarmUpFrames + kTimedFrames && drawn; ++frame) {
        if (frame == kWarmUpFrames) {
            start = std::chrono::steady_clock::now();
            phases = SPhases();
        }
        PlaceParts(frame, places);
        for (int i = 0; i < kPartCount; ++i) {
            const SPlace& place = places[static_cast<size_t>(i)];
            partsengine::GetComponent(i + 1)->SetPos(static_cast<float>(place.x),
                                                     static_cast<float>(place.y));
        }
        const auto engineStart = Clock::now();
        const auto engineStartCpu = ThreadTime();
        drawn = RunEngineFrame(16);
        phases.engine += Clock::now() - engineStart;
        phases.engineCpu += ThreadTime() - engineStartCpu;
        drawn = drawn && DrawFrame(sprites, *graph.Get(), &phases);
    }
    SRunResult result;
    result.msPerFrame =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        kTimedFrames;
    auto perFrame = [](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / kTimedFrames;
    };
    result.msEngine = perFrame(phases.engine);
    result.msBuild = perFrame(phases.build);
    result.msDraw = perFrame(phases.draw);
    result.msFinish = perFrame(phases.finish);
    result.msEngineCpu = perFrame(phases.engineCpu);
    result.msBuildCpu = perFrame(phases.buildCpu);
    common::CInterfacePtr<ISurface> capture(
        surfacefactory::GetSurfaceFactory()->CreateSurface(kViewWidth, kViewHeight, 32));
    if (drawn && capture.Get() != nullptr && sprites.CaptureScreen(capture.Get())) {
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

    // A score of six digits with commas counting up, alone on the screen: only the relayout is timed.
    for (int i = 0; i < kPartCount; ++i) {
        partsengine::GetComponent(i + 1)->Model().shown = false;
    }
    std::shared_ptr<partsengine::CGUIComponent> score =
        partsengine::GetGUIEngine()->MainScene().GetComponent(kPartCount + 1);
    auto numeral = score && score->GetPartsView() != nullptr
                       ? score->GetPartsView()->GetSlotSprite<partsengine::CNumeralSprite>(
                             partsengine::kSpriteKindNumeral, 1)
                       : partsengine::CSlotSprite<partsengine::CNumeralSprite>();
    if (drawn && numeral) {
        score->SetPos(100, 100);
        numeral->SetCG("digit%d");
        numeral->SetCommaDisplay(true);
        numeral->SetDigitCount(6);
        std::chrono::steady_clock::duration relayout{};
        for (int frame = 0; frame < kTimedFrames && drawn; ++frame) {
            const auto before = std::chrono::steady_clock::now();
            numeral->SetValue(frame * 37);
            relayout += std::chrono::steady_clock::now() - before;
            drawn = RunEngineFrame(16) && DrawFrame(sprites, *graph.Get());
        }
        result.msPerRelayout = std::chrono::duration<double, std::milli>(relayout).count() / kTimedFrames;
    }
    partsengine::SetGUIEngine(nullptr);
    partsengine::SetLLPartsFactory(nullptr);
    sprites.End();
    vosket::ReleaseSpriteEngine();
    if (!drawn || !numeral) {
        std::fprintf(stderr, "a frame failed to draw\n");
        return {};
    }
    return result;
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
    std::printf(
        "%d CG parts of %dx%d cut from a %dx%d picture, %dx%d view, %d warm-up and %d timed frames, best of "
        "%d\n",
        kPartCount, kPartSide, kPartSide, kPictureSide, kPictureSide, kViewWidth, kViewHeight, kWarmUpFrames,
        kTimedFrames, kRounds);
    // The sides take turns, kRounds each, and each keeps its fastest round: a busy machine slows a round of
    // either side, never speeds one up.
    SRunResult ours;
    SRunResult sdl;
    for (int round = 0; round < kRounds; ++round) {
        const SRunResult oursRound = RunParts();
        if (oursRound.msPerFrame < 0) {
            return 1;
        }
        const SRunResult sdlRound = RunSdlPeer();
        if (sdlRound.msPerFrame < 0) {
            return 1;
        }
        std::printf("round %d: ours %.3f ms, SDL %.3f ms per frame\n", round + 1, oursRound.msPerFrame,
                    sdlRound.msPerFrame);
        if (ours.msPerFrame < 0 || oursRound.msPerFrame < ours.msPerFrame) {
            ours = oursRound;
        }
        if (sdl.msPerFrame < 0 || sdlRound.msPerFrame < sdl.msPerFrame) {
            sdl = sdlRound;
        }
    }
    std::printf("parts sprites:         %8.3f ms per frame (mean colour %.2f)\n", ours.msPerFrame,
                ours.meanColour);
    std::printf("  engine frame %.3f, sprite build %.3f, draw calls and present %.3f, GPU wait %.3f ms\n",
                ours.msEngine, ours.msBuild, ours.msDraw, ours.msFinish);
    std::printf("  processor time: engine frame %.3f, sprite build %.3f ms\n", ours.msEngineCpu,
                ours.msBuildCpu);
    std::printf("SDL_Renderer (opengl): %8.3f ms per frame (mean colour %.2f)\n", sdl.msPerFrame,
                sdl.meanColour);
    std::printf("  draw calls and present %.3f, GPU wait %.3f ms\n", sdl.msDraw, sdl.msFinish);
    const double ratio = ours.msPerFrame / sdl.msPerFrame;
    std::printf("parts sprites ours/SDL: %.3f\n", ratio);
    std::printf("figure parts_sprites.frame %.3fms %.3fms %.3f <=1.3\n", ours.msPerFrame, sdl.msPerFrame,
                ratio);
    std::printf("numeral relayout: %.4f ms\n", ours.msPerRelayout);
    cgmanager::ReleaseCGManager();
    // A side that draws something else would make the ratio meaningless.
    if (std::fabs(ours.meanColour - sdl.meanColour) > 0.02 * sdl.meanColour + 0.5) {
        std::printf("warning: the two sides' last frames differ\n");
        return 1;
    }
    return 0;
}
