// Segment, triangle and tangent tests of the 3-D models, collision and renderer.
#pragma once

#include "base/math3d.h"

namespace lumboengine {

// Three corners, then the plane they lie in.
struct SCollisionTriangle {
    math3d::SVector3 corners[3];
    math3d::SVector3 normal;
    float distance = 0.0f;
};

struct SSegmentClosestPoints {
    float distanceSquared = 0.0f;
    // Where C1 and C2 lie along their segments, 0 to 1.
    float s = 0.0f;
    float t = 0.0f;
    math3d::SVector3 c1;
    math3d::SVector3 c2;
};

// The closest points of segment p1-q1 and segment p2-q2. Segments shorter than
// machine epsilon (squared) count as points; parallel segments take s = 0.
SSegmentClosestPoints ClosestPointsOfSegments(const math3d::SVector3& p1, const math3d::SVector3& q1,
                                              const math3d::SVector3& p2, const math3d::SVector3& q2);

struct STexturePair {
    float u = 0.0f;
    float v = 0.0f;
};

// The unit tangent of a triangle from its positions and the v of its texture
// coordinates; (1, 0, 0) when the triangle gives none.
math3d::SVector3 ComputeTangent(const math3d::SVector3& pa, const math3d::SVector3& pb,
                                const math3d::SVector3& pc, const STexturePair& ta, const STexturePair& tb,
                                const STexturePair& tc);

// True unless the point lies outside one of the edges seen along the normal;
// points on an edge are inside, and the distance from the plane is not looked at.
bool IsPointInTriangle(const SCollisionTriangle& triangle, const math3d::SVector3& point);

// Key types 1 and 2 interpolate linearly; any other keeps the start.
math3d::SVector4 LerpVector4(const math3d::SVector4& start, float t, const math3d::SVector4& end,
                             int keyType);

// An angle in degrees brought into [0, 360): -30 gives 330, 725 gives 5, 360 gives 0. NaN and the
// infinities give 0. One fmod, so a huge angle from a save or a program costs no more than a small one.
float WrapDegrees(float degrees);

// The rotation matrix of an instance's three angles in degrees (a1, a2, a3 as
// the instance stores them).
math3d::SMatrix44 InstanceRotationMatrix(float a1, float a2, float a3);

// The translation row of a matrix (row vectors, so elements (3, 0) to (3, 2)).
inline math3d::SVector3 TranslationOf(const math3d::SMatrix44& m)
{
    return {m(3, 0), m(3, 1), m(3, 2)};
}

}  // namespace lumboengine
