/*
 * Corners pass through CVertexIndexer, which numbers the distinct ones, and GatherVertices then
 * lays the collected corners out as bytes, resolving each key's indices against the mesh's lists.
 * Hash and equality treat floats by one rule, so corners that compare equal also hash equal, which
 * the slot search depends on. The collected corners still point at keys in the mesh data, so that
 * data must stay in place through both stages. The writers take an output position and return the
 * advanced one without a bounds check; the caller sizes the buffer.
 */
#include "engine3d/core/mesh_vertex.h"

#include <algorithm>
#include <cstring>

namespace lumboengine {

namespace {

constexpr std::size_t kBoneSlots = 4;

// -1, 0 or 1 the way the corner order sees two floats.
int CompareFloat(float a, float b)
{
    // With a NaN on either side both tests fail and the answer is 0, so a NaN ranks level with any
    // number.
    if (a < b) {
        return -1;
    }
    return a > b ? 1 : 0;
}

template <class T>
int Compare(T a, T b)
{
    // Compares rather than subtracts: the difference of two unsigned values would wrap, and 1 - 2
    // would come out positive.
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

// Floats that the corner order ranks equal hash alike: -0 as 0, every NaN as one.
uint32_t FloatBits(float value)
{
    // -0 has the bits 0x80000000 yet equals 0; hashing its raw bits would give two equal corners
    // different hashes.
    if (value == 0.0f) {
        return 0;
    }
    if (value != value) {
        return 0x7FC00000u;
    }
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool SameFloat(float a, float b)
{
    // The second half lets NaN match NaN. Without it a corner holding one would never be found
    // again and would get a new index at each call.
    return a == b || (a != a && b != b);
}

bool SamePair(const float (&a)[2], const float (&b)[2])
{
    return SameFloat(a[0], b[0]) && SameFloat(a[1], b[1]);
}

// A field added to the key belongs here, in HashOf and in operator<. One that is hashed but not
// compared here would let equal corners miss each other in the table.
bool SameCorner(const SMeshCorner& a, const SMeshCorner& b)
{
    const SVertexKey& x = *a.key;
    const SVertexKey& y = *b.key;
    return x.positionIndex == y.positionIndex && x.normalIndex == y.normalIndex && x.colour == y.colour &&
           x.alpha == y.alpha && SamePair(x.pair1, y.pair1) && SamePair(x.pair2, y.pair2) &&
           SamePair(x.pair3, y.pair3) && a.bones == b.bones;
}

uint64_t Mix(uint64_t hash, uint32_t word)
{
    // Multiplying carries differences only towards the high bits; the shift below brings them back
    // down, where the slot mask looks.
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

uint32_t HashOf(const SMeshCorner& corner)
{
    const SVertexKey& key = *corner.key;
    uint64_t hash = Mix(0, static_cast<uint32_t>(key.positionIndex));
    hash = Mix(hash, static_cast<uint32_t>(key.normalIndex));
    hash = Mix(hash, key.colour);
    hash = Mix(hash, key.alpha);
    for (const float* pair : {key.pair1, key.pair2, key.pair3}) {
        hash = Mix(hash, FloatBits(pair[0]));
        hash = Mix(hash, FloatBits(pair[1]));
    }
    for (int32_t bone : corner.bones) {
        hash = Mix(hash, static_cast<uint32_t>(bone));
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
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
        // The count decides before the contents, so {9} sorts before {1, 2}. The loop below
        // therefore runs only for lists of equal length, which keeps other.bones[i] in range.
        order = Compare(bones.size(), other.bones.size());
    }
    for (std::size_t i = 0; order == 0 && i < bones.size(); ++i) {
        order = Compare(bones[i], other.bones[i]);
    }
    return order < 0;
}

int CVertexIndexer::GetIndex(const SMeshCorner& corner)
{
    // Keeps a quarter of the slots free, so the probe below always meets a free one and ends. An
    // empty table grows at once (4 > 0); with 64 slots and 48 corners stored, 49 * 4 = 196 exceeds
    // 192 and the table doubles.
    if ((m_corners.size() + 1) * 4 > m_slots.size() * 3) {
        Grow();
    }
    const uint32_t hash = HashOf(corner);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        SSlot& slot = m_slots[i];
        // Corners are never removed, so a free slot proves that this one is not stored further
        // along.
        if (slot.entry == 0) {
            slot.entry = static_cast<uint32_t>(m_corners.size()) + 1;
            slot.hash = hash;
            m_corners.push_back(corner);
            return static_cast<int>(slot.entry - 1);
        }
        if (slot.hash == hash && SameCorner(m_corners[slot.entry - 1], corner)) {
            return static_cast<int>(slot.entry - 1);
        }
    }
}

void CVertexIndexer::Grow()
{
    std::vector<SSlot> old = std::move(m_slots);
    // Sizes are 64 doubled any number of times, hence powers of two, as the mask needs. Only slots
    // move; m_corners and the indices already handed out stay as they are.
    m_slots.assign(std::max<std::size_t>(64, old.size() * 2), SSlot{});
    const std::size_t mask = m_slots.size() - 1;
    for (const SSlot& slot : old) {
        if (slot.entry != 0) {
            std::size_t i = slot.hash & mask;
            // No comparison is needed here, since the old slots hold distinct corners.
            while (m_slots[i].entry != 0) {
                i = (i + 1) & mask;
            }
            m_slots[i] = slot;
        }
    }
}

uint8_t* WriteSkinWeights(std::span<const int32_t> bones, std::span<const float> weights, uint8_t* out)
{
    for (std::size_t i = 0; i < kBoneSlots; ++i) {
        *out++ = i < bones.size() ? static_cast<uint8_t>(bones[i] & 0xFF) : 0;
    }
    for (std::size_t i = 0; i < kBoneSlots; ++i) {
        float weight = i < weights.size() ? weights[i] : 0.0f;
        // Only an empty list gets the full first weight. A short one is padded and not rescaled:
        // {0.5} is written as 0.5, 0, 0, 0.
        if (weights.empty() && i == 0) {
            weight = 1.0f;
        }
        out = PutFloat(out, weight);
    }
    return out;
}

// The vertex size does not depend on the flags: 36 bytes of vectors, 8 of colour and mask, 24 of
// pairs and 20 of skin data make 88. Parts switched off are filled in, not skipped, so offsets
// stay fixed.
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
        // The alpha goes in the top byte, so 128 becomes 0x80000000; widening it first keeps the
        // shift out of signed overflow.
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
