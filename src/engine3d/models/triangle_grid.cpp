/*
 * Builds collision triangles and finds them again through a uniform grid over x and z. An owner
 * gathers the extent of its set, calls Create with it and then bins each triangle by its index.
 * The cells hold only these indices, so the owner's triangle array must keep its order while the
 * grid is in use. Queries first turn a point, box or segment into cells, and the exact triangle
 * tests then run on that smaller set. Height plays no part in choosing cells.
 */
#include "engine3d/models/triangle_grid.h"

#include <algorithm>
#include <cmath>

namespace lumboengine {

using math3d::SVector3;

// The second edge starts at p1, which gives the same cross product as two edges from p0. The
// corner order sets the side: (0,0,0), (0,0,1), (1,0,0) gives e1 = (0,0,1), e2 = (1,0,-1) and the
// normal (0,1,0).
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
    // Makes n . p + distance = 0 hold on the plane: a level triangle at y = 3 with normal (0,1,0)
    // gets distance -3.
    triangle.distance = -(triangle.normal.x * p0.x + triangle.normal.y * p0.y + triangle.normal.z * p0.z);
    return triangle;
}

namespace {

// The cell span of [low, high] on one axis of count cells starting at origin,
// with inverse = 1 / extent. Clamped to the grid; false when it lies outside
// (or a bound is NaN).
bool AxisSpan(float low, float high, float origin, float inverse, int32_t count, int32_t& first,
              int32_t& last)
{
    // With 128 cells over an extent of 256 from origin 0, the span 5 to 9 gives 2.5 and 4.5, so
    // cells 2 to 4.
    const float f0 = (low - origin) * static_cast<float>(count) * inverse;
    const float f1 = (high - origin) * static_cast<float>(count) * inverse;
    // Conversion truncates toward zero: only values of -1 or less give a cell below 0.
    if (!(f0 < static_cast<float>(count)) || !(f1 > -1.0f)) {
        return false;
    }
    // Both ends are clamped while still float, since converting a value outside the int32_t range
    // is undefined.
    first = f0 < 0.0f ? 0 : static_cast<int32_t>(f0);
    last = f1 >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(f1);
    return first <= last;
}

void SortUnique(std::vector<uint32_t>& indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

// Parallel segments, a point among them, count as crossing.
bool SegmentMeetsSide(const SVector3& a, const SVector3& d, const SVector3& p, const SVector3& e)
{
    const SCrossing c = CrossXZ(a, d, p, e);
    // A parallel side counts wherever it lies, so a segment along x or z takes each cell it is
    // tested against. That only adds candidates.
    return c.den == 0.0f || (c.s >= 0.0f && c.s <= 1.0f && c.u >= 0.0f && c.u <= 1.0f);
}

}  // namespace

SCrossing CrossXZ(const SVector3& from, const SVector3& d, const SVector3& e0, const SVector3& e)
{
    SCrossing c;
    c.den = d.x * e.z - d.z * e.x;
    if (c.den == 0.0f) {
        return c;
    }
    const float wx = from.x - e0.x;
    const float wz = from.z - e0.z;
    // Taking the cross product of from + d s = e0 + e u with e removes u, and with d removes s.
    // From (0,0) with d = (4,0) against e0 = (1,-1), e = (0,2), den is 8, s is 0.25 and u is 0.5:
    // the point (1,0).
    c.s = (wz * e.x - wx * e.z) / c.den;
    c.u = (wz * d.x - wx * d.z) / c.den;
    return c;
}

// The point must not lie on the positive side of an edge. This ties the test to one winding: a
// triangle whose normal points up accepts the points inside it, while one facing down rejects its
// interior points.
bool ContainsXZ(const SCollisionTriangle& triangle, float x, float z)
{
    static constexpr int kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto& edge : kEdges) {
        const SVector3& a = triangle.corners[edge[0]];
        const SVector3& b = triangle.corners[edge[1]];
        if ((b.x - a.x) * (z - b.z) - (b.z - a.z) * (x - b.x) > 0.0f) {
            return false;
        }
    }
    return true;
}

