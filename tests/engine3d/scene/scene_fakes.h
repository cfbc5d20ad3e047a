// Stand-ins for the model, motion, skeleton and collision classes that
// instances and views use: each records what it was asked and answers what
// the test set up. Models and motions are cache entries made by the resource
// manager through a factory, so they go through the real caches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine3d/core/resource_fakes.h"
#include "engine3d/scene/instance.h"

namespace scenetest {

using lumboengine::CResourceCacheBase;
using lumboengine::CResourceCacheEntry;

// What a fake model answers; tests register one per model name.
struct SModelSpec {
    // With this set, an instance that loads the model enters itself in the collision world.
    bool collision = false;
    math3d::SVector3 baseOffset;
    float baseScale = 1.0f;
    // A test that sets its own margin should choose another value, or it cannot tell which of the
    // two was used.
    float margin = 0.5f;
    std::map<std::string, lumboengine::SMotionRange> motions;
    std::vector<std::string> materials;
    int32_t bones = 0;
    int32_t textureMemory = 0;
    // Height and segment answers; absent without a height grid.
    bool hasGrid = false;
    float height = 0.0f;
    math3d::SVector3 hit;
};

// Both a cache entry and an instance model. That lets CFakeServices::GetModel get from the entry
// an instance holds to the model answers with a cast.
class CFakeModel : public lumboengine::CResourceCacheObject<CFakeModel>, public lumboengine::IInstanceModel {
public:
    CFakeModel(std::string name, CResourceCacheBase* cache, SModelSpec spec)
        : CResourceCacheObject(std::move(name), cache), spec_(std::move(spec))
    {
    }
    const std::string& GetModelName() const override { return GetName(); }
    bool HasCollisionObject() const override { return spec_.collision; }
    math3d::SVector3 GetBaseOffset() const override { return spec_.baseOffset; }
    float GetBaseScale() const override { return spec_.baseScale; }
    float GetBoundingMargin() const override { return spec_.margin; }
    bool FindMotion(const std::string& name, lumboengine::SMotionRange& range) const override
    {
        const auto found = spec_.motions.find(name);
        // For an unknown motion the range is left as the caller had it.
        if (found == spec_.motions.end()) {
            return false;
        }
        range = found->second;
        return true;
    }
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(spec_.materials.size()); }
    bool GetMaterialName(int32_t index, std::string& name) const override
    {
        // at() throws for an index outside the list. A negative index turns into a huge one in the
        // cast and throws too.
        name = spec_.materials.at(static_cast<size_t>(index));
        return true;
    }
    int32_t GetBoneCount() const override { return spec_.bones; }
    int32_t GetTextureMemorySize() const override { return spec_.textureMemory; }
    std::string GetInfoText() const override { return "info " + GetName(); }
    std::string GetTextureText() const override { return "textures " + GetName(); }
    bool GetHeight(float, float, float& height) const override
    {
        // The height is written even without a grid, so the result alone tells whether it counts.
        // IntersectSegment does the same with its hit.
        height = spec_.height;
        return spec_.hasGrid;
    }
    bool IntersectSegment(const math3d::SVector3&, const math3d::SVector3&, const math3d::SMatrix44&,
                          math3d::SVector3& hit) const override
    {
        hit = spec_.hit;
        return spec_.hasGrid;
    }

private:
    // Private, so a model can neither live on the stack nor be deleted directly; it is held
    // through EntryPtr.
    ~CFakeModel() override = default;
    SModelSpec spec_;
};

class CFakeMotion : public lumboengine::CResourceCacheObject<CFakeMotion> {
public:
    CFakeMotion(std::string name, CResourceCacheBase* cache, int32_t tracks)
        : CResourceCacheObject(std::move(name), cache), tracks(tracks)
    {
    }
    // Instances compare this between two motions when they blend, so tests give motions equal or
    // different counts on purpose.
    const int32_t tracks;
    lumboengine::SMotionColours colours;

private:
    ~CFakeMotion() override = default;
};

// A factory over the fake one of the resource tests: models are made from
// the registered specs, motions carry the track count of their first byte.
// A gate, when set, holds every model load until it is opened.
class CSceneFactory : public resourcetest::CFakeFactory {
public:
    EntryPtr MakePolyData(const lumboengine::SPolyDataLoad& load) override
    {
        // Counted before the lookup, so loads of unknown names are included.
        ++polyLoads;
        // Has to come before the lock below: WaitAtGate takes the same mutex, and locking it twice
        // on one thread would hang. As the lookup follows the gate, a model registered while the
        // load waits is still found.
        WaitAtGate();
        std::lock_guard lock(mutex_);
        const auto found = models.find(load.name);
        // A name no test registered gives an empty pointer, which is how a failed load is played.
        if (found == models.end()) {
            return {};
        }
        lastCombine = load.combine;
        return EntryPtr(new CFakeModel(load.name, load.cache, found->second));
    }
    EntryPtr MakeMotionData(const std::string& name, CResourceCacheBase* cache, const uint8_t* data,
                            size_t size, IEXTreeReader*) override
    {
        ++motionLoads;
        // Without this check an empty file would have its first byte read. A file holding {3}
        // gives a motion of three tracks.
        if (size == 0) {
            return {};
        }
        return EntryPtr(new CFakeMotion(name, cache, data[0]));
    }

