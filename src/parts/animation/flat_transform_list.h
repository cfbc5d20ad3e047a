// The chain of placements a flat layer sits in: its keys, the layers of the
// timelines it is nested in and the parts that show the flat. An emitter keeps
// it per frame, so each particle can take some parts of its placement from the
// frame it was emitted on and the others from now.
#pragma once

#include <cstdint>
#include <vector>

#include "parts/core/draw_transform.h"

namespace partsengine {

class CFlatEmitterData;
class CProjection;

struct SFlatTransformEntry {
    bool flipX = false, flipY = false;
    int32_t originX = 0, originY = 0;
    float x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    float rotationX = 0, rotationY = 0, rotationZ = 0;
};

using FlatTransformList = std::vector<SFlatTransformEntry>;

// The screen's placement with every entry combined, the first entry outermost.
SDrawTransform BuildFlatTransform(const FlatTransformList& list, const CProjection& projection);

// What an emitter does not inherit (flag 0) is left out of every entry:
// positions, origins and rotations zero, scales 1, flips off.
void DropUninherited(FlatTransformList& list, const CFlatEmitterData& emitter);

// The entries' parts an emitter inherits with flag 1 taken from the current
// chain; a chain of another length changes nothing.
void TakeFollowed(FlatTransformList& list, const FlatTransformList& current, const CFlatEmitterData& emitter);

}  // namespace partsengine