// Intersects the segment with the plane, then checks the point against the triangle. best carries
// the nearest depth over from earlier calls, so a caller starts it at kNoHit and passes the same
// variable for the whole set; a tie keeps the earlier hit.
bool PickTriangle(const SCollisionTriangle& triangle, const SVector3& a, const SVector3& b,
                  const math3d::SMatrix44& m, float& best, SVector3& out)
{
    const SVector3& n = triangle.normal;
    const SVector3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    const float den = n.x * d.x + n.y * d.y + n.z * d.z;
    if (den == 0.0f) {
        return false;
    }
    const float t = (-triangle.distance - (n.x * a.x + n.y * a.y + n.z * a.z)) / den;
    // Written negated so that a NaN t is rejected too.
    if (!(t >= 0.0f && t <= 1.0f)) {
        return false;
    }
    const SVector3 p{a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
    if (!IsPointInTriangle(triangle, p)) {
        return false;
    }
    float depth = p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2);
    const float w = p.x * m(0, 3) + p.y * m(1, 3) + p.z * m(2, 3) + m(3, 3);
    if (w != 1.0f && w != 0.0f) {
        depth /= w;
    }
    if (!(depth < best)) {
        return false;
    }
    best = depth;
    out = p;
    return true;
}

void CTriangleGrid::Reset()
{
    m_cells.clear();
    minX = maxX = minZ = maxZ = 0.0f;
}

