/*
 * Fills a camera's projection matrix, choosing perspective or orthographic by the sign of the
 * field of view. Both forms map the near plane to depth 0 and the far plane to depth 1, and a term
 * whose divisor is zero becomes 0.
 */
#include "engine3d/models/camera_projection.h"

#include <cmath>
#include <numbers>

namespace lumboengine {

// Worked in double precision, stored as floats.
void SetProjection(SProjection& projection, int32_t width, int32_t height, float nearZ, float farZ, float fov)
{
    if (fov > 0.0f) {
        // The tangent is of half the angle: 90 degrees gives t = 1, so at 1600 by 900 the x scale
        // is 1 and the y scale 1600 / 900, about 1.78.
        const double t = std::tan(static_cast<double>(fov) * 0.5 * std::numbers::pi / 180.0);
        const double w = width;
        const double h = height;
        const double n = nearZ;
        const double f = farZ;
        const double d = f - n;
        math3d::SMatrix44 m;
        m(0, 0) = t == 0.0 ? 0.0f : static_cast<float>(1.0 / t);
        m(1, 1) = t == 0.0 || h == 0.0 ? 0.0f : static_cast<float>(w / (h * t));
        m(2, 2) = d == 0.0 ? 0.0f : static_cast<float>(f / d);
        // With near 1 and far 101 these two terms are 1.01 and -1.01: z = 1 gives 0, and z = 101
        // gives 101, which the divide by w = z turns into 1.
        m(3, 2) = d == 0.0 ? 0.0f : static_cast<float>(-(f * n) / d);
        m(2, 3) = 1.0f;
        projection.matrix = m;
    } else {
        SetOrthographicProjection(projection, width, height, nearZ, farZ, -fov);
    }
    projection.width = width;
    projection.height = height;
    projection.nearZ = nearZ;
    projection.farZ = farZ;
    projection.fov = fov;
}

void SetOrthographicProjection(SProjection& projection, int32_t width, int32_t height, float nearZ,
                               float farZ, float scale)
{
    const double s = scale;
    const double d = static_cast<double>(farZ) - static_cast<double>(nearZ);
    math3d::SMatrix44 m;
    m(0, 0) = scale;
    m(1, 1) = height == 0 ? 0.0f : static_cast<float>(static_cast<double>(width) * s / height);
    m(2, 2) = d == 0.0 ? 0.0f : static_cast<float>(1.0 / d);
    m(3, 2) = d == 0.0 ? 0.0f : static_cast<float>(-static_cast<double>(nearZ) / d);
    m(3, 3) = 1.0f;
    projection.matrix = m;
}

}  // namespace lumboengine
