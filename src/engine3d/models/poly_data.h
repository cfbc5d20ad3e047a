// One loaded polygon model, shared read-only by every instance that shows it:
// the vertex and normal tables, the meshes with their materials and flags, the
// bones and what the model's definition entry adds (offset, scale, motions).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/math3d.h"
#include "engine3d/core/resource_cache_object.h"
#include "engine3d/models/height_map.h"
#include "engine3d/models/poly_material.h"
#include "engine3d/models/poly_mesh.h"

class IEXTreeReader;

namespace lumboengine {

// Most distinct bones one mesh may use.
inline constexpr int32_t kPolyBoneLimit = 256;
// Material indices of the combined texture pages start here.
inline constexpr int32_t kAtlasMaterialBase = 1000;
// Side of a combined texture page.
inline constexpr int32_t kAtlasPageSize = 2048;
// Model files store lengths in inches; the engine works in metres.
inline constexpr float kPolPositionScale = 0.0254f;

struct SPolyBone {
    std::string name;
    int32_t parent = -1;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    float position[3] = {};
};

struct SPolyVertex {
    float position[3] = {};
    // Bone-table positions (-1 for a weight whose bone id matched no bone) and
    // their weights, at most four.
    std::vector<int32_t> bones;
    std::vector<float> weights;
};

struct SPolyNormal {
    float direction[3] = {};
    int32_t vertex = 0;
    int32_t object = 0;
    int32_t key = 0;
};

struct SPolyMotionEntry {
    std::string key;
    std::string motionName;
    float firstFrame = 0.0f;
    float lastFrame = 0.0f;
    float loopFirstFrame = 0.0f;
    float loopLastFrame = 0.0f;
};

class CPolyData : public CResourceCacheObject<CPolyData> {
public:
    CPolyData(std::string name, CResourceCacheBase* cache);

    // The ".pol" bytes into meshes, materials (textures from the source) and
    // bones, then the definition entry (may be null), back faces, combined
    // texture pages, mesh order, merging when asked, and the height triangles.
    bool Load(const uint8_t* data, size_t size, IEXTreeReader* definition, const std::string& modelPath,
              IPolyTextureSource& textures, bool merge);
    // The definition entry again: flags reset, back faces added again, the
    // height map made again from the meshes the entry now names.
    void ReloadAdditionalData(IEXTreeReader* definition);

    bool GetBoneName(int32_t index, std::string& name) const;
    bool GetBoneParent(int32_t index, int32_t& parent) const;
    int32_t FindRootBone() const;
    std::vector<int32_t> GetRootBones() const;
    bool GetBoundingBox(math3d::SVector3& minimum, math3d::SVector3& maximum) const;
    std::string GetModelInfo() const;
    std::string GetTextureInfo() const;
    int64_t EstimateTextureMemory() const;
    // The corner positions of every triangle of the meshes the predicate takes;
    // false at a corner outside the vertex table.
    bool CollectTriangles(const std::function<bool(const SPolyMesh&)>& select,
                          std::vector<SInputTriangle>& triangles) const;
    // Every vertex position through M (divided by w when it is neither 0 nor 1), z negated.
    std::vector<math3d::SVector3> GetTransformedPositions(const math3d::SMatrix44& matrix) const;
    std::vector<int32_t> GetFbxPolygonIndices() const;
    std::vector<SPolyMesh*> FindMeshesByName(const std::string& name, bool partial) const;
    const SPolyMotionEntry* FindMotionEntry(const std::string& key) const;
    const SPolyMotionEntry* FindMotionEntryByMotionName(const std::string& motionName) const;

    // Materials.
    void InsertMaterial(int32_t index, std::unique_ptr<SPolyMaterial> material);
    int32_t ResolveSubMaterial(int32_t index, int32_t subMaterial) const;
    SPolyMaterial* FindMaterial(int32_t index, int32_t subMaterial) const;
    bool AnyNormalTexture() const;
    bool RemoveMaterial(const SPolyMaterial* material);
    bool CanJoinAtlas(const SPolyMesh& mesh) const;

    float offset[3] = {};
    float scale = 1.0f;
    float shadowBoneRadius = 0.1f;
    std::vector<SPolyMotionEntry> motions;
    int32_t boneLimit = kPolyBoneLimit;
    std::map<int32_t, std::unique_ptr<SPolyMaterial>> materials;
    int32_t atlasMaterialBase = kAtlasMaterialBase;
    std::vector<SPolyBone> bones;
    std::vector<std::unique_ptr<SPolyMesh>> meshes;
    std::vector<SPolyVertex> vertices;
    std::vector<SPolyNormal> normals;
    std::string modelPath;
    int32_t triangleCount = 0;
    std::vector<std::array<float, 3>> tangents;
    // The ground of the height-collision meshes, in the model's own coordinates.
    CHeightMap heightMap;
    float boundingRadius = 0.0f;

private:
    struct SNormalHash {
        size_t operator()(const SPolyNormal& normal) const;
    };
    struct SNormalEqual {
        bool operator()(const SPolyNormal& a, const SPolyNormal& b) const;
    };

    void Reset();
    bool ParsePolStream(const uint8_t* data, size_t size, IPolyTextureSource& textures);
    bool BuildMaterials(const CPolFile& pol, IPolyTextureSource& textures);
    void BuildBones(const CPolFile& pol);
    bool BuildMeshes(const CPolFile& pol);
    bool BuildObjectMeshes(const SPolObject& object, int32_t objectPosition);
    bool MakeMeshes(const SPolObject& object, int32_t key, const std::vector<SPolyTriangle>& triangles);
    void ComputeTangents();
    void ReadAdditionalData(IEXTreeReader* definition);
    void ReadMeshAdditionalData(IEXTreeReader* definition);
    void ReadMotionTable(IEXTreeReader* definition);
    void AddBackFaces();
    void CountTriangles();
    bool CombineTextures(IPolyTextureSource& textures);
    void MergeMeshes();
    bool BuildHeightMap();
    // The table position of an equal entry, appended when there is none; the
    // table keeps first-use order, the hash only finds entries faster.
    int32_t FindOrAddNormal(const SPolyNormal& normal);

    // Every entry of the normal table but those with a NaN, by value.
    std::unordered_map<SPolyNormal, int32_t, SNormalHash, SNormalEqual> normalIndex_;
};

// Meshes of lower material, then sub-material index first; then those without
// alpha blending, then those without the sprite flag.
bool CompareMeshes(const SPolyMesh& a, const SPolyMesh& b);

}  // namespace lumboengine
