/*
 * Merges collision triangles into one array and answers ground, picking and movement queries on it
 * through two grids. The constructor fills the array, bins it, links triangles that share an edge,
 * and only then builds the second grid from those that still have an open edge. Height and ray
 * queries use the first grid; MoveSphere and PushOut use the second, then MoveSphere returns to
 * the first for the ground height. Movement is worked out on x and z alone.
 */
#include "engine3d/collision/collision_map.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/vector3_ops.h"

namespace lumboengine {

using math3d::SVector3;

namespace {

using vec3::DistanceSquared;

// Passed to the shared grid functions so that they can reach the corners inside this triangle
// type.
const SCollisionTriangle& ShapeOf(const SDetectPolygon& triangle)
{
    return triangle.shape;
}

// Edge i runs from corner i to corner (i + 1) % 3. Two edges match in either direction, since
// neighbours with the same winding run along their common edge in opposite directions. The
// tolerance is a squared distance, so 0.001 allows corners about 0.03 apart.
void LinkNeighbour(SDetectPolygon& a, SDetectPolygon& b)
{
    const SVector3* p = a.shape.corners;
    const SVector3* q = b.shape.corners;
    for (int i = 0; i < 3; ++i) {
        if (a.links[i] != nullptr) {
            continue;
        }
        const int i1 = (i + 1) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const bool same = DistanceSquared(p[i], q[j]) <= kEdgeMatchDistance &&
                              DistanceSquared(p[i1], q[j1]) <= kEdgeMatchDistance;
            const bool reversed = DistanceSquared(p[i], q[j1]) <= kEdgeMatchDistance &&
                                  DistanceSquared(p[i1], q[j]) <= kEdgeMatchDistance;
            if (same || reversed) {
                a.links[i] = &b;
                b.links[j] = &a;
            }
        }
    }
}

// The unit normal of the x/z edge e pointing into an upward triangle (left as
// it is when the edge has no length).
SVector3 InwardNormal(const SVector3& e)
{
    // For e = (3, 0, 4) this gives (4, 0, -3), which divided by the length 5 becomes (0.8, 0,
    // -0.6). The side it points to depends on the order of the corners.
    SVector3 n{e.z, 0.0f, -e.x};
    const float length = std::sqrt(n.x * n.x + n.z * n.z);
    if (length != 0.0f) {
        n.x /= length;
        n.z /= length;
    }
    return n;
}

// Moves p to the radius from corner c when it lies within it.
void PushFromCorner(SVector3& p, const SVector3& c, float radius)
{
    const float dx = p.x - c.x;
    const float dz = p.z - c.z;
    const float squared = dx * dx + dz * dz;
    // Written as a negated test so that a NaN distance also leaves the point alone.
    if (!(squared <= radius * radius)) {
        return;
    }
    const float length = std::sqrt(squared);
    // At the corner itself the direction is unknown; the point stays on it.
    const float k = length == 0.0f ? 1.0f : radius / length;
    p = {c.x + dx * k, 0.0f, c.z + dz * k};
}

}  // namespace

CCollisionMap::CCollisionMap(const std::vector<DetectPolygonListPtr>& lists)
{
    m_grid.Reset();
    m_edgeGrid.Reset();
    if (lists.empty()) {
        return;
    }
    size_t count = 0;
    for (const DetectPolygonListPtr& list : lists) {
        count += list->Triangles().size();
    }
    // The array must be complete before Link runs, because links are plain pointers into it and a
    // later reallocation would leave them dangling.
    m_triangles.reserve(count);
    SExtentXZ extent;
    for (const DetectPolygonListPtr& list : lists) {
        m_triangles.insert(m_triangles.end(), list->Triangles().begin(), list->Triangles().end());
        extent.Add(list->GetBounds());
    }
    m_grid.Create(extent);
    for (size_t i = 0; i < m_triangles.size(); ++i) {
        m_grid.Bin(static_cast<uint32_t>(i), m_triangles[i].shape, true);
    }
    Link();
    m_edgeGrid.Create(extent);
    for (size_t i = 0; i < m_triangles.size(); ++i) {
        // The test accepts every edge, so this asks only whether the triangle has an open edge;
        // that is known only after Link.
        if (AnyOpenEdge(m_triangles[i], [](const SVector3&, const SVector3&) { return true; })) {
            m_edgeGrid.Bin(static_cast<uint32_t>(i), m_triangles[i].shape, true);
        }
    }
}

void CCollisionMap::Link()
{
    for (SDetectPolygon& triangle : m_triangles) {
        // The copied triangles bring the link values of their source lists with them, so these are
        // cleared before linking within this array.
        triangle.links[0] = triangle.links[1] = triangle.links[2] = nullptr;
    }
    if (m_grid.Empty()) {
        return;
    }
    for (size_t cell = 0; cell < static_cast<size_t>(CTriangleGrid::kColumns) * CTriangleGrid::kRows;
         ++cell) {
        const std::vector<uint32_t>& entries = m_grid.Cell(cell);
        for (size_t i = 0; i < entries.size(); ++i) {
            // Starting at i + 1 visits each pair once per cell, which is enough because
            // LinkNeighbour sets both sides.
            for (size_t j = i + 1; j < entries.size(); ++j) {
                LinkNeighbour(m_triangles[entries[i]], m_triangles[entries[j]]);
            }
        }
    }
}

