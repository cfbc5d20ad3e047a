// A point of a part, in its own pixels from its drawing position, carried
// through the part's draw transform and the parts camera to screen pixels
// measured from the screen centre (y down).
#pragma once

#include "base/math3d.h"
#include "parts/core/projection.h"

namespace partsengine {

// (screen x, screen y, depth, w).
SVertex4 ProjectPartsPoint(const CProjection& projection, float x, float y, const math3d::SMatrix44& matrix);

}  // namespace partsengine
