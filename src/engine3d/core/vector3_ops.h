// The vector sums the engine's geometry repeats, for math3d's SVector3 (which has no operators).
// Files take the ones they use with using-declarations.
#pragma once

#include "base/math3d.h"

namespace lumboengine {
namespace vec3 {

inline math3d::SVector3 Add(const math3d::SVector3& a, const math3d::SVector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline math3d::SVector3 Sub(const math3d::SVector3& a, const math3d::SVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline math3d::SVector3 Scale(const math3d::SVector3& v, float k)
{
    return {v.x * k, v.y * k, v.z * k};
}

inline float Dot(const math3d::SVector3& a, const math3d::SVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline math3d::SVector3 Cross(const math3d::SVector3& a, const math3d::SVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float DistanceSquared(const math3d::SVector3& a, const math3d::SVector3& b)
{
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return x * x + y * y + z * z;
}

}  // namespace vec3
}  // namespace lumboengine
