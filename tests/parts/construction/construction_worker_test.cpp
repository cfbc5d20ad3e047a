/*
 * Turns lists of construction steps into surfaces and checks what the worker's cache keeps and
 * when its proxies fill. Build runs on the calling thread and answers at once, storing its surface
 * under the step list. BuildAsync hands back a proxy that stays empty until the worker thread has
 * run the queued job. Most asynchronous tests therefore hold the thread with a latch, queue jobs,
 * look at the empty proxies, release the latch and wait for idleness before looking again.
 */
#include "parts/construction/construction_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/worker_thread.h"
#include "construction_fixture.h"
#include "parts/construction/construction_sprite.h"
#include "support/thread_state.h"

namespace partsengine {
namespace {

using namespace std::chrono_literals;

// Holds the worker's thread in a job of its own until released, so the jobs behind it wait.
class CLatch {
public:
    // Returns once the worker thread is inside the holding job, so whatever is pushed afterwards
    // queues behind it. The job uses this object, so the latch has to stay alive until the job has
    // entered.
    void Hold(CConstructionWorker& worker)
    {
        if (!worker.IsRunning()) {
            ASSERT_TRUE(worker.Start());
        }
        // The job waits on its own copy of the future. A shared_future can be copied, which keeps
        // the lambda copyable, and a release that comes before the wait is not lost.
        std::shared_future<void> open = open_.get_future().share();
        worker.Push(new thread::CWorkerThread([this, open] {
            entered_.set_value();
            open.wait();
        }));
        // Without this wait the holding job could itself still be queued when the caller goes on,
        // and a worker destroyed then might never have a running job to wait for.
        entered_.get_future().wait();
    }
    void Release() { open_.set_value(); }

private:
    // A promise can be set once, so a latch serves one Hold and one Release; a second call would
    // throw.
    std::promise<void> open_;
    std::promise<void> entered_;
};

// Polls up to 20000 times with 1 ms between, so a stuck worker fails the test after some 20
// seconds at the earliest. A failed ASSERT leaves this function but not the calling test.
void WaitIdle(CConstructionWorker& worker)
{
    for (int i = 0; i < 20000 && worker.IsBusy(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(worker.IsBusy());
}

// The side decides whether two lists are equal, and so which cache entry they reach: RedSquare(2)
// and RedSquare(3) make two entries, RedSquare(4) twice makes one.
CConstructionProcessList RedSquare(int32_t side)
{
    CConstructionProcessList list;
    list.Add(CConstructionProcess::CreateSurface(side, side));
    list.Add(CConstructionProcess::Fill(side, side, 255, 0, 0));
    return list;
}

using ConstructionWorkerCache = ConstructionTest;

TEST_F(ConstructionWorkerCache, EqualListsShareOneSurfaceWithoutRunningStepsAgain)
{
    CConstructionWorker worker;
    // Starts as the opposite of the expected result, so the check shows that Build writes the flag
    // on success too.
    bool failed = true;
    SurfaceHolder first = worker.Build(RedSquare(4), failed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(failed);
    EXPECT_EQ(cgtest::PixelAt(first.Get(), 3, 3), (cgtest::Colour{255, 0, 0, 255}));
    // A pixel changed behind the cache's back shows that the second build drew nothing.
    first->GetPixelAddress(0, 0)[1] = 9;
    SurfaceHolder second = worker.Build(RedSquare(4), failed);
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_FALSE(failed);
    // Another fill with red would have put 0 back into this byte.
    EXPECT_EQ(second->GetPixelAddress(0, 0)[1], 9);
    EXPECT_EQ(worker.CacheSize(), 1u);
}

TEST_F(ConstructionWorkerCache, ListsThatBuildNothing)
{
    CConstructionWorker worker;
    // The failed member is the expected flag. An empty list builds nothing yet counts as no
    // failure, unlike the three others.
    struct SCase {
        const char* what;
        CConstructionProcessList list;
        bool failed;
    } cases[] = {
        {"empty", {}, false},
        {"only commands outside the table", List({Step(200), Step(-1)}), true},
        {"a CG surface of a missing CG, then a fill",
         List({CConstructionProcess::CreateCGSurface("nothing"), CConstructionProcess::Fill(4, 4, 1, 2, 3)}),
         true},
        {"a fill without a surface", List({CConstructionProcess::Fill(4, 4, 1, 2, 3)}), true},
    };
    StartCGManager();
    // The cases share one worker, so a count of 0 after each also shows that no earlier case left
    // an entry.
    for (const SCase& c : cases) {
        bool failed = !c.failed;
        EXPECT_FALSE(worker.Build(c.list, failed)) << c.what;
        EXPECT_EQ(failed, c.failed) << c.what;
        EXPECT_EQ(worker.CacheSize(), 0u) << c.what;
    }
    // One message stands for all four cases: the commands outside the table and the fill without a
    // surface fail without reporting anything.
    EXPECT_EQ(
        StepMessages(),
        (std::vector<std::string>{"【構築手順】ＣＧサーフェイスの作成に失敗しました。ＣＧ名：nothing\n"_sj}))
        << "the fill after the failed creation never ran";
}

// A build that failed part-way is kept with its failure: a later equal build gets the same picture and
// hears that it failed.
TEST_F(ConstructionWorkerCache, APartlyBuiltPictureIsCachedWithItsFailure)
{
    CConstructionWorker worker;
    CConstructionProcess outside = CConstructionProcess::Fill(2, 2, 0, 0, 255);
    // The surface is 4 by 4, so a start at 50 lies outside it and makes this third step the one
    // that fails.
    outside.destination[0] = 50;
    CConstructionProcessList list =
        List({CConstructionProcess::CreateSurface(4, 4), CConstructionProcess::Fill(2, 2, 0, 255, 0), outside,
              CConstructionProcess::Fill(4, 4, 255, 255, 255), CConstructionProcess::CreateSurface(1, 1)});
    bool failed = false;
    SurfaceHolder first = worker.Build(list, failed);
    ASSERT_TRUE(first);
    EXPECT_TRUE(failed);
    EXPECT_EQ(first->GetWidth(), 4) << "the steps after the failing one did not run";
    EXPECT_EQ(cgtest::PixelAt(first.Get(), 1, 1), (cgtest::Colour{0, 255, 0, 255}));
    // The 2 by 2 fill covers 0 to 1 on both axes, so this pixel still has the opaque black of a
    // new surface. White would mean that the fourth step had run.
    EXPECT_EQ(cgtest::PixelAt(first.Get(), 3, 3), (cgtest::Colour{0, 0, 0, 255}));
    ASSERT_EQ(StepMessages().size(), 1u);

    // Cleared so that a true afterwards can come only from the cached failure.
    failed = false;
    SurfaceHolder again = worker.Build(list, failed);
    EXPECT_EQ(again.Get(), first.Get());
    EXPECT_TRUE(failed);
    EXPECT_EQ(StepMessages().size(), 1u) << "no step ran again";
}

TEST_F(ConstructionWorkerCache, EntriesNobodyHoldsGoAtTheNextInsertion)
{
    CConstructionWorker worker;
    bool failed = false;
    SurfaceHolder a = worker.Build(RedSquare(2), failed);
    SurfaceHolder b = worker.Build(RedSquare(3), failed);
    EXPECT_EQ(worker.CacheSize(), 2u);
    a.Reset();
    b.Reset();
    // Letting go of a surface does not tell the cache; both entries stay until something is
    // inserted.
    EXPECT_EQ(worker.CacheSize(), 2u);
    // The holder returned here is a temporary that ends with the statement, so the entry is unheld
    // again before the next build.
    EXPECT_TRUE(worker.FindSurface(RedSquare(2))) << "a lookup drops nothing";
    SurfaceHolder c = worker.Build(RedSquare(5), failed);
    // Both unheld entries went and one came: 2 - 2 + 1 = 1.
    EXPECT_EQ(worker.CacheSize(), 1u);
    EXPECT_FALSE(worker.FindSurface(RedSquare(2)));
    EXPECT_TRUE(worker.FindSurface(RedSquare(5)));
}

TEST_F(ConstructionWorkerCache, TheFirstOfTwoEqualSurfacesToBeStoredWins)
{
    CConstructionWorker worker;
    common::CInterfacePtr<surfacefactory::CSurface> own = cgtest::Solid(2, 2, {1, 2, 3, 4});
    SurfaceHolder mine(own.Detach());
    // The pixels are not red although the list says so, since the cache goes by the list and does
    // not look at the picture. The build below can thus be told apart from a drawn one.
    worker.AddSurface(mine, RedSquare(2));
    bool failed = true;
    SurfaceHolder built = worker.Build(RedSquare(2), failed);
    EXPECT_EQ(built.Get(), mine.Get());
    SurfaceHolder other = cgtest::SolidSurface(2, 2, {5, 6, 7, 8});
    worker.AddSurface(other, RedSquare(2));
    EXPECT_EQ(worker.FindSurface(RedSquare(2)).Get(), mine.Get());
    // An empty holder makes no entry, so a later lookup finds nothing.
    worker.AddSurface(SurfaceHolder(), RedSquare(9));
    EXPECT_FALSE(worker.FindSurface(RedSquare(9)));
}

using ConstructionWorkerAsync = ConstructionTest;

TEST_F(ConstructionWorkerAsync, AProxyIsEmptyUntilItsJobRanThenAnswersForTheCachedSurface)
{
    CConstructionWorker worker;
    EXPECT_FALSE(worker.IsBusy()) << "not started yet";
    bool failed = false;
    // With the list already cached, the job has only to find the surface, and the proxy can be
    // compared with a known one.
    SurfaceHolder cached = worker.Build(RedSquare(4), failed);
    CLatch latch;
    latch.Hold(worker);
    SurfaceHolder proxy = worker.BuildAsync(RedSquare(4));
    ASSERT_TRUE(proxy);
    EXPECT_NE(proxy.Get(), cached.Get());
    EXPECT_EQ(proxy->GetWidth(), 0);
    EXPECT_EQ(proxy->GetHeight(), 0);
    EXPECT_EQ(proxy->GetPixelAddress(0, 0), nullptr);
    EXPECT_FALSE(proxy->HasAlpha());
    EXPECT_TRUE(worker.IsBusy());
    latch.Release();
    WaitIdle(worker);
    EXPECT_EQ(proxy->GetWidth(), 4);
    // Equal addresses show that the proxy passes calls on to the cached surface instead of holding
    // a copy.
    EXPECT_EQ(proxy->GetPixelAddress(2, 1), cached->GetPixelAddress(2, 1));
    EXPECT_TRUE(proxy->HasAlpha());
}

TEST_F(ConstructionWorkerAsync, JobsRunInOrderAndOutliveTheirSprites)
{
    CConstructionWorker worker;
    CLatch latch;
    latch.Hold(worker);
    SurfaceHolder kept = worker.BuildAsync(RedSquare(3));
    worker.BuildAsync(RedSquare(6));  // its sprite is gone at once
    SurfaceHolder failing = worker.BuildAsync(List({CConstructionProcess::Fill(1, 1, 0, 0, 0)}));
    // Nothing is built on the calling thread, so the cache stays empty while the latch holds.
    EXPECT_EQ(worker.CacheSize(), 0u);
    latch.Release();
    WaitIdle(worker);
    EXPECT_EQ(kept->GetWidth(), 3);
    EXPECT_EQ(failing->GetWidth(), 0) << "a job that built nothing leaves its proxy empty";
    // Sides 3 and 6 make the two entries; the failing list adds none.
    EXPECT_EQ(worker.CacheSize(), 2u) << "the orphan's surface is cached until a purge";
    bool failed = false;
    worker.Build(RedSquare(7), failed);
    // The insertion of side 7 drops the orphan of side 6, while side 3 stays because its proxy
    // holds it: 2 - 1 + 1 = 2.
    EXPECT_EQ(worker.CacheSize(), 2u);
    EXPECT_FALSE(worker.FindSurface(RedSquare(6)));
}

TEST_F(ConstructionWorkerAsync, DestroyedWithJobsQueued)
{
    // These three are declared outside the worker's scope because the proxy is read, the latch
    // used and the thread joined around or after the worker's destruction.
    SurfaceHolder queued;
    CLatch latch;
    std::thread opener;
    {
        CConstructionWorker worker;
        latch.Hold(worker);
        queued = worker.BuildAsync(RedSquare(3));
        // Released once the destructor waits for the running job, so the
        // queued one is behind the stop however the threads are scheduled.
        const long destroying = testsupport::CurrentThreadId();
        opener = std::thread([&latch, destroying] {
            testsupport::WaitUntilAsleep(destroying);
            latch.Release();
        });
        // The destructor waits for the running job and drops the queued one.
    }
    // A std::thread destroyed while still joinable ends the program, so the join must come before
    // the end of the test.
    opener.join();
    EXPECT_EQ(queued->GetWidth(), 0);
}

// Immediate builds of text and CG steps on this thread while the worker builds equal and other lists:
// each caller gets a whole picture, and equal lists end with one cache entry. Sprites are let go of
// right after their asynchronous build.
TEST_F(ConstructionWorkerAsync, ImmediateBuildsRunBesideJobs)
{
    archive->Add("pic", cgtest::SolidQNT(8, 8, {10, 20, 30, 255}));
    StartCGManager();
    StartTextSurfaces();
    CConstructionWorker worker;
    CConstructionProcessList shared = RedSquare(16);
    // The CG fills 0 to 7 on both axes and the text starts at x 8, so below (7, 7) shows the CG
    // and (9, 3) the text.
    shared.Add(CConstructionProcess::CGPartCopy("pic", 8, 8, 8, 8));
    shared.Add(CConstructionProcess::Text(8, 0, "XY\x81\x5CZ", PackFont(), 1, 0));
    std::vector<SurfaceHolder> proxies;
    // The remainders mix the lists: round 0 queues the shared list, gives the sprite its own and
    // builds the shared one here; round 1 queues its own, gives the sprite the shared one and
    // builds a square of 41.
    for (int i = 0; i < 24; ++i) {
        CConstructionProcessList own = RedSquare(8 + i);
        own.Add(CConstructionProcess::Text(0, 0, std::string(static_cast<size_t>(i % 5 + 1), 'X'), PackFont(),
                                           i % 3, 0));
        proxies.push_back(worker.BuildAsync(i % 2 == 0 ? shared : own));
        common::CInterfacePtr<CConstructionSprite> sprite(new CConstructionSprite(&worker));
        for (const CConstructionProcess& step : i % 3 == 0 ? own : shared) {
            sprite->AddStep(step);
        }
        EXPECT_TRUE(sprite->BuildAsync());
        // The job may still be queued or running, so it must not depend on the sprite that asked
        // for it.
        sprite.Reset();
        bool failed = true;
        SurfaceHolder built = worker.Build(i % 3 == 0 ? shared : RedSquare(40 + i), failed);
        ASSERT_TRUE(built);
        EXPECT_FALSE(failed);
        // The answer depends on timing, so it is asked for beside the running jobs but not
        // checked.
        static_cast<void>(worker.IsBusy());
        if (i % 3 == 0) {
            EXPECT_EQ(cgtest::PixelAt(built.Get(), 7, 7), (cgtest::Colour{10, 20, 30, 255}));
            EXPECT_EQ(cgtest::PixelAt(built.Get(), 9, 3), (cgtest::Colour{255, 254, 254, 255}));
        }
    }
    WaitIdle(worker);
    for (const SurfaceHolder& proxy : proxies) {
        EXPECT_GT(proxy->GetWidth(), 0);
    }
    // The proxies of the even rounds hold the shared surface, so later insertions do not purge it.
    EXPECT_TRUE(worker.FindSurface(shared));
}

}  // namespace
}  // namespace partsengine
