/*
 * Adapts poly data and motion data to the narrow model and motion interfaces the skeleton works
 * with. The model side is copied out, so the result no longer depends on the poly data, while
 * poses and blends are computed from the wrapped motion on each call.
 */
#include "engine3d/models/skeleton_sources.h"

#include "engine3d/models/motion_data.h"
#include "engine3d/models/poly_data.h"

namespace lumboengine {

SSkeletonModel MakeSkeletonModel(const CPolyData& poly)
{
    SSkeletonModel model;
    model.parents.reserve(poly.bones.size());
    for (const SPolyBone& bone : poly.bones) {
        model.parents.push_back(bone.parent);
    }
    model.path = poly.modelPath;
    return model;
}

std::vector<SSkeletonKey> CMotionDataSkeletonMotion::GetPose(float frame) const
{
    const SMotionPose pose = motion_.GetPose(frame);
    std::vector<SSkeletonKey> keys(pose.size());
    for (size_t i = 0; i < pose.size(); ++i) {
        const SMotionKey& key = pose[i];
        // Array order is kept, with the real part last, as in the key's identity default.
        keys[i].rotation = {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]};
        keys[i].position = {key.position[0], key.position[1], key.position[2]};
    }
    return keys;
}

void CMotionDataSkeletonMotion::ComputeBlendedBoneMatrices(float frame, const ISkeletonMotion& other,
                                                           float otherFrame, float weight,
                                                           std::vector<math3d::SMatrix44>& matrices) const
{
    // Only a motion of this same class holds motion data that the static blend can read.
    const auto* data = dynamic_cast<const CMotionDataSkeletonMotion*>(&other);
    if (data == nullptr) {
        return;
    }
    CMotionData::ComputeBlendedBoneMatrices(motion_, frame, otherFrame, data->motion_, weight, matrices);
}

}  // namespace lumboengine
