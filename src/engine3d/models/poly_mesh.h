// One mesh of a loaded model: triangles drawn with one material and one set of
// render settings. Its flags start from words in the object's name and can be
// changed by the model's "メッシュ追加データ" definitions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumboengine {

struct SPolyMaterial;

struct SPolyCorner {
    int32_t vertex = 0;
    int32_t normal = 0;
    // 0xAARRGGBB.
    uint32_t colour = 0xFFFFFFFFu;
    // Each V is the file's v plus 1.0.
    float u1 = 0.0f;
    float v1 = 0.0f;
    float u2 = 0.0f;
    float v2 = 0.0f;
    float u3 = 0.0f;
    float v3 = 0.0f;
    int32_t value = 0;
};

struct SPolyTriangle {
    SPolyCorner corners[3];
};

// The back faces one load added to a mesh: triangles [first, first + count).
struct SBackFaceRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

struct SPolyVertex;

struct SPolyMesh {
    SPolyMesh(std::string name, int32_t material, int32_t subMaterial, bool secondUV, bool thirdUV,
              bool materialSprite);

    // Back to what the name and the material give; the back faces the load
    // added are removed, exactly those of each merged part.
    void ResetFlags(const SPolyMaterial* material);
    // The ascending distinct bone positions of the corner vertices.
    void UpdateBoneList(const std::vector<SPolyVertex>& vertices);
    std::vector<int32_t> CollectBones(const std::vector<SPolyVertex>& vertices) const;
    bool CanMerge(const SPolyMesh& other, int32_t boneLimit) const;
    void MergeFrom(SPolyMesh& other);
    // U1 = U1 x su + ou and V1 = V1 x sv + ov at every corner.
    void TransformFirstUV(float su, float ou, float sv, float ov);
    // Some corner's first UV (as stored) lies outside the open range 0..1.
    bool WrapsFirstUV() const;
    // Appends back faces of the given triangles and remembers where they went.
    void AppendBackFaces(std::vector<SPolyTriangle> backFaces);

    bool HasHeightCollision() const { return heightCollision != 0; }
    bool IsCollisionMesh() const { return collisionName != 0; }

    std::string name;
    int32_t material = 0;
    int32_t subMaterial = 0;
    uint8_t secondUV = 0;
    uint8_t thirdUV = 0;
    uint8_t sprite = 0;
    uint8_t skyDome = 0;
    std::vector<SPolyTriangle> triangles;
    std::vector<int32_t> bones;
    uint8_t shadowDraw = 1;
    uint8_t makeShadow = 1;
    float shadowValue = 1.0f;
    uint8_t zWrite = 1;
    float parallaxScale = 0.1f;
    float reliefScale = 0.1f;
    float scrollU = 0.0f;
    float scrollV = 0.0f;
    float specular[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float specularStrength = 0.0f;
    uint8_t heightCollision = 0;
    uint8_t collisionName = 0;
    int32_t additive = 0;
    uint8_t lighting = 1;
    uint8_t alphaBlend = 0;
    uint8_t envMapping = 0;
    uint8_t twoSided = 0;
    uint8_t mergeAllowed = 1;
    int32_t mergeCount = 0;
    // Where the back faces of two-sided parts sit, in triangle order.
    std::vector<SBackFaceRange> backFaces;

private:
    void SetNameFlags(bool materialSprite);
};

}  // namespace lumboengine
