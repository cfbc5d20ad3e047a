#include "engine3d/collision/detect_polygon.h"

#include <algorithm>
#include <cmath>

namespace lumboengine {

using math3d::SVector3;

SVector3 TriangleNormal(const SVector3& p0, const SVector3& p1, const SVector3& p2)
{
    const SVector3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const SVector3 e2{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const SVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length == 0.0f) {
        return n;
    }
    return {n.x / length, n.y / length, n.z / length};
}

SCollisionTriangle MakeCollisionTriangle(const SVector3& p0, const SVector3& p1, const SVector3& p2)
{
    SCollisionTriangle triangle;
    triangle.corners[0] = p0;
    triangle.corners[1] = p1;
    triangle.corners[2] = p2;
    triangle.normal = TriangleNormal(p0, p1, p2);
    triangle.distance = -(triangle.normal.x * p0.x + triangle.normal.y * p0.y + triangle.normal.z * p0.z);
    return triangle;
}

SDetectPolygon::SDetectPolygon(const SVector3& p0, const SVector3& p1, const SVector3& p2)
    : shape(MakeCollisionTriangle(p0, p1, p2))
{
    constexpr float kThird = 0.33333334f;
    centroid = {(p2.x + (p1.x + p0.x)) * kThird, (p2.y + (p1.y + p0.y)) * kThird,
                (p2.z + (p1.z + p0.z)) * kThird};
}

CDetectPolygonList::CDetectPolygonList(const std::vector<SInputTriangle>& triangles, const SVector3& position)
{
    for (const SInputTriangle& triangle : triangles) {
        SVector3 p[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = {triangle.points[i].x + position.x, triangle.points[i].y + position.y,
                    triangle.points[i].z + position.z};
        }
        if (TriangleNormal(p[0], p[1], p[2]).y > 0.0f) {
            m_triangles.emplace_back(p[0], p[1], p[2]);
        }
    }
}

SExtentXZ CDetectPolygonList::GetBounds() const
{
    SExtentXZ bounds;
    for (const SDetectPolygon& triangle : m_triangles) {
        bounds.Add(triangle.shape);
    }
    return bounds;
}

}  // namespace lumboengine