    void AddModel(const std::string& name, SModelSpec spec)
    {
        std::lock_guard lock(mutex_);
        // Registering a name again replaces its spec for later loads; models already made keep
        // their own copy.
        models[name] = std::move(spec);
    }
    void CloseGate()
    {
        std::lock_guard lock(mutex_);
        gateClosed_ = true;
    }
    void OpenGate()
    {
        {
            // The inner block gives the lock up before the notification, so the woken loads do not
            // run straight into a held mutex.
            std::lock_guard lock(mutex_);
            gateClosed_ = false;
        }
        gate_.notify_all();
    }
    // Returns once a model load waits at the closed gate.
    void WaitForWaiter()
    {
        // Close the gate first. With an open gate a load raises and lowers waiting_ without
        // letting go of the lock in between, so this wait would never see it.
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [this] { return waiting_ > 0; });
    }

    // The methods here use it under mutex_. A test that changes it directly has to be sure that no
    // load is running.
    std::map<std::string, SModelSpec> models;
    std::atomic<bool> lastCombine{false};

private:
    void WaitAtGate()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // Tells WaitForWaiter that a load has arrived. The condition variable serves both
        // directions, so all waiters are woken and each checks its own condition again.
        gate_.notify_all();
        gate_.wait(lock, [this] { return !gateClosed_; });
        --waiting_;
    }

    std::mutex mutex_;
    std::condition_variable gate_;
    bool gateClosed_ = false;
    int waiting_ = 0;
};

class CFakeMotionSlot : public lumboengine::IMotionSlot {
public:
    void Clear() override
    {
        name_.clear();
        motion_.Reset();
    }
    bool SetMotion(const std::string& folder, const std::string& motion,
                   lumboengine::CResourceManager& resources) override
    {
        // The old motion goes first, so a failed load leaves the slot empty and not on the
        // previous motion. An empty name just clears the slot and counts as success.
        Clear();
        if (motion.empty()) {
            return true;
        }
        motion_ = resources.GetMotionEntry(folder, motion);
        if (!motion_) {
            return false;
        }
        // Set after the load has succeeded, so GetName and HasMotion agree.
        name_ = motion;
        return true;
    }
    std::string GetName() const override { return name_; }
    bool HasMotion() const override { return static_cast<bool>(motion_); }
    int32_t GetTrackCount() const override
    {
        // The cast relies on the entry coming from CSceneFactory, whose motions are CFakeMotion
        // objects.
        return motion_ ? static_cast<const CFakeMotion*>(motion_.Get())->tracks : 0;
    }
    lumboengine::SMotionColours GetColours(float) const override
    {
        return motion_ ? static_cast<const CFakeMotion*>(motion_.Get())->colours
                       : lumboengine::SMotionColours{};
    }

private:
    std::string name_;
    CResourceCacheBase::EntryPtr motion_;
};

// Records the poses; bones and links as the test sets them.
class CFakeSkeleton : public lumboengine::IInstanceSkeleton {
public:
    // Keeps the address of the switch, not its value, so a test can make loads fail after the
    // skeleton exists. The switch has to outlive the skeleton.
    explicit CFakeSkeleton(const bool* failLoads) : failLoads_(failLoads) {}
    // The poses and the counters stay, so a test can still read what happened before the skeleton
    // was emptied.
    void Empty() override
    {
        matrices.clear();
        links.clear();
        rotations.clear();
        ++empties;
    }
    bool Load(CResourceCacheEntry&, lumboengine::CResourceManager&) override
    {
        // Failed loads are counted as well.
        ++loads;
        return !*failLoads_;
    }
    void ResetBones() override { ++resets; }
    void ApplyMotion(lumboengine::IMotionSlot& slot, float frame, int32_t elapsedMs) override
    {
        poses.push_back(slot.GetName() + "@" + std::to_string(frame) + "/" + std::to_string(elapsedMs));
    }
    void ApplyBlendedMotion(lumboengine::IMotionSlot& slot, float frame, lumboengine::IMotionSlot& next,
                            float nextFrame, float weight) override
    {
        poses.push_back(slot.GetName() + "@" + std::to_string(frame) + "+" + next.GetName() + "@" +
                        std::to_string(nextFrame) + "*" + std::to_string(weight));
    }
    const std::vector<math3d::SMatrix44>& GetBoneMatrices() const override { return matrices; }
    int32_t GetBoneCount() const override { return static_cast<int32_t>(matrices.size()); }
    bool GetBoneRotation(int32_t bone, math3d::SQuaternion& rotation) const override
    {
        // The cast turns a negative bone into a very large index, so one comparison refuses both
        // ends and leaves the rotation untouched.
        if (static_cast<size_t>(bone) >= rotations.size()) {
            return false;
        }
        rotation = rotations[static_cast<size_t>(bone)];
        return true;
    }
    std::vector<lumboengine::SSkeletonLink> GetLinks() const override { return links; }

