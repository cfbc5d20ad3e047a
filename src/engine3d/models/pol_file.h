// The ".pol" model reader: one POL byte stream (versions 0 to 5) into plain
// records of materials, objects with their vertices, texture coordinates and
// faces, and the bone table. All or nothing: the first bad field refuses the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fileimage {
class CFileImageAnalyser;
}

namespace lumboengine {

// Deepest material tree a file may carry (top-level nodes are depth 1).
inline constexpr int32_t kMaxPolMaterialDepth = 64;
// Deepest nesting of the dropped sub-objects of versions 0 and 1.
inline constexpr int32_t kMaxPolLegacyNesting = 16;
inline constexpr uint32_t kMaxPolVersion = 5;

struct SPolTextureEntry {
    std::string name;
    int32_t kind = 0;
    float uFactor = 1.0f;
    float vFactor = 1.0f;
};

struct SPolMaterialNode {
    std::string name;
    uint8_t subMaterial = 0;
    std::vector<SPolTextureEntry> textures;
    std::vector<std::unique_ptr<SPolMaterialNode>> children;
};

struct SPolBoneWeight {
    int32_t bone = 0;
    float weight = 0.0f;
    // Table position of the bone with that id; -1 when no bone has it.
    int32_t bonePosition = -1;
};

struct SPolVertex {
    float position[3] = {};
    std::vector<SPolBoneWeight> weights;
};

struct SPolFace {
    int32_t vertex[3] = {};
    int32_t uv1[3] = {};
    int32_t uv2[3] = {};
    int32_t uv3[3] = {};
    uint32_t colour[3] = {};
    uint8_t value[3] = {};
    float normal[3][3] = {};
    int32_t subMaterial = 0;
    // The lowest y of the three corners; faces are sorted by it, NaN last.
    float sortKey = 0.0f;
};

struct SPolObject {
    std::string name;
    int32_t material = 0;
    std::vector<SPolVertex> vertices;
    // Every UV set of the object, in file order; face UV indices index this list.
    std::vector<std::pair<float, float>> uvs;
    std::vector<SPolFace> faces;
    uint8_t hasSecondUV = 0;
    uint8_t hasThirdUV = 0;
};

struct SPolBone {
    int32_t parentPosition = -1;
    std::string name;
    int32_t id = 0;
    int32_t parentId = 0;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    float position[3] = {};
};

class CPolFile {
public:
    // Set before Read; positions are multiplied by it.
    float scale = 1.0f;
    int32_t version = -1;
    std::vector<std::unique_ptr<SPolMaterialNode>> materials;
    std::vector<std::unique_ptr<SPolObject>> objects;
    std::vector<SPolBone> bones;
    float largestSquaredDistance = 0.0f;
    // After a refused file: the player's message when the failure has one (a
    // vertex without bone weights in a model with bones), else empty. The
    // caller reports it.
    std::string message;

    bool Read(const uint8_t* data, size_t size);

private:
    bool ReadHeader(fileimage::CFileImageAnalyser& in);
    bool ReadMaterialTable(fileimage::CFileImageAnalyser& in);
    bool ReadMaterialTree(fileimage::CFileImageAnalyser& in);
    bool ReadMaterialNode(fileimage::CFileImageAnalyser& in, SPolMaterialNode& node, int32_t depth);
    bool ReadTextureList(fileimage::CFileImageAnalyser& in, std::vector<SPolTextureEntry>& textures);
    bool ReadObjects(fileimage::CFileImageAnalyser& in);
    bool ReadObjectBody(fileimage::CFileImageAnalyser& in, SPolObject& object, int32_t nesting);
    bool ReadFaces(fileimage::CFileImageAnalyser& in, SPolObject& object,
                   const std::vector<uint32_t>& colours, const std::vector<uint8_t>& alphas,
                   const std::vector<uint8_t>& values, bool hasUV2, bool hasUV3);
    bool SkipLegacySubObjects(fileimage::CFileImageAnalyser& in, int32_t nesting);
    bool ReadBones(fileimage::CFileImageAnalyser& in);
    bool CheckBoneLinks();
    void ResolveBoneLinks();
};

}  // namespace lumboengine
