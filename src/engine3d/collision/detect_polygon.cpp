/*
 * Moves an instance's triangles to its position and keeps those that face upwards, each with its
 * centroid, the point the path search measures distances from. The neighbour links are still null
 * in these lists.
 */
#include "engine3d/collision/detect_polygon.h"

#include <algorithm>
#include <cmath>

namespace lumboengine {

using math3d::SVector3;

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
        // A normal whose y is not a number fails this comparison too, so such a triangle is
        // dropped with the walls.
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