    std::vector<math3d::SMatrix44> matrices;
    std::vector<math3d::SQuaternion> rotations;
    std::vector<lumboengine::SSkeletonLink> links;
    std::vector<std::string> poses;
    int loads = 0;
    int resets = 0;
    int empties = 0;

private:
    const bool* failLoads_;
};

// Locked because the calls can come from the job thread while the test thread reads.
class CRecordingCollisionWorld : public lumboengine::ICollisionWorld {
public:
    bool SetInstance(lumboengine::CInstance& instance) override
    {
        std::lock_guard lock(mutex_);
        // The position is noted before the failure is answered, so refused registrations count in
        // SetCount too.
        sets.push_back(instance.GetPosition());
        return !fail;
    }
    void RemoveInstance(lumboengine::CInstance&) override
    {
        std::lock_guard lock(mutex_);
        ++removes;
    }
    void Rebuild() override
    {
        std::lock_guard lock(mutex_);
        ++rebuilds;
    }
    // Reads the count under the lock. Reading the public fields directly is for moments when no
    // job is running.
    size_t SetCount()
    {
        std::lock_guard lock(mutex_);
        return sets.size();
    }

    std::mutex mutex_;
    std::vector<math3d::SVector3> sets;
    int removes = 0;
    int rebuilds = 0;
    std::atomic<bool> fail{false};
};

// Effects are other classes: the effect pointer the factory hands out stands
// for the range the test set.
class CFakeServices : public lumboengine::IInstanceServices {
public:
    std::unique_ptr<lumboengine::IInstanceSkeleton> MakeSkeleton() override
    {
        auto skeleton = std::make_unique<CFakeSkeleton>(&failSkeletons);
        // A plain pointer to the newest skeleton. The caller owns the skeleton, so this must not
        // be used after the instance holding it is gone, and making another instance may move it
        // on.
        lastSkeleton = skeleton.get();
        return skeleton;
    }
    std::unique_ptr<lumboengine::IMotionSlot> MakeMotionSlot() override
    {
        return std::make_unique<CFakeMotionSlot>();
    }
    const lumboengine::IInstanceModel* GetModel(const CResourceCacheEntry* polyData) override
    {
        // Gives null for a null entry and for an entry that is not a fake model.
        return dynamic_cast<const CFakeModel*>(polyData);
    }
    lumboengine::SEffectRange GetEffectRange(const lumboengine::CParticleEffect&) override
    {
        return effectRange;
    }

    bool failSkeletons = false;
    CFakeSkeleton* lastSkeleton = nullptr;
    lumboengine::SEffectRange effectRange;
};

// Holds the job queue: the gate job runs and blocks the queue until released.
class CJobQueueHold {
public:
    explicit CJobQueueHold(thread::CWorkerQueueThread& jobs)
    {
        // The job captures its own shared pointer, so mutex and condition stay valid until the job
        // has returned, even if the hold is destroyed first.
        auto state = state_;
        jobs.Push(new thread::CWorkerThread([state]() {
            std::unique_lock lock(state->mutex);
            state->running = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&state] { return state->released; });
        }));
        std::unique_lock lock(state_->mutex);
        // Waiting until the gate job runs makes sure that a job pushed after this constructor
        // finds the queue already blocked.
        state_->changed.wait(lock, [this] { return state_->running; });
    }
    // Releases even when a failed assertion leaves the test early; otherwise the queue would stay
    // blocked for good.
    ~CJobQueueHold() { Release(); }
    // A copy would share the state, and the first of the two to be destroyed would open the queue
    // for both.
    CJobQueueHold(const CJobQueueHold&) = delete;
    CJobQueueHold& operator=(const CJobQueueHold&) = delete;

    void Release()
    {
        {
            std::lock_guard lock(state_->mutex);
            // Setting the flag again does no harm, so a test may call Release itself and leave the
            // second call to the destructor.
            state_->released = true;
        }
        state_->changed.notify_all();
    }

private:
    struct SState {
        std::mutex mutex;
        std::condition_variable changed;
        bool running = false;
        bool released = false;
    };
    std::shared_ptr<SState> state_ = std::make_shared<SState>();
};

}  // namespace scenetest
