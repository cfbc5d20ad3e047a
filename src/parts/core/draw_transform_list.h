// A draw state with the explicit chain of levels that placed it: the flat
// animations build one from a layer and its ancestors, keep only what the
// layer inherits, and overlay another chain on it.
#pragma once

#include <cstdint>
#include <vector>

#include "parts/core/draw_state.h"

namespace partsengine {

// One level's own placement.
struct SDrawTransformRecord {
    bool flipX = false;
    bool flipY = false;
    int32_t originX = 0;
    int32_t originY = 0;
    float x = 0;
    float y = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotationX = 0;
    float rotationY = 0;
    float rotationZ = 0;
};

// What a flat layer inherits from the levels above it: each value counts as
// inherited unless it is 0 (building) or only when it is 1 (merging).
struct SDrawInheritance {
    int32_t position = 1;
    int32_t origin = 1;
    int32_t alpha = 1;
    int32_t rotation = 1;
    int32_t scale = 1;
    int32_t add = 1;
    int32_t multiply = 1;
    int32_t blend = 1;
    int32_t flipX = 1;
    int32_t flipY = 1;
};

// The flat animation side: appends one record per level, from the innermost
// level outwards.
class IDrawTransformChain {
public:
    virtual void AppendTransformChain(std::vector<SDrawTransformRecord>& out) const = 0;

protected:
    ~IDrawTransformChain() = default;
};

class CDrawTransformList {
public:
    // The default draw state and no records.
    void Reset();
    void BuildFromLayer(const IDrawTransformChain& layer, const SPartsDrawState& base,
                        const SDrawInheritance& inherit);
    void MergeFrom(const CDrawTransformList& other, const SDrawInheritance& inherit);
    // The screen transform with every record folded in, outermost first.
    SDrawTransform ComputeTransform() const;

    SPartsDrawState drawState;
    // Outermost level first.
    std::vector<SDrawTransformRecord> records;
};

}  // namespace partsengine
