#include "parts/animation/flat_curve.h"

#include <cmath>

namespace partsengine {

namespace {

math3d::SVector3 Sample(const math3d::SVector3& p0, const math3d::SVector3& p1, const math3d::SVector3& p2,
                        int32_t j)
{
    const float t = static_cast<float>(j) / static_cast<float>(kCurveSteps);
    const float a = (1.0f - t) * (1.0f - t);
    const float b = 2.0f * t * (1.0f - t);
    const float c = t * t;
    return {a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y, a * p0.z + b * p1.z + c * p2.z};
}

float PlaneLength(const math3d::SVector3& a, const math3d::SVector3& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// The samples are computed again on the walk instead of being kept in a table:
// each is the same float expression both times, so the walk meets exactly the
// lengths the total was summed from, and a particle costs no allocation.
math3d::SVector3 EvalCurvePoint(const math3d::SVector3& start, const math3d::SVector3& middle,
                                const math3d::SVector3& end, int32_t n)
{
    if (n < 0 || n > kCurveSteps) {
        return {};
    }
    float total = 0.0f;
    math3d::SVector3 previous = Sample(start, middle, end, 0);
    for (int32_t j = 1; j < kCurveSteps; ++j) {
        const math3d::SVector3 next = Sample(start, middle, end, j);
        total += PlaneLength(previous, next);
        previous = next;
    }
    const float target = total * static_cast<float>(n) / static_cast<float>(kCurveSteps);
    float walked = 0.0f;
    previous = Sample(start, middle, end, 0);
    for (int32_t j = 1; j < kCurveSteps; ++j) {
        const math3d::SVector3 next = Sample(start, middle, end, j);
        const float length = PlaneLength(previous, next);
        if (walked + length >= target) {
            const float fraction = length > 0.0f ? (target - walked) / length : 0.0f;
            return {previous.x + (next.x - previous.x) * fraction,
                    previous.y + (next.y - previous.y) * fraction,
                    previous.z + (next.z - previous.z) * fraction};
        }
        walked += length;
        previous = next;
    }
    return {};
}

}  // namespace partsengine
