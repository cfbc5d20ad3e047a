// The quadratic curve that curved particle paths follow, walked by arc length.
#pragma once

#include <cstdint>

#include "base/math3d.h"

namespace partsengine {

// Samples of the curve between its 1024 steps.
inline constexpr int32_t kCurveSteps = 1024;

// The point n / 1024 of the way along B(t) = (1 - t)^2 start + 2t(1 - t) middle
// + t^2 end, sampled at t = j / 1024 for j = 0 to 1023 and measured in X and Y
// only; (0, 0, 0) for n of 1025 or more, or when the walk passes the last sample.
math3d::SVector3 EvalCurvePoint(const math3d::SVector3& start, const math3d::SVector3& middle,
                                const math3d::SVector3& end, int32_t n);

}  // namespace partsengine
