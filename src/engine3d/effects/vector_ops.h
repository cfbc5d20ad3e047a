// Small helpers for the effect code: component-wise vector arithmetic, dot and
// cross products, directions through a matrix, and float frames made ints.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/math3d.h"

namespace lumboengine::vec {

using math3d::SVector3;

inline SVector3 Add(const SVector3& a, const SVector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline SVector3 Sub(const SVector3& a, const SVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline SVector3 Scale(const SVector3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(const SVector3& a, const SVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline SVector3 Cross(const SVector3& a, const SVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit length; a zero vector stays zero.
inline SVector3 Normalised(SVector3 a)
{
    return a.Normalize();
}
inline SVector3 Negated(const SVector3& a)
{
    return {-a.x, -a.y, -a.z};
}
// Through the matrix's upper 3x3 (no translation).
inline SVector3 Rotate(const SVector3& v, const math3d::SMatrix44& m)
{
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0), v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2)};
}
// As a point, divided by the resulting w unless it is 0 or 1: SVector3::Transform's arithmetic, step for
// step, written out here so the particle loops need no call per point.
inline SVector3 Point(const SVector3& v, const math3d::SMatrix44& m)
{
    const float x = v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + m(3, 0);
    const float y = v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + m(3, 1);
    const float z = v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + m(3, 2);
    const float w = v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + m(3, 3);
    if (w == 0.0f || w == 1.0f) {
        return {x, y, z};
    }
    const float inverse = 1.0f / w;
    return {x * inverse, y * inverse, z * inverse};
}
// The rotation turning (0, 1, 0) onto the unit vector `axis`; the identity for the opposite direction.
inline math3d::SQuaternion TurnUpOnto(const SVector3& axis)
{
    const SVector3 up{0.0f, 1.0f, 0.0f};
    const float s = std::sqrt(2.0f * Dot(axis, up) + 2.0f);
    if (s == 0.0f) {
        return {0.0f, 0.0f, 0.0f, 1.0f};
    }
    const SVector3 c = Cross(up, axis);
    return {c.x / s, c.y / s, c.z / s, s / 2.0f};
}
inline SVector3 FromArray(const float* values)
{
    return {values[0], values[1], values[2]};
}
// M x Translation(t), without the full product.
inline math3d::SMatrix44 PostTranslate(math3d::SMatrix44 m, const SVector3& t)
{
    for (int row = 0; row < 4; ++row) {
        const float w = m(row, 3);
        m(row, 0) += w * t.x;
        m(row, 1) += w * t.y;
        m(row, 2) += w * t.z;
    }
    return m;
}
inline math3d::SMatrix44 Mul(const math3d::SMatrix44& a, const math3d::SMatrix44& b)
{
    return math3d::SMatrix44::Multiply(a, b);
}

}  // namespace lumboengine::vec

namespace lumboengine {

// A float frame as an int: NaN gives 0 and values beyond the int range its ends.
inline int FrameToInt(float frame)
{
    if (std::isnan(frame)) {
        return 0;
    }
    // The largest float below 2^31.
    constexpr float kHighest = 2147483520.0f;
    constexpr float kLowest = -2147483648.0f;
    return static_cast<int>(std::clamp(frame, kLowest, kHighest));
}

}  // namespace lumboengine
