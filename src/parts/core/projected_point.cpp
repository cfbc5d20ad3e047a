#include "parts/core/projected_point.h"

namespace partsengine {

SVertex4 ProjectPartsPoint(const CProjection& projection, float x, float y, const math3d::SMatrix44& m)
{
    // The plane of the parts lies at view depth 20, the reference point's z.
    constexpr float kPlaneDistance = 20.0f;
    const SPoint3 v = PartsPointInView(projection, x, y, m);
    const math3d::SMatrix44& p = projection.Matrix();
    const float zv = v.z + kPlaneDistance;
    const float w = p(2, 3) * zv + p(3, 3);
    float sx = p(0, 0) * v.x;
    float sy = p(1, 1) * v.y;
    float depth = p(2, 2) * zv + p(3, 2);
    if (w != 0.0f) {
        sx /= w;
        sy /= w;
        depth /= w;
    }
    return {sx * projection.GetHalfWidth(), -(sy * projection.GetHalfHeight()), depth, w};
}

}  // namespace partsengine
