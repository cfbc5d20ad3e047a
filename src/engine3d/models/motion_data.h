// One loaded motion, shared read-only by every instance that plays it: the
// bone tracks of a ".mot" file with their parents resolved, sampled at a frame
// into a pose or blended with another motion into bone matrices, and the key
// lists of its "モーション追加データ." definition that animate colours,
// opacity and texture frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/core/resource_cache_object.h"
#include "engine3d/models/animated_mesh.h"
#include "engine3d/models/mot_file.h"
#include "engine3d/models/skeleton.h"

class IEXTreeReader;

namespace fileimage {
class CFileImageAnalyser;
}

namespace lumboengine {

class CResourceManager;

struct SColorKey {
    int32_t frame = 0;
    int32_t type = 1;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct SScalarKey {
    int32_t frame = 0;
    int32_t type = 1;
    float value = 0.0f;
};

struct STextureKey {
    int32_t frame = 0;
    int32_t type = 0;
    int32_t texture = 0;
};

struct SMotionDataTrack {
    std::string name;
    int32_t boneId = -1;
    int32_t parentId = -1;
    // Index of the parent track; -1 for a root (also for a track that would
    // close a parent cycle).
    int32_t parent = -1;
    std::vector<SMotionKey> keys;
};

using SMotionPose = std::vector<SMotionKey>;

template <class Key>
using MeshKeyMap = std::unordered_map<std::string, std::vector<Key>>;

class CMotionData : public CResourceCacheObject<CMotionData> {
public:
    CMotionData(std::string name, CResourceCacheBase* cache);

    // The motion file, then the additional data of the definition tree (may
    // be null); false only when the file does not read.
    bool Load(const uint8_t* data, size_t size, IEXTreeReader* definition);
    // Empties the seven key lists and reads them again; false when a frame
    // name does not parse (the lists read before it stay).
    bool ReloadAdditionalData(IEXTreeReader* definition);

    // The first track of exactly that name; -1 when none.
    int32_t FindTrack(const std::string& name) const;
    // One key per track: frame 0 or below (and NaN) gives each first key,
    // past the last frame the last key; between keys positions are
    // interpolated linearly and rotations spherically. No keys give the
    // default key.
    SMotionPose GetPose(float frame) const;
    // One world matrix per track of A: A at frame fa blended with B at frame
    // fb by the weight, each track's local matrix times its parent's world
    // matrix. B must have as many tracks as A.
    static void ComputeBlendedBoneMatrices(const CMotionData& a, float fa, float fb, const CMotionData& b,
                                           float weight, std::vector<math3d::SMatrix44>& out);

    int32_t frameCount = 0;
    std::vector<SMotionDataTrack> tracks;
    // Tracks with every parent before its children.
    std::vector<int32_t> order;
    std::vector<SColorKey> objectMulColor;
    std::vector<SColorKey> objectAddColor;
    std::vector<SScalarKey> objectAlpha;
    MeshKeyMap<SColorKey> meshMulColor;
    MeshKeyMap<SColorKey> meshAddColor;
    MeshKeyMap<SScalarKey> meshAlpha;
    MeshKeyMap<STextureKey> meshTexture;

private:
    void ClearAdditionalData();
    void ResolveParents();
    bool ReadAdditionalData(IEXTreeReader* definition);
};

// A motion as the skeleton poses from it. Blends only with another motion
// seen the same way; any other leaves the matrices as they were.
class CSkeletonMotion final : public ISkeletonMotion {
public:
    explicit CSkeletonMotion(const CMotionData& motion) : motion_(motion) {}

    std::vector<SSkeletonKey> GetPose(float frame) const override;
    void ComputeBlendedBoneMatrices(float frame, const ISkeletonMotion& other, float otherFrame, float weight,
                                    std::vector<math3d::SMatrix44>& matrices) const override;

private:
    const CMotionData& motion_;
};

// The texture index at the frame: the last key at or before it, the first
// key's before the first key; 0 without keys.
int32_t GetTextureKeyAt(const std::vector<STextureKey>& keys, float frame);

// The motion's key lists at a frame; keys of types 1 and 2 fill linearly. No
// keys give (1, 1, 1, 1) for the multiply colour, (0, 0, 0, 0) for the add
// colour and 1.0 for the alpha.
math3d::SVector4 InterpolateMulColorKeys(const std::vector<SColorKey>& keys, float frame);
math3d::SVector4 InterpolateColorKeys(const std::vector<SColorKey>& keys, float frame);
float InterpolateScalarKeys(const std::vector<SScalarKey>& keys, float frame);

// Every mesh's value at the frame from the motion's mesh keys over the base
// (the instance's value with the object keys already applied): the multiply
// colour times the base, the add colour plus the base, the alpha times the
// base, the texture frame of the keys. A mesh without keys, and every mesh
// without a motion, gets the base (texture frame 0).
void ApplyDiffuseAnimation(const math3d::SVector4& base, const CMotionData* motion, AnimatedMeshes meshes,
                           float frame);
void ApplyAmbientAnimation(const math3d::SVector4& base, const CMotionData* motion, AnimatedMeshes meshes,
                           float frame);
void ApplyAlphaAnimation(float base, const CMotionData* motion, AnimatedMeshes meshes, float frame);
void ApplyTextureAnimation(const CMotionData* motion, AnimatedMeshes meshes, float frame);

// The 24-byte record an instance keeps before each of its motion slots.
struct SMotionPlayRecord {
    int32_t value = 0;
    float values[5] = {};
};
// False, with nothing read, when fewer than 24 bytes remain.
bool ReadMotionPlayRecord(fileimage::CFileImageAnalyser& in, SMotionPlayRecord& record);

// An instance's hold on one motion by name.
class CMotionSlot {
public:
    // Drops the motion held; an empty name leaves the slot empty (true).
    // False, with the slot empty, when the motion does not load.
    bool SetMotion(CResourceManager& manager, const std::string& folder, const std::string& name);
    void Clear();

    common::CInterfacePtr<CMotionData> motion;
    std::string name;
};

}  // namespace lumboengine
