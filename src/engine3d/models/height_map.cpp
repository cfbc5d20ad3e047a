/*
 * Keeps a model's upward-facing triangles and bins their indices into a grid, which the height and
 * ray queries search together with the triangle list. The grid refers to triangles by index, so
 * Build renews both together and has to run before a query can hit.
 */
#include "engine3d/models/height_map.h"

#include <algorithm>

namespace lumboengine {

namespace {

const SCollisionTriangle& ShapeOf(const SCollisionTriangle& triangle)
{
    return triangle;
}

}  // namespace

void CHeightMap::Build(const std::vector<SInputTriangle>& triangles)
{
    m_triangles.clear();
    m_grid.Reset();
    for (const SInputTriangle& input : triangles) {
        const SCollisionTriangle triangle =
            MakeCollisionTriangle(input.points[0], input.points[1], input.points[2]);
        // Strictly positive, so upright walls with a normal y of 0 are dropped along with
        // ceilings.
        if (triangle.normal.y > 0.0f) {
            m_triangles.push_back(triangle);
        }
    }
    if (m_triangles.empty()) {
        return;
    }
    SExtentXZ extent;
    for (const SCollisionTriangle& triangle : m_triangles) {
        extent.Add(triangle);
    }
    m_grid.Create(extent);
    for (size_t i = 0; i < m_triangles.size(); ++i) {
        m_grid.Bin(static_cast<uint32_t>(i), m_triangles[i], false);
    }
}

bool CHeightMap::GetHeight(float x, float z, float& height) const
{
    return GridGroundHeight(m_grid, m_triangles, ShapeOf, x, z, height);
}

bool CHeightMap::PickRay(const math3d::SVector3& a, const math3d::SVector3& b,
                         const math3d::SMatrix44& matrix, math3d::SVector3& out) const
{
    return GridPickRay(m_grid, m_triangles, ShapeOf, a, b, matrix, out);
}

}  // namespace lumboengine
