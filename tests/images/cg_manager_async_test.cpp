/*
 * Tests loading on the manager's worker thread, where LoadSurfaceAsync returns a proxy at once and
 * a queued job fills it later. To make the order certain, an archive wrapper stops the worker
 * while it reads "slow", so jobs queued meanwhile cannot have run. A test then opens the gate,
 * waits until the manager is idle or cleared, and checks what the proxies forward to. The last
 * test has no gate and lets both threads load the same names at once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/thread.h"
#include "cg_manager_fixture.h"
#include "images/thread_surface.h"
#include "support/thread_state.h"

namespace cgtest {
namespace {

// The memory archive, except that reading the entry "slow" waits for the gate: a latch that holds the
// manager's worker inside a job.
class CGatedArchive : public common::SuicideRefCounter<IQPAFile> {
public:
    explicit CGatedArchive(qpapack::CMemoryArchive* inner)
        : m_inner(common::CInterfacePtr<IQPAFile>::Share(inner))
    {
        // Both events have to exist before the manager gets this archive, because its worker may
        // call Read from then on.
        entered.Create();
        gate.Create();
    }

    common::CInterfacePtr<IMemory> Read(const char* name, std::uint32_t maxSize) override
    {
        if (std::string(name) == "slow") {
            // Signals before it waits. HoldWorker waits for this signal and the tests open the
            // gate only afterwards, so the opposite order would leave both threads waiting for
            // each other.
            entered.Set();
            gate.Wait();
        }
        return m_inner->Read(name, maxSize);
    }
    // Goes through the gated Read and not straight to m_inner, so that "slow" is held whichever
    // overload the manager calls.
    common::CInterfacePtr<IMemory> Read(const char* name) override { return Read(name, 0); }
    bool Exists(const char* name) override { return m_inner->Exists(name); }
    std::int32_t GetCount() override { return m_inner->GetCount(); }
    void GetName(IString* out, std::int32_t index) override { m_inner->GetName(out, index); }
    std::int32_t FindContaining(const char* pattern) override { return m_inner->FindContaining(pattern); }
    std::int32_t FindStartingWith(const char* pattern) override { return m_inner->FindStartingWith(pattern); }
    std::int32_t FindEndingWith(const char* pattern) override { return m_inner->FindEndingWith(pattern); }
    std::int32_t GetFoundCount() override { return m_inner->GetFoundCount(); }
    void GetFoundName(IString* out, std::int32_t index) override { m_inner->GetFoundName(out, index); }

    thread::CEvent entered;
    thread::CEvent gate;

private:
    common::CInterfacePtr<IQPAFile> m_inner;
};

class CGManagerAsync : public CGManagerTest {
protected:
    // Used in place of Start. The pointer to the wrapper is kept in the fixture, since the tests
    // have to reach its events after the manager has been given the archive.
    void StartGated()
    {
        gated = common::CInterfacePtr<CGatedArchive>(new CGatedArchive(archive.Get()));
        manager = std::make_unique<cgmanager::CCGManager>();
        ASSERT_TRUE(manager->Init(common::CInterfacePtr<IQPAFile>::Share(gated.Get()), false));
    }

    // Holds the worker inside the load of "slow" until the gate opens.
    SurfacePtr HoldWorker()
    {
        SurfacePtr slow = manager->LoadSurfaceAsync("slow");
        EXPECT_TRUE(slow);
        // Once this returns, the worker is inside the read and later jobs stay queued until
        // gate.Set(). The wait has a limit, so a worker that never arrives fails the test and does
        // not hang it. "slow" must have been added to the archive first.
        EXPECT_TRUE(gated->entered.Wait(30000));
        return slow;
    }

    bool WaitIdle()
    {
        // Polls with a short sleep and gives up after 30000 rounds. Callers assert the result,
        // because a proxy may still be empty while a job is pending.
        for (int i = 0; i < 30000; ++i) {
            if (!manager->IsBusy()) {
                return true;
            }
            thread::Sleep(1);
        }
        return false;
    }

    static void ExpectEmpty(ISurface* proxy)
    {
        EXPECT_EQ(proxy->GetWidth(), 0);
        EXPECT_EQ(proxy->GetHeight(), 0);
        EXPECT_EQ(proxy->GetPitch(), 0);
        EXPECT_EQ(proxy->GetAlphaPitch(), 0);
        EXPECT_EQ(proxy->GetBitsPerPixel(), 0);
        EXPECT_EQ(proxy->GetPixelAddress(0, 0), nullptr);
        EXPECT_EQ(proxy->GetAlphaAddress(0, 0), nullptr);
        EXPECT_FALSE(proxy->HasPixels());
        EXPECT_FALSE(proxy->HasAlpha());
    }

    common::CInterfacePtr<CGatedArchive> gated;
};

TEST_F(CGManagerAsync, AProxyAnswersZeroUntilItsJobRunsThenForwards)
{
    archive->Add("slow", SolidQNT(2, 2, kGrey));
    archive->Add("pic", SolidQNT(6, 5, kGrey));
    StartGated();
    EXPECT_FALSE(manager->IsBusy());
    SurfacePtr slow = HoldWorker();
    // Queued behind the held job, so the checks below see the state before loading, not one that
    // depends on timing.
    SurfacePtr proxy = manager->LoadSurfaceAsync("pic");
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(manager->IsBusy());
    ExpectEmpty(proxy.Get());

    gated->gate.Set();
    ASSERT_TRUE(WaitIdle());
    // Loading the same name directly returns the cached surface. This allows the pixel address
    // from the proxy to be compared with it, which shows that the proxy forwards and holds no
    // copy.
    SurfacePtr loaded = manager->LoadSurface("pic");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(proxy->GetWidth(), 6);
    EXPECT_EQ(proxy->GetHeight(), 5);
    EXPECT_EQ(proxy->GetPitch(), loaded->GetPitch());
    EXPECT_EQ(proxy->GetBitsPerPixel(), loaded->GetBitsPerPixel());
    EXPECT_TRUE(proxy->HasPixels());
    EXPECT_TRUE(proxy->HasAlpha());
    EXPECT_EQ(proxy->GetPixelAddress(5, 4), loaded->GetPixelAddress(5, 4)) << "the cached surface itself";
    EXPECT_EQ(slow->GetWidth(), 2);
}

TEST_F(CGManagerAsync, AMissingCGLeavesItsProxyEmpty)
{
    Start(false);
    // The call itself does not report a missing CG: the proxy is not null and simply stays empty.
    // Only after the wait does that mean failure and not a job still to come.
    SurfacePtr proxy = manager->LoadSurfaceAsync("missing");
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(WaitIdle());
    ExpectEmpty(proxy.Get());
}

TEST_F(CGManagerAsync, ClearLetsTheRunningJobEndAndLeavesQueuedProxiesEmpty)
{
    archive->Add("slow", SolidQNT(2, 2, kGrey));
    archive->Add("pic", SolidQNT(6, 5, kGrey));
    StartGated();
    SurfacePtr slow = HoldWorker();
    SurfacePtr queued = manager->LoadSurfaceAsync("pic");
    // The gate opens once Clear waits for the running job, so the queued one
    // is behind a stop already asked for however the threads are scheduled.
    const long clearing = testsupport::CurrentThreadId();
    std::thread opener([this, clearing] {
        testsupport::WaitUntilAsleep(clearing);
        gated->gate.Set();
    });
    manager->Clear();
    opener.join();
    EXPECT_FALSE(manager->IsBusy());
    // The running job was finished, not dropped: its proxy has the real width and stays usable
    // after Clear.
    EXPECT_EQ(slow->GetWidth(), 2);
    ExpectEmpty(queued.Get());
    // Cleared, the manager is as before Init.
    EXPECT_FALSE(manager->LoadSurfaceAsync("pic"));
}

TEST_F(CGManagerAsync, BothThreadsLoadingOverlappingNamesAndContainersShareTheirSurfaces)
{
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        const std::string base = "base" + std::to_string(i);
        archive->Add(base, SolidQNT(32, 32, {static_cast<uint8_t>(i), 1, 2, 255}));
        archive->Add("dcf" + std::to_string(i),
                     cgconv::MakeDCF(32, 32, 32, base, {1, 0, 0, 1}, SolidQNT(32, 32, kGrey)));
        archive->Add("ccr" + std::to_string(i),
                     cgconv::MakeCCR(4, 4, 8, 8, 32, 100, 100, "dcf" + std::to_string(i)));
        // Each cut goes before its DCF and the DCF before its base, so a direct load of a cut has
        // to fetch the two others itself.
        names.insert(names.end(), {"ccr" + std::to_string(i), "dcf" + std::to_string(i), base});
    }
    Start(false);
    std::vector<SurfacePtr> proxies;
    // The worker gets the names in reverse, base first, while this thread starts from the front.
    // They move towards each other and meet on the same names and containers.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        proxies.push_back(manager->LoadSurfaceAsync(*name));
    }
    std::vector<SurfacePtr> direct;
    for (const std::string& name : names) {
        direct.push_back(manager->LoadSurface(name));
    }
    ASSERT_TRUE(WaitIdle());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(direct[i]);
        // The proxies were pushed in reverse, so with 24 names, name 0 belongs to proxy 23.
        ISurface* proxy = proxies[names.size() - 1 - i].Get();
        EXPECT_EQ(proxy->GetPixelAddress(0, 0), direct[i]->GetPixelAddress(0, 0));
    }
    // Follows one pixel through all three layers: cut pixel (0, 0) is pixel (4, 4) of dcf0, which
    // lies in its flagged first block and so has the colour of base0.
    EXPECT_EQ(PixelAt(direct[0].Get(), 0, 0), (Colour{0, 1, 2, 255}));
}

}  // namespace
}  // namespace cgtest
