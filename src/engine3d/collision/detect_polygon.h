// Collision triangles: the walkable, upward-facing triangles of a scene's
// collision meshes, linked to the neighbours that share their edges, and the
// per-instance lists they are made in.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math3d.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/models/triangle_grid.h"

namespace lumboengine {

struct SDetectPolygon {
    SDetectPolygon() = default;
    SDetectPolygon(const math3d::SVector3& p0, const math3d::SVector3& p1, const math3d::SVector3& p2);

    // Edge i runs from corner i to corner (i + 1) mod 3; the plane is
    // normal . p + distance = 0.
    SCollisionTriangle shape;
    // The neighbour across each edge; null where the walkable ground ends.
    SDetectPolygon* links[3] = {};
    math3d::SVector3 centroid;

    // The last path search's state.
    SDetectPolygon* pathParent = nullptr;
    float pathCost = 0.0f;
    float pathEstimate = 0.0f;
    bool inView = false;
    // Which list of the search holds the triangle, and when it entered the open one.
    uint8_t pathList = 0;
    uint32_t pathOrder = 0;
    // Counts the search's updates, telling its queue entries current from stale.
    uint32_t pathVersion = 0;
    // The number of the search that last reached the triangle.
    uint32_t pathSearch = 0;
};

// Calls test(start, end) for each edge without a neighbour, in edge order,
// until it answers true; whether one did.
template <class Test>
bool AnyOpenEdge(const SDetectPolygon& triangle, Test&& test)
{
    for (int i = 0; i < 3; ++i) {
        if (triangle.links[i] == nullptr &&
            test(triangle.shape.corners[i], triangle.shape.corners[(i + 1) % 3])) {
            return true;
        }
    }
    return false;
}

// The collision triangles of one instance, moved to its position. Made once and
// never changed, so a rebuild on another thread reads it without a lock.
class CDetectPolygonList {
public:
    // Walls, ceilings and degenerate triangles (normal y not above 0) are dropped;
    // only the position is applied, not the instance's rotation or scale.
    CDetectPolygonList(const std::vector<SInputTriangle>& triangles, const math3d::SVector3& position);

    // Over all corners; an empty list gives the inverted start values.
    SExtentXZ GetBounds() const;
    const std::vector<SDetectPolygon>& Triangles() const { return m_triangles; }

private:
    std::vector<SDetectPolygon> m_triangles;
};

using DetectPolygonListPtr = std::shared_ptr<const CDetectPolygonList>;

}  // namespace lumboengine
