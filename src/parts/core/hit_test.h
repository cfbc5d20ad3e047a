// Is a point on a part as drawn: its rectangle, placed by its origin mode,
// projected through its draw state and split into two triangles.
#pragma once

#include <cstdint>

#include "parts/core/projection.h"

namespace partsengine {

struct SPartsDrawState;

// The point is measured from the screen centre, as ProjectPartsPoint gives it.
bool HitTestProjectedQuad(int32_t x, int32_t y, const SPartsDrawState& state, int32_t width, int32_t height);

// The four corners of the part's rectangle as HitTestProjectedQuad tests them:
// top-left, top-right, bottom-left, bottom-right.
void ProjectedQuadCorners(const SPartsDrawState& state, int32_t width, int32_t height, SPoint2 corners[4]);

}  // namespace partsengine
