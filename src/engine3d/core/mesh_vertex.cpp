#include "engine3d/core/mesh_vertex.h"

#include <cstring>

namespace lumboengine {

namespace {

constexpr std::size_t kBoneSlots = 4;

// -1, 0 or 1 the way the corner order sees two floats.
int CompareFloat(float a, float b)
{
    if (a < b) {
        return -1;
    }
    return a > b ? 1 : 0;
}

template <class T>
int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int ComparePair(const float (&a)[2], const float (&b)[2])
{
    const int first = CompareFloat(a[0], b[0]);
    return first != 0 ? first : CompareFloat(a[1], b[1]);
}

uint8_t* Put(uint8_t* out, const void* data, std::size_t size)
{
    std::memcpy(out, data, size);
    return out + size;
}

uint8_t* PutFloat(uint8_t* out, float value)
{
    return Put(out, &value, sizeof value);
}

uint8_t* PutVector(uint8_t* out, const math3d::SVector3& v)
{
    out = PutFloat(out, v.x);
    out = PutFloat(out, v.y);
    return PutFloat(out, v.z);
}

uint8_t* PutPair(uint8_t* out, const float (&pair)[2])
{
    out = PutFloat(out, pair[0]);
    return PutFloat(out, pair[1]);
}

uint8_t* PutUInt(uint8_t* out, uint32_t value)
{
    return Put(out, &value, sizeof value);
}

template <class T>
const T* At(const std::vector<T>& list, int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size()
               ? &list[static_cast<std::size_t>(index)]
               : nullptr;
}

}  // namespace

bool SMeshCorner::operator<(const SMeshCorner& other) const
{
    const SVertexKey& a = *key;
    const SVertexKey& b = *other.key;
    int order = Compare(a.positionIndex, b.positionIndex);
    if (order == 0) {
        order = Compare(a.normalIndex, b.normalIndex);
    }
    if (order == 0) {
        order = Compare(a.colour, b.colour);
    }
    if (order == 0) {
        order = Compare(a.alpha, b.alpha);
    }
    if (order == 0) {
        order = ComparePair(a.pair1, b.pair1);
    }
    if (order == 0) {
        order = ComparePair(a.pair2, b.pair2);
    }
    if (order == 0) {
        order = ComparePair(a.pair3, b.pair3);
    }
    if (order == 0) {
        order = Compare(bones.size(), other.bones.size());
    }
    for (std::size_t i = 0; order == 0 && i < bones.size(); ++i) {
        order = Compare(bones[i], other.bones[i]);
    }
    return order < 0;
}

int CVertexIndexer::GetIndex(const SMeshCorner& corner)
{
    const auto [entry, added] = m_indices.try_emplace(corner, static_cast<int>(m_corners.size()));
    if (added) {
        m_corners.push_back(corner);
    }
    return entry->second;
}

uint8_t* WriteSkinWeights(std::span<const int32_t> bones, std::span<const float> weights, uint8_t* out)
{
    for (std::size_t i = 0; i < kBoneSlots; ++i) {
        *out++ = i < bones.size() ? static_cast<uint8_t>(bones[i] & 0xFF) : 0;
    }
    for (std::size_t i = 0; i < kBoneSlots; ++i) {
        float weight = i < weights.size() ? weights[i] : 0.0f;
        if (weights.empty() && i == 0) {
            weight = 1.0f;
        }
        out = PutFloat(out, weight);
    }
    return out;
}

uint8_t* GatherVertices(std::span<const SMeshCorner> corners, const SMeshSource& mesh,
                        const SMeshVertexFlags& flags, uint8_t* out)
{
    static constexpr float kNoPair[2] = {0.0f, 0.0f};
    static const std::vector<float> kNoWeights;
    for (const SMeshCorner& corner : corners) {
        const SVertexKey& key = *corner.key;
        const SMeshPosition* position = At(mesh.positions, key.positionIndex);
        const math3d::SVector3* normal = At(mesh.normals, key.normalIndex);
        const math3d::SVector3* tangent = flags.tangents ? At(mesh.tangents, key.positionIndex) : nullptr;
        out = PutVector(out, position != nullptr ? position->point : math3d::SVector3{});
        out = PutVector(out, normal != nullptr ? *normal : math3d::SVector3{});
        out = PutVector(out, tangent != nullptr ? *tangent : math3d::SVector3{});
        out = PutUInt(out, key.colour);
        out = PutUInt(out, flags.alphaAndThirdPair ? static_cast<uint32_t>(key.alpha) << 24 : 0xFFFFFFFFu);
        out = PutPair(out, key.pair1);
        out = PutPair(out, flags.secondPair ? key.pair2 : kNoPair);
        out = PutPair(out, flags.alphaAndThirdPair ? key.pair3 : kNoPair);
        if (flags.skinned) {
            const std::vector<float>& weights = position != nullptr ? position->weights : kNoWeights;
            out = WriteSkinWeights(corner.bones, weights, out);
        } else {
            out = WriteSkinWeights({}, {}, out);
        }
    }
    return out;
}

}  // namespace lumboengine
