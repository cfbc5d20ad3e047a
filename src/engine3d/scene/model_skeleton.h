// An instance's skeleton and motion slots over the model library: motions are
// the motion cache's motion data, held by name; the skeleton is built from the
// loaded poly data's bone table (and the bone file beside the model) and is
// posed from those motions each frame.
#pragma once

#include <memory>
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
class CModelSkeleton final : public IInstanceSkeleton {
public:
    // Bone files are read through files (the engine's paths by default).
    explicit CModelSkeleton(IBoneFileReader& files = DiskBoneFileReader()) : files_(files) {}

    void Empty() override { skeleton_ = CSkeleton(); }
    // False for an entry that is not poly data, or when the skeleton does not build.
    bool Load(CResourceCacheEntry& polyData, CResourceManager& resources) override;
    void ResetBones() override { skeleton_.ResetOffsets(); }
    void ApplyMotion(IMotionSlot& slot, float frame, int32_t elapsedMs) override;
    void ApplyBlendedMotion(IMotionSlot& slot, float frame, IMotionSlot& next, float nextFrame,
                            float weight) override;
    const std::vector<math3d::SMatrix44>& GetBoneMatrices() const override { return skeleton_.boneMatrices; }
    int32_t GetBoneCount() const override { return static_cast<int32_t>(skeleton_.bones.size()); }
    bool GetBoneRotation(int32_t bone, math3d::SQuaternion& rotation) const override;
    std::vector<SSkeletonLink> GetLinks() const override;

    const CSkeleton& Skeleton() const { return skeleton_; }

private:
    IBoneFileReader& files_;
    CSkeleton skeleton_;
};

}  // namespace lumboengine
