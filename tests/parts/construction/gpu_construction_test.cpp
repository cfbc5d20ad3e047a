// Construction sprites on a real OpenGL context: a picture built on the worker reaches the screen only
// once its job has run, and then looks as the immediate build of the same list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "base/worker_thread.h"
#include "graphics/engine_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "parts/construction/construction_sprite.h"
#include "parts/construction/construction_worker.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/projection.h"
#include "support/gpu_engine_fixture.h"

namespace partsengine {
namespace {

// Screen, projection and captured frame all take this size, which lets Same compare two frames
// pixel by pixel without asking for their sizes.
constexpr int kGpuWidth = 64;
constexpr int kGpuHeight = 48;

class GpuConstruction : public ::testing::Test {
protected:
    // The surface factory and the graph module come up before the GPU engine, and the shared
    // sprites start once it is open.
    void SetUp() override
    {
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        SetPartsScreenSize(kGpuWidth, kGpuHeight);
        CreateDefaultProjection(kGpuWidth, kGpuHeight);
        VEYRA_NEED_GPU(gpu_.Open(kGpuWidth, kGpuHeight));
        ASSERT_TRUE(gpu_.StartSharedSprites());
    }
    // GoogleTest calls this even when SetUp skipped or failed, so Close also has to cope with an
    // engine that did not open. The engine closes before the modules set up ahead of it are
    // released.
    void TearDown() override
    {
        gpu_.Close();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        SetPartsScreenSize(0, 0);
    }

    // The frame with only this sprite in it, read back.
    common::CInterfacePtr<ISurface> Frame(CConstructionSprite& sprite)
    {
        vosket::CSpriteEngine& sprites = *vosket::GetSpriteEngine();
        // The sprite engine is shared by all frames of a test, so sprites queued for an earlier
        // frame have to go first. The order then matters: place, queue, update, capture.
        sprites.ClearSprites();
        SPartsDrawState state;
        sprite.Place(state);
        sprite.QueueSprites();
        EXPECT_TRUE(sprites.Update());
        common::CInterfacePtr<ISurface> shot(
            surfacefactory::GetSurfaceFactory()->CreateSurface(kGpuWidth, kGpuHeight, 32));
        EXPECT_TRUE(sprites.CaptureScreen(shot.Get()));
        return shot;
    }

    // Compares three bytes of each pixel and leaves out the fourth. Both surfaces must be at least
    // as large as the screen.
    static bool Same(ISurface* a, ISurface* b)
    {
        for (int y = 0; y < kGpuHeight; ++y) {
            for (int x = 0; x < kGpuWidth; ++x) {
                if (std::memcmp(a->GetPixelAddress(x, y), b->GetPixelAddress(x, y), 3) != 0) {
                    return false;
                }
            }
        }
        return true;
    }

    testsupport::GpuEngine gpu_;
};

TEST_F(GpuConstruction, AnAsynchronousBuildShowsOnceItsJobRanAsTheImmediateOne)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    CConstructionWorker worker;
    // Both sprites take their steps from here, so any difference between their frames comes from
    // the way they were built.
    auto fill = [](CConstructionSprite& sprite) {
        sprite.AddCreateSurface(40, 30);
        sprite.AddFill(40, 30, 200, 40, 10);
        sprite.AddDrawRect(4, 4, 20, 12, 10, 220, 30);
        sprite.AddGradation(10, 10, 0, 0, 255, 255, 255, 0);
    };
    common::CInterfacePtr<CConstructionSprite> immediate(new CConstructionSprite(&worker));
    fill(*immediate.Get());
    ASSERT_TRUE(immediate->Build());
    const common::CInterfacePtr<ISurface> expected = Frame(*immediate.Get());
    // A sprite without steps gives the frame to expect while nothing is drawn. The temporary
    // pointer lives until the full expression ends, so the sprite outlasts the call.
    const common::CInterfacePtr<ISurface> empty =
        Frame(*common::CInterfacePtr<CConstructionSprite>(new CConstructionSprite(&worker)).Get());
    // If the two frames were equal, the comparisons before and after the job could not tell an
    // undrawn picture from a finished one.
    ASSERT_FALSE(Same(expected.Get(), empty.Get()));

    ASSERT_TRUE(worker.Start());
    // Declared after the worker and so destroyed before it: if an assertion ends the test early,
    // the abandoned promise makes the future ready and the holding job can finish.
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    // There is no need to wait until this job has started, since the build is pushed after it and
    // jobs run in order.
    worker.Push(new thread::CWorkerThread([opened] { opened.wait(); }));
    // A list of its own (a step that does nothing still makes another key), so the job draws rather
    // than finding the immediate build in the cache.
    common::CInterfacePtr<CConstructionSprite> later(new CConstructionSprite(&worker));
    fill(*later.Get());
    later->AddStep(CConstructionProcess());
    ASSERT_TRUE(later->BuildAsync());
    EXPECT_TRUE(Same(Frame(*later.Get()).Get(), empty.Get())) << "nothing is drawn before the job ran";
    open.set_value();
    for (int i = 0; i < 20000 && worker.IsBusy(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The sprite is not built again or given new steps; placing and queueing it anew is enough to
    // show the finished picture.
    EXPECT_TRUE(Same(Frame(*later.Get()).Get(), expected.Get()));
}

}  // namespace
}  // namespace partsengine
