// Turning the corners of a model's faces into the vertices its mesh shaders
// read: equal corners share one index, and each distinct corner becomes one
// 88-byte vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/math3d.h"

namespace lumboengine {

// What a face corner refers to in its mesh.
struct SVertexKey {
    int32_t positionIndex = 0;
    int32_t normalIndex = 0;
    uint32_t colour = 0;
    float pair1[2] = {};
    float pair2[2] = {};
    float pair3[2] = {};
    uint8_t alpha = 0;
};

// A face corner while a mesh is built. The key is borrowed from the mesh data.
struct SMeshCorner {
    const SVertexKey* key = nullptr;
    std::vector<int32_t> bones;

    // Lexicographic over position index, normal index, colour, alpha, the three
    // pairs, the bone count and the bones. Floats are equal when neither is
    // less than the other, NaN included.
    bool operator<(const SMeshCorner& other) const;
};

// Hands out indices 0, 1, 2, ... to corners in first-seen order. Corners are
// the same when neither is less than the other by the corner order, except that
// a NaN matches only a NaN (the order itself cannot rank NaNs consistently).
// Found through a hash table: a mesh of many corners is indexed in one pass.
class CVertexIndexer {
public:
    // The index of an equal corner seen before, else the next one.
    int GetIndex(const SMeshCorner& corner);

    const std::vector<SMeshCorner>& Corners() const { return m_corners; }

private:
    void Grow();

    std::vector<SMeshCorner> m_corners;
    // Open addressing: each slot holds a corner's index plus one, 0 when free,
    // beside that corner's hash.
    struct SSlot {
        uint32_t entry = 0;
        uint32_t hash = 0;
    };
    std::vector<SSlot> m_slots;
};

// A position with the skin weights of the bones that move it.
struct SMeshPosition {
    math3d::SVector3 point;
    std::vector<float> weights;
};

// The lists a mesh's corners index into. Tangents, when present, are numbered
// like positions.
struct SMeshSource {
    std::vector<SMeshPosition> positions;
    std::vector<math3d::SVector3> normals;
    std::vector<math3d::SVector3> tangents;
};

struct SMeshVertexFlags {
    // Flag 1: the second coordinate pair.
    bool secondPair = false;
    // Flag 2: the mesh has tangents.
    bool tangents = false;
    // Flag 3: the alpha byte and the third coordinate pair.
    bool alphaAndThirdPair = false;
    // Flag 4: a skinned mesh, with bone indices and weights.
    bool skinned = false;
};

// Little-endian: position, normal, tangent (3 floats each), colour, alpha mask,
// three coordinate pairs, four bone index bytes, four bone weights.
inline constexpr std::size_t kMeshVertexSize = 88;

// Writes one vertex per corner, in order, at `out` (corners.size() x 88 bytes);
// returns the end of what was written. A position, normal or tangent number
// outside its list reads as zeros, and bones past the fourth are left out.
uint8_t* GatherVertices(std::span<const SMeshCorner> corners, const SMeshSource& mesh,
                        const SMeshVertexFlags& flags, uint8_t* out);

// Four index bytes (the low byte of each, zeros after the last) and four float
// weights (0 after the last; (1, 0, 0, 0) when there are none); returns the end.
uint8_t* WriteSkinWeights(std::span<const int32_t> bones, std::span<const float> weights, uint8_t* out);

}  // namespace lumboengine
