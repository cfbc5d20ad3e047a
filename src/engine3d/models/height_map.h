// The ground of one model for height and pick queries in the model's own
// coordinates: its height-collision triangles on the same 128 x 128 grid as
// the collision map, without links or paths.
#pragma once

#include <vector>

#include "base/math3d.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/models/triangle_grid.h"

namespace lumboengine {

class CHeightMap {
public:
    // Keeps the upward-facing triangles; without any the map answers every query negatively.
    void Build(const std::vector<SInputTriangle>& triangles);
    bool GetHeight(float x, float z, float& height) const;
    bool PickRay(const math3d::SVector3& a, const math3d::SVector3& b, const math3d::SMatrix44& matrix,
                 math3d::SVector3& out) const;

    const std::vector<SCollisionTriangle>& Triangles() const { return m_triangles; }

private:
    std::vector<SCollisionTriangle> m_triangles;
    CTriangleGrid m_grid;
};

}  // namespace lumboengine
