// The skeleton of a model instance: one bone per model bone, posed from a
// motion each frame and turned into the bone world matrices the skinning
// reads. Bones that the ".bone" file marks as swing bones (hair, cloth) are
// not posed by the motion but follow a small physics step, solved by turning
// their swing ancestors toward where the bone should go, and are pushed apart
// by the collision spheres (links) hung on bones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/math3d.h"
#include "engine3d/models/bone_file.h"

namespace lumboengine {

// A bone's local rotation and position, as a motion gives them.
struct SSkeletonKey {
    math3d::SQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    math3d::SVector3 position;
};

// What the skeleton needs of a motion.
class ISkeletonMotion {
public:
    virtual ~ISkeletonMotion() = default;
    // One key per track at the frame.
    virtual std::vector<SSkeletonKey> GetPose(float frame) const = 0;
    // The world matrices of this motion at frame blended with other at
    // otherFrame by weight, one per track of this motion.
    virtual void ComputeBlendedBoneMatrices(float frame, const ISkeletonMotion& other, float otherFrame,
                                            float weight, std::vector<math3d::SMatrix44>& matrices) const = 0;
};

// What the skeleton needs of a model.
struct SSkeletonModel {
    // The table position of each bone's parent, -1 for a root.
    std::vector<int32_t> parents;
    // The model file's path; the bone file sits beside it.
    std::string path;
};

// Where ".bone" files are read from.
class IBoneFileReader {
public:
    virtual ~IBoneFileReader() = default;
    // False when there is no such file.
    virtual bool Read(const std::string& path, std::vector<uint8_t>& bytes) = 0;
};

// Reads files under the engine's paths.
IBoneFileReader& DiskBoneFileReader();

struct SSkeletonBone {
    int32_t index = 0;
    int32_t parent = -1;
    math3d::SQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    math3d::SVector3 position;
    // An extra translation and a scale, reset before every frame.
    math3d::SVector3 offset;
    math3d::SVector3 scale{1.0f, 1.0f, 1.0f};
    math3d::SMatrix44 world = math3d::SMatrix44::Identity();
    SBoneSettings settings;
    math3d::SVector3 force;
    math3d::SVector3 acceleration;
    math3d::SVector3 velocity;
    // A collision sphere of this bone touched another in the current step.
    bool collided = false;
    math3d::SVector3 previousWorldPosition;
};

inline constexpr float kSwingGravity = -9.8f;
inline constexpr int32_t kSwingSolvePasses = 5;
inline constexpr float kSwingSolveTolerance = 0.00001f;

class CSkeleton {
public:
    // Builds the bones from the model and reads the bone file beside it. A
    // missing or empty bone file leaves every bone at its defaults. False
    // without a model, for a parent outside the bone table or a parent chain
    // that comes back to a bone, and for a bone file that does not read (the
    // settings and links read before the failure stay).
    bool Load(const SSkeletonModel* model, IBoneFileReader& files = DiskBoneFileReader());
    // Poses from the motion (the first call takes its frame 0 for every bone),
    // runs the swing step over the elapsed time and updates the matrices.
    void ApplyMotion(float frame, const ISkeletonMotion* motion, float milliseconds);
    // The blended matrices of two motions, straight into the bone matrices;
    // nothing when either motion is missing.
    void ApplyBlend(float frameA, const ISkeletonMotion* motionA, const ISkeletonMotion* motionB,
                    float frameB, float weight);
    void ResetOffsets();
    void UpdateMatrices();
    // Writes the settings and links to the bone file path.
    bool Save() const;
    // One step of the swing simulation over dt seconds. With dt not above 0
    // only the pose is taken: the step divides by dt.
    void StepSwingBones(float dt, const std::vector<SSkeletonKey>& pose);

    std::vector<SSkeletonBone> bones;
    // Bone indices, every bone after all of its ancestors.
    std::vector<int32_t> hierarchyOrder;
    bool hasSwingBones = false;
    std::vector<SBoneLink> links;
    std::string boneFilePath;
    bool posed = false;
    // One per bone, in bone order.
    std::vector<math3d::SMatrix44> boneMatrices;

private:
    void Clear();
    void TakeFirstPose(const ISkeletonMotion* motion);
    void CollideLinks();
};

// Turns the swing ancestors of bone toward its previous world position moved
// by displacement; nothing for a bone outside the table or without swing.
void SolveBoneChainIk(CSkeleton& skeleton, int32_t bone, const math3d::SVector3& displacement);

}  // namespace lumboengine
