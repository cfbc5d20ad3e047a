// An instance's skeleton and motion slots over the model library: motions are
// the motion cache's motion data, held by name; the skeleton is built from the
// loaded poly data's bone table (and the bone file beside the model) and is
// posed from those motions each frame.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine3d/models/motion_data.h"
#include "engine3d/models/skeleton.h"
#include "engine3d/scene/instance_services.h"

namespace lumboengine {

// One motion of the motion cache, by name.
class CModelMotionSlot final : public IMotionSlot {
public:
    void Clear() override { slot_.Clear(); }
    bool SetMotion(const std::string& folder, const std::string& motion,
                   CResourceManager& resources) override;
    std::string GetName() const override { return slot_.name; }
    bool HasMotion() const override { return static_cast<bool>(slot_.motion); }
    int32_t GetTrackCount() const override;
    int32_t FindTrack(const std::string& name) const override;
    // The motion's object colour keys at the frame.
    SMotionColours GetColours(float frame) const override;

    // Null while the slot holds no motion.
    const CMotionData* GetMotion() const { return slot_.motion.Get(); }

private:
    CMotionSlot slot_;
};

// The motion data a slot holds; null for an empty slot or one made elsewhere.
const CMotionData* MotionDataOf(const IMotionSlot* slot);

// The model library's skeleton. Poses only from motion slots of the model
// library; any other slot leaves the bones as they are.
//
// Load runs on the job thread while the main thread resets and poses the
// skeleton every frame: a load builds a skeleton of its own and leaves it
// under the lock; every other call (all on the main thread) takes it in
// first, so the bones and matrices it hands out change only on that thread.
class CModelSkeleton final : public IInstanceSkeleton {
public:
    // Bone files are read through files (the engine's paths by default).
    explicit CModelSkeleton(IBoneFileReader& files = DiskBoneFileReader()) : files_(files) {}

    void Empty() override;
    // False for an entry that is not poly data (nothing changes), or when the
    // skeleton does not build (what was built is taken in all the same, as
    // the model library's skeleton keeps it). Safe on the job thread.
    bool Load(CResourceCacheEntry& polyData, CResourceManager& resources) override;
    void ResetBones() override;
    void ApplyMotion(IMotionSlot& slot, float frame, int32_t elapsedMs) override;
    void ApplyBlendedMotion(IMotionSlot& slot, float frame, IMotionSlot& next, float nextFrame,
                            float weight) override;
    const std::vector<math3d::SMatrix44>& GetBoneMatrices() const override;
    int32_t GetBoneCount() const override;
    bool GetBoneRotation(int32_t bone, math3d::SQuaternion& rotation) const override;
    std::vector<SSkeletonLink> GetLinks() const override;
    // Takes in a finished load first, as every main-thread call does.
    CSkeleton* GetModelSkeleton() override;

    const CSkeleton& Skeleton() const;

private:
    // Takes in a skeleton a load left.
    void Adopt() const;

    IBoneFileReader& files_;
    mutable std::mutex mutex_;
    mutable std::optional<CSkeleton> loaded_;
    mutable CSkeleton skeleton_;
};

}  // namespace lumboengine
