// All collision triangles of a scene in one array, binned into the 128 x 128
// grid over their x/z extent and linked to the neighbours that share their
// edges. It answers the ground height, the ray pick, the sphere movement over
// the walkable ground and the path search, and lists its edges for display.
#pragma once

#include <cstdint>
#include <vector>

#include "base/math3d.h"
#include "engine3d/collision/detect_polygon.h"
#include "engine3d/models/triangle_grid.h"

namespace lumboengine {

class CCamera;
struct SProjection;

// Edges linked to a neighbour are dark red, open edges cyan (ARGB).
inline constexpr uint32_t kLinkedEdgeColour = 0xff800000u;
inline constexpr uint32_t kOpenEdgeColour = 0xff00ffffu;
// Squared distance within which two corners are the same.
inline constexpr float kEdgeMatchDistance = 0.001f;
// Clearance a path keeps from open edges.
inline constexpr float kPathClearance = 0.5f;

// One coloured line for the renderer's debug lines.
struct SCollisionLine {
    math3d::SVector3 from;
    math3d::SVector3 to;
    uint32_t colour = 0;
};

class CCollisionMap {
public:
    // Concatenates the lists in order; no lists, or lists without triangles,
    // give a map that answers every query negatively.
    explicit CCollisionMap(const std::vector<DetectPolygonListPtr>& lists);
    CCollisionMap(const CCollisionMap&) = delete;
    CCollisionMap& operator=(const CCollisionMap&) = delete;

    bool GetGroundHeight(float x, float z, float& height) const;
    // The first triangle of the point's cell that holds (x, z) seen from above.
    SDetectPolygon* FindTriangleAt(float x, float z);
    // The hit of the segment nearest in the matrix's depth.
    bool IntersectRay(const math3d::SVector3& a, const math3d::SVector3& b, const math3d::SMatrix44& matrix,
                      math3d::SVector3& out) const;
    // Moves a sphere of the radius on the x/z plane, stopping inside the first
    // open edge it would cross and sliding off open edges within reach. Always
    // writes out.x and out.z; out.y only when the end stands on ground (true).
    bool MoveSphere(float radius, const math3d::SVector3& from, const math3d::SVector3& to,
                    math3d::SVector3& out) const;
    // Three lines per triangle.
    void AppendDebugLines(std::vector<SCollisionLine>& lines) const;

    // A* over the neighbour links from the triangle under from to the one
    // under to, expanding only triangles in the camera's view. False, with
    // both path lists empty, when either point is over no triangle or no
    // triangle in view is left before the goal.
    bool FindPathAStar(const math3d::SVector3& from, const math3d::SVector3& to, const CCamera& camera,
                       const SProjection& projection);
    // True when the x/z segment passes within the clearance of an open edge.
    bool IsPathBlocked(const math3d::SVector3& a, const math3d::SVector3& b) const;

    const std::vector<SDetectPolygon>& Triangles() const { return m_triangles; }
    const std::vector<math3d::SVector3>& PathPoints() const { return m_pathPoints; }
    const std::vector<math3d::SVector3>& PathCorners() const { return m_pathCorners; }

private:
    void Link();
    void PushOut(float radius, math3d::SVector3& point) const;
    void BuildPath(const math3d::SVector3& from, const math3d::SVector3& to, const SDetectPolygon& goal);
    void SmoothPath();

    std::vector<SDetectPolygon> m_triangles;
    CTriangleGrid m_grid;
    // The same grid holding only triangles with an open edge: the sphere
    // movement and the line of sight look at nothing else.
    CTriangleGrid m_edgeGrid;
    std::vector<math3d::SVector3> m_pathPoints;
    std::vector<math3d::SVector3> m_pathCorners;
    uint32_t m_pathSearch = 0;
};

}  // namespace lumboengine
