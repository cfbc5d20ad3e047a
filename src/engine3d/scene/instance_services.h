// What scene instances and their views ask of the model, motion, skeleton,
// collision and particle classes. Those classes live in the model and
// rendering libraries; the engine hands the scene one services object that
// makes skeletons and motion slots and reads loaded models and effects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math3d.h"
#include "engine3d/core/resource_cache_object.h"

namespace lumboengine {

class CInstance;
class CParticleEffect;
class CResourceManager;
class CSkeleton;

// The begin, end and loop range of a motion table entry.
struct SMotionRange {
    float begin = 0.0f;
    float end = 0.0f;
    float loopBegin = 0.0f;
    float loopEnd = 0.0f;
};

// A loaded model (poly data) as an instance reads it.
class IInstanceModel {
public:
    virtual ~IInstanceModel() = default;
    virtual const std::string& GetModelName() const = 0;
    // An object named exactly "collision" is present.
    virtual bool HasCollisionObject() const = 0;
    virtual math3d::SVector3 GetBaseOffset() const = 0;
    virtual float GetBaseScale() const = 0;
    virtual float GetBoundingMargin() const = 0;
    // The first motion table entry of exactly that name.
    virtual bool FindMotion(const std::string& name, SMotionRange& range) const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    // False for an entry without material.
    virtual bool GetMaterialName(int32_t index, std::string& name) const = 0;
    virtual int32_t GetBoneCount() const = 0;
    virtual int32_t GetTextureMemorySize() const = 0;
    virtual std::string GetInfoText() const = 0;
    virtual std::string GetTextureText() const = 0;
    // In the model's own coordinates.
    virtual bool GetHeight(float x, float z, float& height) const = 0;
    // The segment's meeting with the height grid nearest in the matrix's
    // depth, all in the model's own coordinates; the hit is written only on success.
    virtual bool IntersectSegment(const math3d::SVector3& from, const math3d::SVector3& to,
                                  const math3d::SMatrix44& viewProjection, math3d::SVector3& hit) const = 0;
};

// The per-frame colour values of a motion's keys.
struct SMotionColours {
    math3d::SVector4 multiply{1.0f, 1.0f, 1.0f, 1.0f};
    math3d::SVector4 add{0.0f, 0.0f, 0.0f, 0.0f};
    float alpha = 1.0f;
};

// Holder of one loaded motion and its name.
class IMotionSlot {
public:
    virtual ~IMotionSlot() = default;
    // Empties the name and releases the motion.
    virtual void Clear() = 0;
    // Clears, then loads the motion file of the folder and the motion name
    // through the motion cache; true at once for an empty motion name.
    virtual bool SetMotion(const std::string& folder, const std::string& motion,
                           CResourceManager& resources) = 0;
    virtual std::string GetName() const = 0;
    virtual bool HasMotion() const = 0;
    virtual int32_t GetTrackCount() const = 0;
    // The first track of exactly that name in the motion held; -1 without a
    // motion, when no track has the name, or for a slot that cannot search.
    virtual int32_t FindTrack(const std::string&) const { return -1; }
    // The motion's colour keys at the frame; the neutral values without keys.
    virtual SMotionColours GetColours(float frame) const = 0;
};

// One bone link of a skeleton: a sphere (0) or capsule (1) around a bone.
struct SSkeletonLink {
    int32_t shape = 0;
    math3d::SVector3 p;
    math3d::SVector3 q;
    float radius = 0.0f;
    int32_t bone = -1;
    std::vector<int32_t> bones;
};

class IInstanceSkeleton {
public:
    virtual ~IInstanceSkeleton() = default;
    // Bones, bone names, links, name and bone matrices.
    virtual void Empty() = 0;
    virtual bool Load(CResourceCacheEntry& polyData, CResourceManager& resources) = 0;
    virtual void ResetBones() = 0;
    virtual void ApplyMotion(IMotionSlot& slot, float frame, int32_t elapsedMs) = 0;
    virtual void ApplyBlendedMotion(IMotionSlot& slot, float frame, IMotionSlot& next, float nextFrame,
                                    float weight) = 0;
    virtual const std::vector<math3d::SMatrix44>& GetBoneMatrices() const = 0;
    virtual int32_t GetBoneCount() const = 0;
    virtual bool GetBoneRotation(int32_t bone, math3d::SQuaternion& rotation) const = 0;
    virtual std::vector<SSkeletonLink> GetLinks() const = 0;
    // The model library's skeleton behind this one, whose bone settings and
    // links may be read and changed on the main thread; null for a skeleton
    // of any other kind.
    virtual CSkeleton* GetModelSkeleton() { return nullptr; }
};

// The scene's collision state; it holds its own lock during each call.
class ICollisionWorld {
public:
    virtual ~ICollisionWorld() = default;
    // Gathers the instance's collision triangles at its position in place of earlier ones.
    virtual bool SetInstance(CInstance& instance) = 0;
    virtual void RemoveInstance(CInstance& instance) = 0;
    virtual void Rebuild() = 0;
};

// The frame range of a particle effect over its emitters, and its loop (-1 when not set).
struct SEffectRange {
    int32_t first = 0;
    int32_t last = 0;
    int32_t loopStart = -1;
    int32_t loopEnd = -1;
};

class IInstanceServices {
public:
    virtual ~IInstanceServices() = default;
    virtual std::unique_ptr<IInstanceSkeleton> MakeSkeleton() = 0;
    virtual std::unique_ptr<IMotionSlot> MakeMotionSlot() = 0;
    // The model of a poly data entry; null for none.
    virtual const IInstanceModel* GetModel(const CResourceCacheEntry* polyData) = 0;
    virtual SEffectRange GetEffectRange(const CParticleEffect& effect) = 0;
};

}  // namespace lumboengine
