// The construction worker: the step runner, its cache of built surfaces keyed by step list, and the
// one background thread that runs asynchronous builds in the order they were asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "base/thread.h"
#include "base/worker_thread.h"
#include "graphics/surface.h"
#include "parts/construction/construction_process.h"

namespace partsengine {

using SurfaceHolder = common::CInterfacePtr<ISurface>;

class CConstructionWorker;

// The surface an asynchronous build returns at once: empty (size 0, no pixels) until its job has run,
// then every query is answered by the built surface.
class CConstructionThreadSurface final : public ISurface {
public:
    CConstructionThreadSurface(CConstructionWorker& worker, const CConstructionProcessList& list)
        : worker_(worker), list_(list)
    {
    }
    CConstructionThreadSurface(const CConstructionThreadSurface&) = delete;
    CConstructionThreadSurface& operator=(const CConstructionThreadSurface&) = delete;

    int32_t AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The job and the sprite release it on two threads: after its own decrement a release touches the
    // object only when it was the last, so the other thread's delete never meets it.
    int32_t Release() override
    {
        const int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) {
            delete this;
        }
        return count;
    }

    uint8_t* GetPixelAddress(int x, int y) override;
    uint8_t* GetAlphaAddress(int x, int y) override;
    int GetWidth() override;
    int GetHeight() override;
    int GetBitsPerPixel() override;
    int GetPitch() override;
    int GetAlphaPitch() override;
    bool HasPixels() override;
    bool HasAlpha() override;

    // The job body, on the worker thread. False when the build gave no surface; the proxy then stays
    // empty for good.
    bool Run();

private:
    ~CConstructionThreadSurface() = default;

    std::atomic<int32_t> count_{1};
    CConstructionWorker& worker_;
    const CConstructionProcessList list_;
    SurfaceHolder built_;
};

// Its queue is open to other jobs as well, which run in turn with the builds.
class CConstructionWorker : public thread::CWorkerQueueThread {
public:
    CConstructionWorker() = default;
    // Lets a running job finish, drops the queued ones unrun, then empties the cache.
    ~CConstructionWorker();
    CConstructionWorker(const CConstructionWorker&) = delete;
    CConstructionWorker& operator=(const CConstructionWorker&) = delete;

    // Runs the steps on the calling thread, or answers the cached surface of an equal list. `failed`
    // is set when a step failed or nothing was built; a cached picture of a failed build keeps its
    // failure. The surface is shared with the cache.
    SurfaceHolder Build(const CConstructionProcessList& list, bool& failed);
    // Queues a build of a copy of the list and returns its proxy at once; empty when the thread cannot
    // be started.
    SurfaceHolder BuildAsync(const CConstructionProcessList& list);
    // A job is queued or running.
    bool IsBusy();

    SurfaceHolder FindSurface(const CConstructionProcessList& list, bool* failed = nullptr);
    // Purges, then keeps the surface under a copy of the list unless an equal list is already there.
    void AddSurface(const SurfaceHolder& surface, const CConstructionProcessList& list, bool failed = false);
    // Drops every entry whose surface nobody but the cache holds.
    void Purge();
    size_t CacheSize();

private:
    struct SEntry {
        std::unique_ptr<CConstructionProcessList> key;
        SurfaceHolder surface;
        bool failed = false;
    };

    thread::CCriticalSection cacheLock_;
    std::vector<SEntry> cache_;
};

}  // namespace partsengine