void SExtentXZ::Add(const SCollisionTriangle& triangle)
{
    for (const SVector3& p : triangle.corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
}

// Merging in an extent that took no triangle changes nothing, since its inverted bounds lose each
// comparison.
void SExtentXZ::Add(const SExtentXZ& other)
{
    minX = std::min(minX, other.minX);
    maxX = std::max(maxX, other.maxX);
    minZ = std::min(minZ, other.minZ);
    maxZ = std::max(maxZ, other.maxZ);
}

void CTriangleGrid::Create(const SExtentXZ& extent)
{
    minX = extent.minX;
    maxX = extent.maxX;
    minZ = extent.minZ;
    maxZ = extent.maxZ;
    m_cells.assign(static_cast<size_t>(kColumns) * kRows, {});
}

bool CTriangleGrid::Usable() const
{
    // A set without triangles has a zero or inverted extent, which no division may see.
    return !m_cells.empty() && maxX > minX && maxZ > minZ;
}

bool CTriangleGrid::BoxCells(float x0, float x1, float z0, float z1, SRange& range) const
{
    return Usable() && AxisSpan(x0, x1, minX, 1.0f / (maxX - minX), kColumns, range.c0, range.c1) &&
           AxisSpan(z0, z1, minZ, 1.0f / (maxZ - minZ), kRows, range.r0, range.r1);
}

void CTriangleGrid::Bin(uint32_t index, const SCollisionTriangle& triangle, bool widen)
{
    const SVector3* p = triangle.corners;
    SRange r;
    if (!BoxCells(std::min({p[0].x, p[1].x, p[2].x}), std::max({p[0].x, p[1].x, p[2].x}),
                  std::min({p[0].z, p[1].z, p[2].z}), std::max({p[0].z, p[1].z, p[2].z}), r)) {
        return;
    }
    if (widen) {
        r.c0 = std::max(r.c0 - 1, 0);
        r.c1 = std::min(r.c1 + 1, kColumns - 1);
        r.r0 = std::max(r.r0 - 1, 0);
        r.r1 = std::min(r.r1 + 1, kRows - 1);
    }
    for (int32_t j = r.r0; j <= r.r1; ++j) {
        for (int32_t i = r.c0; i <= r.c1; ++i) {
            // Cells lie row by row: column 5 of row 2 is cell 128 * 2 + 5 = 261.
            m_cells[static_cast<size_t>(kColumns * j + i)].push_back(index);
        }
    }
}

// Cuts the segment to the z band of the row, then turns the x range of that piece into columns. c0
// and c1 must come in holding the box's columns. For (0,0) to (128,128) over a 128 x 128 extent,
// row 10 with margin 0 has the band 9 to 12, x from 8 to 13 after widening, and so columns 8 to
// 13.
bool CTriangleGrid::RowSpan(const SVector3& a, const SVector3& b, float margin, int32_t row, int32_t& c0,
                            int32_t& c1) const
{
    const float depth = (maxZ - minZ) * (1.0f / static_cast<float>(kRows));
    // One cell more on each side covers the rounding of the cell computations.
    const float low = static_cast<float>(row - 1) * depth + minZ - margin;
    const float high = static_cast<float>(row + 2) * depth + minZ + margin;
    float t0 = 0.0f;
    float t1 = 1.0f;
    const float dz = b.z - a.z;
    if (dz != 0.0f) {
        t0 = (low - a.z) / dz;
        t1 = (high - a.z) / dz;
        // A segment running toward smaller z meets the high bound first.
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        t0 = std::max(t0, 0.0f);
        t1 = std::min(t1, 1.0f);
        if (!(t0 <= t1)) {
            return false;
        }
    }
    const float x0 = a.x + (b.x - a.x) * t0;
    const float x1 = a.x + (b.x - a.x) * t1;
    const float width = (maxX - minX) * (1.0f / static_cast<float>(kColumns));
    int32_t first = 0;
    int32_t last = 0;
    if (!AxisSpan(std::min(x0, x1) - margin - width, std::max(x0, x1) + margin + width, minX,
                  1.0f / (maxX - minX), kColumns, first, last)) {
        return false;
    }
    c0 = std::max(c0, first);
    c1 = std::min(c1, last);
    return c0 <= c1;
}

bool CTriangleGrid::PointCell(float x, float z, size_t& cell) const
{
    if (!Usable()) {
        return false;
    }
    // x equal to maxX gives 128 and falls outside, so the far edges do not belong to the grid
    // here.
    const float fx = ((x - minX) * static_cast<float>(kColumns)) / (maxX - minX);
    const float fz = ((z - minZ) * static_cast<float>(kRows)) / (maxZ - minZ);
    // Truncation toward zero puts (-1, 0) into cell 0.
    if (!(fx > -1.0f && fx < static_cast<float>(kColumns) && fz > -1.0f && fz < static_cast<float>(kRows))) {
        return false;
    }
    cell = static_cast<size_t>(kColumns * static_cast<int32_t>(fz) + static_cast<int32_t>(fx));
    return true;
}

void CTriangleGrid::CollectBox(float x0, float x1, float z0, float z1, std::vector<uint32_t>& out) const
{
    out.clear();
    SRange r;
    if (!BoxCells(x0, x1, z0, z1, r)) {
        return;
    }
    for (int32_t j = r.r0; j <= r.r1; ++j) {
        for (int32_t i = r.c0; i <= r.c1; ++i) {
            const std::vector<uint32_t>& cell = m_cells[static_cast<size_t>(kColumns * j + i)];
            out.insert(out.end(), cell.begin(), cell.end());
        }
    }
    SortUnique(out);
}

void CTriangleGrid::CollectSegment(const SVector3& a, const SVector3& b, std::vector<uint32_t>& out) const
{
    out.clear();
    SRange r;
    if (!BoxCells(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.z, b.z), std::max(a.z, b.z), r)) {
        return;
    }
    const SVector3 d{b.x - a.x, 0.0f, b.z - a.z};
    const float width = (maxX - minX) * (1.0f / static_cast<float>(kColumns));
    const float depth = (maxZ - minZ) * (1.0f / static_cast<float>(kRows));
    const auto inside = [](const SVector3& p, float x0, float x1, float z0, float z1) {
        return x0 <= p.x && p.x < x1 && z0 <= p.z && p.z < z1;
    };
    for (int32_t j = r.r0; j <= r.r1; ++j) {
        const float z0 = static_cast<float>(j) * depth + minZ;
        const float z1 = static_cast<float>(j + 1) * depth + minZ;
        // Cells of the row away from the segment cannot meet it.
        int32_t c0 = r.c0;
        int32_t c1 = r.c1;
        if (!RowSpan(a, b, 0.0f, j, c0, c1)) {
            continue;
        }
        for (int32_t i = c0; i <= c1; ++i) {
            const float x0 = static_cast<float>(i) * width + minX;
            const float x1 = static_cast<float>(i + 1) * width + minX;
            // A cell counts when the segment meets one of its four sides, or lies wholly within it
            // and so crosses none.
            const bool taken = SegmentMeetsSide(a, d, {x0, 0, z0}, {x1 - x0, 0, 0}) ||
                               SegmentMeetsSide(a, d, {x1, 0, z0}, {0, 0, z1 - z0}) ||
                               SegmentMeetsSide(a, d, {x1, 0, z1}, {x0 - x1, 0, 0}) ||
                               SegmentMeetsSide(a, d, {x0, 0, z1}, {0, 0, z0 - z1}) ||
                               (inside(a, x0, x1, z0, z1) && inside(b, x0, x1, z0, z1));
            if (taken) {
                const std::vector<uint32_t>& cell = m_cells[static_cast<size_t>(kColumns * j + i)];
                out.insert(out.end(), cell.begin(), cell.end());
            }
        }
    }
    SortUnique(out);
}

}  // namespace lumboengine
