/*
 * Turns a list of drawing steps into a finished surface and shares it between callers that ask for
 * an equal list. Build looks in the cache, otherwise runs the steps on a temporary sprite and
 * stores the result. BuildAsync hands out a proxy at once and queues a job whose Run calls the
 * same Build on the worker thread, then points the proxy at the result. The cache is reached from
 * both sides, so cacheLock_ guards each access to it, while the drawing itself runs outside that
 * lock.
 */
#include "parts/construction/construction_worker.h"

#include "parts/construction/construction_steps.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

// Like the other queries, this reads built_ once and uses that one pointer for both the test and
// the call. Answers can change between two calls when Run finishes in between, for example a width
// of 0 and then the real one.
uint8_t* CConstructionThreadSurface::GetPixelAddress(int x, int y)
{
    ISurface* built = built_.Get();
    return built != nullptr ? built->GetPixelAddress(x, y) : nullptr;
}

uint8_t* CConstructionThreadSurface::GetAlphaAddress(int x, int y)
{
    ISurface* built = built_.Get();
    return built != nullptr ? built->GetAlphaAddress(x, y) : nullptr;
}

int CConstructionThreadSurface::GetWidth()
{
    ISurface* built = built_.Get();
    return built != nullptr ? built->GetWidth() : 0;
}

int CConstructionThreadSurface::GetHeight()
{
    ISurface* built = built_.Get();
    return built != nullptr ? built->GetHeight() : 0;
}

int CConstructionThreadSurface::GetBitsPerPixel()
{
    ISurface* built = built_.Get();
    return built != nullptr ? built->GetBitsPerPixel() : 0;
}

int CConstructionThreadSurface::GetPitch()
{
    ISurface* built = built_.Get();
    return built != nullptr ? built->GetPitch() : 0;
}

int CConstructionThreadSurface::GetAlphaPitch()
{
    ISurface* built = built_.Get();
    return built != nullptr ? built->GetAlphaPitch() : 0;
}

bool CConstructionThreadSurface::HasPixels()
{
    ISurface* built = built_.Get();
    return built != nullptr && built->HasPixels();
}

bool CConstructionThreadSurface::HasAlpha()
{
    ISurface* built = built_.Get();
    return built != nullptr && built->HasAlpha();
}

bool CConstructionThreadSurface::Run()
{
    // The flag is dropped after the build: a picture cut short by a failed step is still shown,
    // and only a missing surface makes the job fail.
    bool failed = false;
    SurfaceHolder surface = worker_.Build(list_, failed);
    if (!surface) {
        return false;
    }
    // Once set it never changes, so a query may keep the borrowed pointer after the holder's lock.
    built_ = surface;
    return true;
}

CConstructionWorker::~CConstructionWorker()
{
    // The thread has to end here, while cacheLock_ and cache_ still exist, because a running job
    // uses both through Build.
    Stop();
    ClearQueue();
    thread::CCriticalLock lock(cacheLock_);
    cache_.clear();
}

SurfaceHolder CConstructionWorker::Build(const CConstructionProcessList& list, bool& failed)
{
    failed = false;
    if (list.Empty()) {
        return {};
    }
    if (SurfaceHolder cached = FindSurface(list, &failed)) {
        return cached;
    }
    SurfaceHolder surface;
    {
        CSpriteSurface target;
        for (const CConstructionProcess& step : list) {
            // Unknown commands are passed over without marking the build as failed.
            if (!IsConstructionCommand(step.command)) {
                continue;
            }
            if (!RunConstructionStep(target, step)) {
                failed = true;
                // The remaining steps are not run, but what has been drawn so far is kept and
                // cached together with the failure.
                break;
            }
        }
        // The holder carries the picture out of the block, since target is destroyed at its end.
        surface = target.GetSurface();
    }
    // Also reached when no step failed, as with a list of unknown commands only. Nothing is
    // cached, so the next request builds again.
    if (!surface) {
        failed = true;
        return {};
    }
    AddSurface(surface, list, failed);
    return surface;
}

SurfaceHolder CConstructionWorker::BuildAsync(const CConstructionProcessList& list)
{
    if (!IsRunning() && !Start()) {
        return {};
    }
    // The cache is not consulted here; that happens when the job runs. The local holder exists
    // before Push, so the proxy is still alive for the return even if the job finishes first.
    SurfaceHolder proxy(new CConstructionThreadSurface(*this, list));
    auto* surface = static_cast<CConstructionThreadSurface*>(proxy.Get());
    Push(new thread::CLockedWorkerThread<CConstructionThreadSurface>(surface,
                                                                     &CConstructionThreadSurface::Run));
    return proxy;
}

bool CConstructionWorker::IsBusy()
{
    return IsWorkPending();
}

SurfaceHolder CConstructionWorker::FindSurface(const CConstructionProcessList& list, bool* failed)
{
    thread::CCriticalLock lock(cacheLock_);
    for (const SEntry& entry : cache_) {
        if (*entry.key == list) {
            if (failed != nullptr) {
                *failed = entry.failed;
            }
            // The holder is copied while the lock is held, so Purge counts the caller's reference
            // before it decides about this entry.
            return entry.surface;
        }
    }
    return {};
}

void CConstructionWorker::AddSurface(const SurfaceHolder& surface, const CConstructionProcessList& list,
                                     bool failed)
{
    // Purge takes cacheLock_ itself, so it runs before the lock below.
    Purge();
    if (!surface) {
        return;
    }
    thread::CCriticalLock lock(cacheLock_);
    // Two threads can build equal lists at once, as Build draws without the lock. The first entry
    // stays, with its own failure flag.
    for (const SEntry& entry : cache_) {
        if (*entry.key == list) {
            return;
        }
    }
    cache_.push_back({std::make_unique<CConstructionProcessList>(list), surface, failed});
}

void CConstructionWorker::Purge()
{
    thread::CCriticalLock lock(cacheLock_);
    for (size_t i = 0; i < cache_.size();) {
        ISurface* surface = cache_[i].surface.Get();
        // A count of 2 after one more reference means the cache held the only one.
        const int32_t count = surface != nullptr ? surface->AddRef() : 0;
        if (surface != nullptr) {
            surface->Release();
        }
        // With a sprite also holding the surface the count is 3 and the entry stays. After an
        // erase the next entry moves into slot i, so i advances only when one is kept.
        if (count == 2 || surface == nullptr) {
            cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

size_t CConstructionWorker::CacheSize()
{
    thread::CCriticalLock lock(cacheLock_);
    return cache_.size();
}

}  // namespace partsengine
