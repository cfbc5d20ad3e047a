#include "parts/core/projected_point.h"

namespace partsengine {

SVertex4 ProjectPartsPoint(const CProjection& projection, float x, float y, const math3d::SMatrix44& m)
{
    // The plane of the parts lies at view depth 20, the reference point's z.
    constexpr float kPlaneDistance = 20.0f;
    const SPoint3 t = TransformPoint({x * projection.GetInvHalfWidth(), -(y * projection.GetInvHalfHeight()),
                                      projection.GetReferenceDepth()},
                                     projection.Inverse());
    float X = t.x * m(0, 0) + t.y * m(1, 0) + m(3, 0);
    float Y = t.x * m(0, 1) + t.y * m(1, 1) + m(3, 1);
    float Z = t.x * m(0, 2) + t.y * m(1, 2) + m(3, 2);
    const float W = t.x * m(0, 3) + t.y * m(1, 3) + m(3, 3);
    if (W != 1.0f) {
        if (W == 0.0f) {
            X = t.x;
            Y = t.y;
            Z = 0.0f;
        } else {
            X /= W;
            Y /= W;
            Z /= W;
        }
    }
    const math3d::SMatrix44& p = projection.Matrix();
    const float zv = Z + kPlaneDistance;
    const float w = p(2, 3) * zv + p(3, 3);
    float sx = p(0, 0) * X;
    float sy = p(1, 1) * Y;
    float depth = p(2, 2) * zv + p(3, 2);
    if (w != 0.0f) {
        sx /= w;
        sy /= w;
        depth /= w;
    }
    return {sx * projection.GetHalfWidth(), -(sy * projection.GetHalfHeight()), depth, w};
}

}  // namespace partsengine
