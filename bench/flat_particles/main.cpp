// Four flat emitters with 20,000 particles alive (straight paths with spread,
// fade and gravity): each frame every emitter computes its live particles and
// hands them over as placed quads, against the same formulas over plain arrays.
// Prints milliseconds per frame, the ratio and the heap allocations per frame,
// then the same emitters played as layers of a flat onto drawing surfaces.
// The counting operator new hands out malloc blocks that the matching deletes
// free; GCC cannot see that pairing through the inlined library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "../figure.h"
#include "graphics/surface_factory.h"
#include "parts/animation/flat_data.h"
#include "parts/animation/flat_emitter_node.h"
#include "parts/animation/flat_emitter_simulation.h"
#include "parts/animation/flat_layer_node.h"
#include "parts/animation/flat_time_line_data.h"
#include "parts/animation/flat_time_line_player.h"
#include "parts/core/draw_transform.h"
#include "parts/core/projection.h"
#include "reference.h"

namespace {

// Counts calls of the replaced operator new; frees are not subtracted. Only differences between
// two readings are used, so relaxed ordering is enough.
std::atomic<long> g_allocations{0};

// Four emitters, 50 emission frames alive and 100 particles in each make the 20,000 particles: 4 *
// 50 * 100.
constexpr int32_t kEmitters = 4;
constexpr int32_t kLife = 50;
constexpr int32_t kPerFrame = 100;
constexpr int32_t kLayerFrames = 1000;
// Must be at least kLife, so that the population is full and the reused buffers have grown before
// the timing starts. Warm-up and timed frames together, 460, stay inside the layer's 1000.
constexpr int32_t kWarmUp = 60;
constexpr int32_t kFrames = 400;
constexpr float kSecondsPerFrame = 1.0f / 60.0f;
constexpr float kPixelsPerMetre = 100.0f;

struct SQuad {
    float x, y, scale, rotation;
    int32_t alpha;
};

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A layer with one draw key on every frame, where posX equals the frame number, so the track has a
// different key to serve at each step.
std::shared_ptr<partsengine::CFlatLayerData> Layer()
{
    auto layer = std::make_shared<partsengine::CFlatLayerData>();
    layer->layerType = 3;
    layer->frameCount = kLayerFrames;
    layer->frames.resize(kLayerFrames);
    for (int32_t f = 0; f < kLayerFrames; ++f) {
        auto key = std::make_unique<partsengine::CFlatKeyDataDraw>();
        key->posX = static_cast<float>(f);
        layer->frames[static_cast<size_t>(f)].push_back(std::move(key));
    }
    return layer;
}

// The numbers here are repeated by hand in the reference's initialiser and formulas; a change to
// speed, spread, fades or ranges on one side has to be made on the other for the comparison to
// hold.
std::shared_ptr<partsengine::CFlatEmitterData> Emitter(int32_t seed)
{
    auto e = std::make_shared<partsengine::CFlatEmitterData>();
    e->life = kLife;
    e->invLife = 1.0f / kLife;
    // 100 * (1000 - 50 + 1) = 95,100 particles: 100 for each of the 951 frames from which a
    // particle can still live its full 50 frames before the layer ends.
    e->particleCount = kPerFrame * (kLayerFrames - kLife + 1);
    // Start and end are equal, so scale does not change with age; only the start range below makes
    // particles differ.
    e->scaleStart = e->scaleEnd = e->scaleXStart = e->scaleXEnd = e->scaleYStart = e->scaleYEnd = 1.0f;
    e->scaleStartRange = 0.2f;
    e->rotZStartRange = 30;
    e->directionMode = 1;
    e->directionY = -1;
    e->spreadAngle = 40;
    e->speed = 2;
    e->speedSpread = 10;
    e->gravity = true;
    e->fadeIn = 5;
    // Reciprocals are stored next to their values and must match them: 1 / 5 here, 1 / 10 for the
    // fade-out.
    e->invFadeIn = 0.2f;
    e->fadeOut = 10;
    e->invFadeOut = 0.1f;
    e->randomSeed = seed;
    // With IEEE floats this is positive infinity, the reciprocal of zero.
    e->invMass = e->invAirResistance = 1.0f / 0.0f;
    return e;
}

// The same four emitters as layers of one flat, played the way a flat sprite
// plays them: one Advance (keys composed, particles placed on their drawing
// surfaces) and one hand-over of the visible pictures per frame.
std::shared_ptr<partsengine::CFlatData> LayeredFlat()
{
    auto data = std::make_shared<partsengine::CFlatData>();
    data->fps = 60;
    data->secondsPerFrame = kSecondsPerFrame;
    data->pixelsPerMetre = kPixelsPerMetre;
    // The same 0.01 and, below, the same version 15 are handed to the bare simulations in main, so
    // both routes run under equal settings.
    data->metresPerPixel = 1.0f / kPixelsPerMetre;
    data->viewWidth = 640;
    data->viewHeight = 480;
    data->version = 15;
    surfacefactory::CSurfaceFactory factory;
    data->pictures["dot"] = common::CInterfacePtr<ISurface>(factory.CreateSurface(4, 4, 32));
    data->mainTimeLine = std::make_shared<partsengine::CFlatTimeLineData>();
    for (int32_t i = 0; i < kEmitters; ++i) {
        // Everything is linked by name: the layer names its emitter, e0 to e3, and each emitter
        // names the one picture, dot.
        const std::string name = "e" + std::to_string(i);
        auto emitter = Emitter(17 + i);
        emitter->objectName = "dot";
        emitter->historyMode = 1;
        data->emitters[name] = emitter;
        auto layer = Layer();
        layer->objectName = name;
        data->mainTimeLine->layers.push_back(layer);
    }
    // The index of the last frame, 999, not the number of frames.
    data->mainTimeLine->endFrame = kLayerFrames - 1;
    return data;
}

}  // namespace

