// The segment search every key list of the 3-D engine shares: particle
// emitter keys, and the colour, opacity and texture-frame keys of motions.
// Keys carry an integer frame and an interpolation type; lists are walked in
// list order, unsorted. Key types 1 and 2 fill the span to the next key
// linearly; any other type holds the key's value. Before the first key the
// first key's value holds, from the last key on the last one's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumboengine {

template <size_t N>
using KeyValues = std::array<float, N>;

template <size_t N>
KeyValues<N> LerpKeyValues(const KeyValues<N>& a, const KeyValues<N>& b, float t)
{
    KeyValues<N> result{};
    for (size_t i = 0; i < N; ++i) {
        result[i] = a[i] + (b[i] - a[i]) * t;
    }
    return result;
}

template <class Key>
float KeyFrame(const Key& key)
{
    return static_cast<float>(key.frame);
}

inline bool KeyInterpolates(int32_t type)
{
    return type == 1 || type == 2;
}

// How far the frame lies from a key towards the next, the key types aside.
struct SKeySegment {
    size_t key = 0;
    // False when the key's value holds: the last key, a span of 0 or less, or a
    // frame before every key.
    bool toNext = false;
    float t = 0.0f;
};

// The first key at or before the frame whose next key (if any) lies after it;
// the first key when there is none. Keys must not be empty.
template <class Key>
SKeySegment FindKeySegment(const std::vector<Key>& keys, float frame)
{
    const size_t count = keys.size();
    for (size_t j = 0; j < count; ++j) {
        const bool last = j + 1 == count;
        if (!(KeyFrame(keys[j]) <= frame) || (!last && !(frame < KeyFrame(keys[j + 1])))) {
            continue;
        }
        if (last) {
            return {j, false, 0.0f};
        }
        // In 64 bits: two frames from data may lie a full 32-bit range apart.
        const int64_t span = static_cast<int64_t>(keys[j + 1].frame) - keys[j].frame;
        if (span <= 0) {
            return {j, false, 0.0f};
        }
        return {j, true, (frame - KeyFrame(keys[j])) / static_cast<float>(span)};
    }
    return {0, false, 0.0f};
}

// The value at the frame: `values` gives a key's N floats; types 1 and 2 fill
// linearly, others hold. Keys must not be empty.
template <size_t N, class Key, class Values>
KeyValues<N> EvaluateKeySegment(const std::vector<Key>& keys, float frame, Values values)
{
    const SKeySegment segment = FindKeySegment(keys, frame);
    const Key& key = keys[segment.key];
    if (!segment.toNext || !KeyInterpolates(key.type)) {
        return values(key);
    }
    return LerpKeyValues<N>(values(key), values(keys[segment.key + 1]), segment.t);
}

}  // namespace lumboengine