bool CCollisionMap::GetGroundHeight(float x, float z, float& height) const
{
    return GridGroundHeight(m_grid, m_triangles, ShapeOf, x, z, height);
}

// The pointer refers to the map's own array and is valid only as long as the map. A point outside
// the grid gives null.
SDetectPolygon* CCollisionMap::FindTriangleAt(float x, float z)
{
    size_t cell = 0;
    if (!m_grid.PointCell(x, z, cell)) {
        return nullptr;
    }
    for (uint32_t index : m_grid.Cell(cell)) {
        if (ContainsXZ(m_triangles[index].shape, x, z)) {
            return &m_triangles[index];
        }
    }
    return nullptr;
}

bool CCollisionMap::IntersectRay(const SVector3& a, const SVector3& b, const math3d::SMatrix44& matrix,
                                 SVector3& out) const
{
    return GridPickRay(m_grid, m_triangles, ShapeOf, a, b, matrix, out);
}

bool CCollisionMap::MoveSphere(float radius, const SVector3& from, const SVector3& to, SVector3& out) const
{
    out = to;
    std::vector<uint32_t> set;
    // The box covers the whole move, widened by the radius, so edges near either end are among the
    // candidates.
    m_edgeGrid.CollectBox(std::min(from.x, to.x) - radius, std::max(from.x, to.x) + radius,
                          std::min(from.z, to.z) - radius, std::max(from.z, to.z) + radius, set);
    const SVector3 d{to.x - from.x, 0.0f, to.z - from.z};
    float best = kNoHit;
    for (uint32_t index : set) {
        AnyOpenEdge(m_triangles[index], [&](const SVector3& e0, const SVector3& e1) {
            const SVector3 e{e1.x - e0.x, 0.0f, e1.z - e0.z};
            const SCrossing c = CrossXZ(from, d, e0, e);
            // s is the fraction along the move and u the fraction along the edge; both must lie
            // within 0 to 1. A zero denominator means there is no single crossing, and the negated
            // test also rejects NaN.
            if (c.den == 0.0f || !(c.s >= 0.0f && c.s <= 1.0f && c.u >= 0.0f && c.u <= 1.0f)) {
                return false;
            }
            const float ix = from.x + d.x * c.s;
            const float iz = from.z + d.z * c.s;
            const float q = (ix - from.x) * (ix - from.x) + (iz - from.z) * (iz - from.z);
            if (q < best) {
                best = q;
                const SVector3 n = InwardNormal(e);
                // Stops one radius inside the edge. Moving from x = 0 to 10 across an edge at x =
                // 6 (s = 0.6) with inward normal (-1, 0, 0) and radius 0.5 ends at x = 5.5.
                out = {ix + n.x * radius, 0.0f, iz + n.z * radius};
            }
            // Returning false keeps the walk going over the remaining open edges, so the nearest
            // crossing wins, not the first one found.
            return false;
        });
    }
    // Runs even when nothing was crossed, because the end point may still lie within the radius of
    // an edge or corner.
    PushOut(radius, out);
    float height = 0.0f;
    if (!GetGroundHeight(out.x, out.z, height)) {
        return false;
    }
    out.y = height;
    return true;
}

// Corrects the point in place, so each edge and corner is tested against the position left by the
// one before, and the result can depend on their order.
void CCollisionMap::PushOut(float radius, SVector3& point) const
{
    std::vector<uint32_t> set;
    m_edgeGrid.CollectBox(point.x - radius, point.x + radius, point.z - radius, point.z + radius, set);
    const float reach = radius * radius;
    for (uint32_t index : set) {
        AnyOpenEdge(m_triangles[index], [&](const SVector3& a, const SVector3& b) {
            const SVector3 e{b.x - a.x, 0.0f, b.z - a.z};
            const float length = e.x * e.x + e.z * e.z;
            if (length != 0.0f) {
                // length is the squared length, so t is the fraction along the edge of the point's
                // perpendicular foot. On an edge from x = 0 to 4, a point at x = 1 gives 4 / 16 =
                // 0.25. Edges without length skip this division.
                const float t = ((point.z - a.z) * e.z + (point.x - a.x) * e.x) / length;
                const float qx = a.x + e.x * t;
                const float qz = a.z + e.z * t;
                const float squared = (point.x - qx) * (point.x - qx) + (point.z - qz) * (point.z - qz);
                // With t outside 0 to 1 the nearest part of the edge is a corner, which the two
                // calls below handle.
                if (t >= 0.0f && t <= 1.0f && squared <= reach) {
                    const SVector3 n = InwardNormal(e);
                    point = {qx + n.x * radius, 0.0f, qz + n.z * radius};
                }
            }
            PushFromCorner(point, a, radius);
            PushFromCorner(point, b, radius);
            return false;
        });
    }
}

void CCollisionMap::AppendDebugLines(std::vector<SCollisionLine>& lines) const
{
    // Adds to what the vector already holds. A shared edge is listed twice, once by each of its
    // triangles.
    lines.reserve(lines.size() + m_triangles.size() * 3);
    for (const SDetectPolygon& triangle : m_triangles) {
        for (int i = 0; i < 3; ++i) {
            lines.push_back({triangle.shape.corners[i], triangle.shape.corners[(i + 1) % 3],
                             triangle.links[i] != nullptr ? kLinkedEdgeColour : kOpenEdgeColour});
        }
    }
}

}  // namespace lumboengine