// Replaces the global operator new for the whole program, so allocations inside the standard
// containers are counted as well.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, while operator new has to return a valid pointer, so
    // at least one byte is requested.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

// The sized form has to be replaced together with the plain one, because each block comes from
// malloc and must go back through free.
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

int main()
{
    const partsengine::CFlatLayerTrack track(Layer());
    std::vector<partsengine::CFlatEmitterSimulation> emitters(kEmitters);
    std::vector<std::vector<partsengine::SFlatParticle>> particles(kEmitters);
    for (int32_t i = 0; i < kEmitters; ++i) {
        emitters[static_cast<size_t>(i)].SetData(Emitter(17 + i),
                                                 {kSecondsPerFrame, kPixelsPerMetre, 0.01f, 15});
    }
    // Sized for the full population of 20,000, so the frame function can write by index and never
    // grows it.
    std::vector<SQuad> drawList(static_cast<size_t>(kEmitters * kLife * kPerFrame));

    // Evaluates one frame of all emitters and places each particle. The particle vectors outlive
    // the call, so their capacity is reused and a warmed-up frame need not allocate. Returns the
    // number of quads written.
    auto ourFrame = [&](int32_t frame) {
        size_t quads = 0;
        for (int32_t i = 0; i < kEmitters; ++i) {
            auto& live = particles[static_cast<size_t>(i)];
            emitters[static_cast<size_t>(i)].Evaluate(frame, 0, kLayerFrames, track, nullptr, live);
            for (const partsengine::SFlatParticle& p : live) {
                const float angle = p.rotationZ * 0.017453292f;
                const float c = std::cos(angle), s = std::sin(angle);
                // The fall is kept apart from the path and has to be added before the rotation, as
                // the reference does.
                const float y = p.y + p.fall;
                // Turns the position about the origin, then moves it to the middle of a 640 by 480
                // view. Position (10, 0) at 90 degrees lands on (320, 250).
                drawList[quads++] = {p.x * c - y * s + 320.0f, p.x * s + y * c + 240.0f, p.scaleX,
                                     p.rotationZ, p.alpha};
            }
        }
        return quads;
    };

    for (int32_t f = 0; f < kWarmUp; ++f) {
        ourFrame(f);
    }
    // Read after the warm-up, so the growth of the buffers is left out of the count.
    const long before = g_allocations.load();
    double start = Seconds();
    size_t alive = 0;
    for (int32_t f = kWarmUp; f < kWarmUp + kFrames; ++f) {
        alive = ourFrame(f);
    }
    const double ours = (Seconds() - start) * 1000.0 / kFrames;
    const long allocations = g_allocations.load() - before;

    std::vector<benchflat::CReferenceEmitter> reference;
    for (int32_t i = 0; i < kEmitters; ++i) {
        reference.emplace_back(benchflat::SReferenceEmitter{kLife, kPerFrame, 17 + i, 2.0f, 40.0f, 5.0f,
                                                            10.0f, 0.0f, -1.0f, 0.0f});
    }
    // Room for one emitter only, 5000 entries; each emitter overwrites the results of the one
    // before.
    std::vector<benchflat::SReferenceOut> out(static_cast<size_t>(kLife * kPerFrame));
    // The reference gets the same warm-up over the same frame numbers, which also seeds its
    // generators.
    for (int32_t f = 0; f < kWarmUp; ++f) {
        for (auto& emitter : reference) {
            emitter.Step(f, kSecondsPerFrame, kPixelsPerMetre, out);
        }
    }
    start = Seconds();
    int32_t referenceAlive = 0;
    for (int32_t f = kWarmUp; f < kWarmUp + kFrames; ++f) {
        referenceAlive = 0;
        for (auto& emitter : reference) {
            referenceAlive += emitter.Step(f, kSecondsPerFrame, kPixelsPerMetre, out);
        }
    }
    const double plain = (Seconds() - start) * 1000.0 / kFrames;

    // The times are comparable only if both sides handled equally many particles in the last
    // frame.
    if (alive != static_cast<size_t>(referenceAlive)) {
        std::fprintf(stderr, "ours kept %zu particles alive, the reference %d\n", alive, referenceAlive);
        return 1;
    }
    surfacefactory::CreateSurfaceFactory();
    partsengine::SetPartsScreenSize(640, 480);
    partsengine::CreateDefaultProjection(640, 480);
    partsengine::CFlatPlayer player;
    player.SetData(LayeredFlat());
    // Time moves first, then the pictures are composed, then handed over; all three steps are
    // timed.
    auto layeredFrame = [&] {
        player.Tick(17, 1.0f);
        player.Advance();
        player.AppendToDrawList();
    };
    for (int32_t f = 0; f < kWarmUp; ++f) {
        layeredFrame();
    }
    const long layeredBefore = g_allocations.load();
    start = Seconds();
    for (int32_t f = 0; f < kFrames; ++f) {
        layeredFrame();
    }
    const double layered = (Seconds() - start) * 1000.0 / kFrames;
    const long layeredAllocations = g_allocations.load() - layeredBefore;
    size_t layeredAlive = 0;
    // Nodes without an emitter add nothing to the count.
    for (const auto& node : player.GetMainTimeLine()->GetGraphicNodes()) {
        layeredAlive += node->GetEmitter() != nullptr ? node->GetEmitter()->GetLiveCount() : 0;
    }
    surfacefactory::ReleaseSurfaceFactory();

    if (layeredAlive != alive) {
        std::fprintf(stderr, "the flat's layers kept %zu particles alive, not %zu\n", layeredAlive, alive);
        return 1;
    }
    std::printf("particles alive: %zu\n", alive);
    std::printf("flat particles: %.3f ms per frame (reference %.3f ms)\n", ours, plain);
    std::printf("particles ours/reference: %.2f\n", plain > 0 ? ours / plain : 0.0);
    std::printf("allocations per frame: %ld\n", allocations / kFrames);
    std::printf(
        "through the flat's layers and drawing surfaces: %.3f ms per frame, allocations per frame: %ld\n",
        layered, layeredAllocations / kFrames);
    bench::PrintTimeFigure("flat_particles.frame", ours, plain, "<=3.0");
    // The raw totals decide the exit status, since the per-frame figures are whole-number
    // divisions: 399 allocations over 400 frames would print as 0.
    return allocations == 0 && layeredAllocations == 0 ? 0 : 1;
}
