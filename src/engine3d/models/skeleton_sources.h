// The skeleton's model and motions from the loaded resources: the bone
// hierarchy and file path of poly data, and the poses and blends of motion data.
#pragma once

#include <vector>

#include "base/math3d.h"
#include "engine3d/models/skeleton.h"

namespace lumboengine {

class CMotionData;
class CPolyData;

// The bone parents in bone-table order and the model's path.
SSkeletonModel MakeSkeletonModel(const CPolyData& poly);

// A motion of the motion cache as the skeleton plays it. Holds the motion
// by reference: the caller keeps it alive while the skeleton uses it.
class CMotionDataSkeletonMotion final : public ISkeletonMotion {
public:
    explicit CMotionDataSkeletonMotion(const CMotionData& motion) : motion_(motion) {}

    std::vector<SSkeletonKey> GetPose(float frame) const override;
    // Blends with another motion of the cache (a track the other lacks keeps
    // this motion's key); with any other motion the matrices stay as they are.
    void ComputeBlendedBoneMatrices(float frame, const ISkeletonMotion& other, float otherFrame, float weight,
                                    std::vector<math3d::SMatrix44>& matrices) const override;

    const CMotionData& Motion() const { return motion_; }

private:
    const CMotionData& motion_;
};

}  // namespace lumboengine
