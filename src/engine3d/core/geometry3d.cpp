/*
 * Stateless geometry helpers for segments, triangles, angles and rotations, built on the small
 * vector operations. Each function works from its arguments alone, so calls need no order and
 * share nothing. Degenerate input such as zero-length segments, flat texture mapping or non-finite
 * angles is caught by explicit branches before a division or a wrap could spoil the result.
 */
#include "engine3d/core/geometry3d.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/vector3_ops.h"

namespace lumboengine {

namespace {

using vec3::Cross;
using vec3::Dot;
using vec3::Sub;

using math3d::SVector3;

constexpr float kEpsilon = 1.1920929e-7f;

SVector3 AddScaled(const SVector3& a, const SVector3& d, float k)
{
    return {a.x + d.x * k, a.y + d.y * k, a.z + d.z * k};
}

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

}  // namespace

SSegmentClosestPoints ClosestPointsOfSegments(const SVector3& p1, const SVector3& q1, const SVector3& p2,
                                              const SVector3& q2)
{
    const SVector3 d1 = Sub(q1, p1);
    const SVector3 d2 = Sub(q2, p2);
    const SVector3 r = Sub(p1, p2);
    const float a = Dot(d1, d1);
    const float e = Dot(d2, d2);
    const float f = Dot(d2, r);
    float s = 0.0f;
    float t = 0.0f;
    if (a <= kEpsilon && e <= kEpsilon) {
        // Both points.
    } else if (a <= kEpsilon) {
        // Only the first segment is a point, so s stays 0 and t is that point's projection onto
        // the second segment.
        t = Clamp01(f / e);
    } else {
        const float c = Dot(d1, r);
        if (e <= kEpsilon) {
            s = Clamp01(-c / a);
        } else {
            const float b = Dot(d1, d2);
            const float den = a * e - b * b;
            s = den != 0.0f ? Clamp01((b * f - c * e) / den) : 0.0f;
            // With s fixed, t is the projection of C1 onto the second line. If t leaves 0 to 1 it
            // is pinned to an end and s is solved again for that end. For (0,0,0)-(2,0,0) and
            // (3,1,0)-(3,3,0), s is 1.5 clamped to 1 and t is -0.5, so t becomes 0, s stays 1 and
            // the squared distance is 2.
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = Clamp01(-c / a);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = Clamp01((b - c) / a);
            }
        }
    }
    SSegmentClosestPoints result;
    result.s = s;
    result.t = t;
    result.c1 = AddScaled(p1, d1, s);
    result.c2 = AddScaled(p2, d2, t);
    const SVector3 gap = Sub(result.c1, result.c2);
    result.distanceSquared = Dot(gap, gap);
    return result;
}

SVector3 ComputeTangent(const SVector3& pa, const SVector3& pb, const SVector3& pc, const STexturePair& ta,
                        const STexturePair& tb, const STexturePair& tc)
{
    const SVector3 e1 = Sub(pb, pa);
    const SVector3 e2 = Sub(pc, pa);
    const float dvb = tb.v - ta.v;
    const float dvc = tc.v - ta.v;
    // The edges are weighted so that their changes in v cancel: the result is a direction along
    // which v stays constant. The u coordinates are not used, so they do not affect its sign.
    const SVector3 tangent = {e1.x * dvc - e2.x * dvb, e1.y * dvc - e2.y * dvb, e1.z * dvc - e2.z * dvb};
    if (tangent.x == 0.0f && tangent.y == 0.0f && tangent.z == 0.0f) {
        return {1.0f, 0.0f, 0.0f};
    }
    const float length = std::sqrt(Dot(tangent, tangent));
    // Components that are not 0 can still have squares that underflow to 0; the vector is then
    // returned unscaled rather than divided by 0.
    if (length == 0.0f) {
        return tangent;
    }
    return {tangent.x / length, tangent.y / length, tangent.z / length};
}

bool IsPointInTriangle(const SCollisionTriangle& triangle, const SVector3& point)
{
    // The corners must wind the way the normal points. With the opposite normal, a point well
    // inside gives three negative products and is ruled out.
    const SVector3 a = Sub(triangle.corners[0], point);
    const SVector3 b = Sub(triangle.corners[1], point);
    const SVector3 c = Sub(triangle.corners[2], point);
    // Only a side below 0 rules the point out (a NaN does not).
    return !(Dot(Cross(a, b), triangle.normal) < 0.0f) && !(Dot(Cross(b, c), triangle.normal) < 0.0f) &&
           !(Dot(Cross(c, a), triangle.normal) < 0.0f);
}

math3d::SVector4 LerpVector4(const math3d::SVector4& start, float t, const math3d::SVector4& end, int keyType)
{
    if (keyType != 1 && keyType != 2) {
        return start;
    }
    // t is not clamped, so a value outside 0 to 1 extrapolates.
    return {start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t, start.z + (end.z - start.z) * t,
            start.w + (end.w - start.w) * t};
}

float WrapDegrees(float degrees)
{
    if (!std::isfinite(degrees)) {
        return 0.0f;
    }
    // fmod keeps the sign of the angle: -725 leaves -5, which the next step lifts to 355.
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) {
        wrapped += 360.0f;
    }
    // A tiny negative angle plus 360 rounds to 360 itself, and fmod keeps the
    // sign of -360 as -0.0: both are stored as +0.0, which a program prints as 0.
    return wrapped >= 360.0f || wrapped == 0.0f ? 0.0f : wrapped;
}

math3d::SMatrix44 InstanceRotationMatrix(float a1, float a2, float a3)
{
    const float ax = a1 * math3d::kDegreesToRadians;
    const float ay = a2 * math3d::kDegreesToRadians;
    const float az = a3 * math3d::kDegreesToRadians;
    const float cx = std::cos(ax);
    const float sx = std::sin(ax);
    const float cy = std::cos(ay);
    const float sy = std::sin(ay);
    const float cz = std::cos(az);
    const float sz = std::sin(az);
    // For row vectors this is the turn by a1 about y, then a2 about x, then a3 about z; ax
    // therefore holds the y turn and ay the x turn. With a1 = 90 and the others 0, the x axis goes
    // to -z.
    math3d::SMatrix44 m = math3d::SMatrix44::Identity();
    m(0, 0) = cz * cx - sy * sx * sz;
    m(0, 1) = sy * sx * cz + sz * cx;
    m(0, 2) = -cy * sx;
    m(1, 0) = -sz * cy;
    m(1, 1) = cz * cy;
    m(1, 2) = sy;
    m(2, 0) = sy * cx * sz + cz * sx;
    m(2, 1) = sz * sx - sy * cx * cz;
    m(2, 2) = cy * cx;
    return m;
}

}  // namespace lumboengine
