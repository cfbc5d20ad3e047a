// The 128 x 128 grid laid over the x/z extent of a triangle set, and the
// queries the collision map and the height map share on it: ground height by
// the x/z edge test and the ray pick. Every cell computation is checked in
// float against the grid before it becomes an integer, so points far away,
// infinite or NaN, and the zero or inverted extent of a set without triangles
// fall outside instead of overflowing the conversion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/math3d.h"
#include "engine3d/core/geometry3d.h"

namespace lumboengine {

inline constexpr float kNoGround = -3.4028235e38f;
inline constexpr float kNoHit = 3.4028235e38f;

// Three corners as the model's triangle collection gives them.
struct SInputTriangle {
    math3d::SVector3 points[3];
};

// The unit normal of (p1 - p0) x (p2 - p1); all zeros for a degenerate triangle.
math3d::SVector3 TriangleNormal(const math3d::SVector3& p0, const math3d::SVector3& p1,
                                const math3d::SVector3& p2);

// The corners with their normal and plane distance.
SCollisionTriangle MakeCollisionTriangle(const math3d::SVector3& p0, const math3d::SVector3& p1,
                                         const math3d::SVector3& p2);

// The x/z box of a triangle set; empty, it is inverted (minima at the largest float).
struct SExtentXZ {
    void Add(const SCollisionTriangle& triangle);
    void Add(const SExtentXZ& other);

    float minX = 3.4028235e38f;
    float maxX = -3.4028235e38f;
    float minZ = 3.4028235e38f;
    float maxZ = -3.4028235e38f;
};

class CTriangleGrid {
public:
    static constexpr int32_t kColumns = 128;
    static constexpr int32_t kRows = 128;

    struct SRange {
        int32_t c0 = 0;
        int32_t c1 = -1;
        int32_t r0 = 0;
        int32_t r1 = -1;
    };

    // No cells and an extent of zeros: every query falls outside.
    void Reset();
    // Makes the empty cells over the extent.
    void Create(const SExtentXZ& extent);
    // Adds the triangle to every cell under the x/z box of its corners,
    // widened by one cell on each side inside the grid when asked.
    void Bin(uint32_t index, const SCollisionTriangle& triangle, bool widen);

    // The cell under the point; false outside the grid.
    bool PointCell(float x, float z, size_t& cell) const;
    // The cells under a box, clamped to the grid; false when none.
    bool BoxCells(float minX, float maxX, float minZ, float maxZ, SRange& range) const;
    // The triangles of the cells under the box, each once, in index order.
    void CollectBox(float minX, float maxX, float minZ, float maxZ, std::vector<uint32_t>& out) const;
    // Whether the test holds for a triangle of the cells within margin of the
    // x/z segment a-b: of each row of its box only the cells the widened
    // segment covers, so a long diagonal sees a band instead of its whole box.
    // A triangle may be seen more than once, in no particular order.
    template <class Test>
    bool AnyNearSegment(const math3d::SVector3& a, const math3d::SVector3& b, float margin, Test&& test) const
    {
        SRange r;
        if (!BoxCells(std::min(a.x, b.x) - margin, std::max(a.x, b.x) + margin, std::min(a.z, b.z) - margin,
                      std::max(a.z, b.z) + margin, r)) {
            return false;
        }
        for (int32_t j = r.r0; j <= r.r1; ++j) {
            int32_t c0 = r.c0;
            int32_t c1 = r.c1;
            if (!RowSpan(a, b, margin, j, c0, c1)) {
                continue;
            }
            for (int32_t i = c0; i <= c1; ++i) {
                for (uint32_t index : m_cells[static_cast<size_t>(kColumns * j + i)]) {
                    if (test(index)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }
    // The triangles of the cells the segment's x/z projection passes through,
    // each once, in index order.
    void CollectSegment(const math3d::SVector3& a, const math3d::SVector3& b,
                        std::vector<uint32_t>& out) const;

    const std::vector<uint32_t>& Cell(size_t cell) const { return m_cells[cell]; }
    bool Empty() const { return m_cells.empty(); }

    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;

private:
    bool Usable() const;
    // Narrows [c0, c1] to the columns of row j within margin of the segment.
    bool RowSpan(const math3d::SVector3& a, const math3d::SVector3& b, float margin, int32_t row, int32_t& c0,
                 int32_t& c1) const;
    std::vector<std::vector<uint32_t>> m_cells;
};

// Where the movement from + d s meets the edge e0 + e u, on the x/z plane;
// den 0 when they are parallel (s and u are then not computed).
struct SCrossing {
    float den = 0.0f;
    float s = 0.0f;
    float u = 0.0f;
};
SCrossing CrossXZ(const math3d::SVector3& from, const math3d::SVector3& d, const math3d::SVector3& e0,
                  const math3d::SVector3& e);

// (x, z) lies inside or on the triangle seen from above.
bool ContainsXZ(const SCollisionTriangle& triangle, float x, float z);

// The highest plane over (x, z) among the cell's triangles that contain it.
template <class Triangles, class Shape>
bool GridGroundHeight(const CTriangleGrid& grid, const Triangles& triangles, Shape shape, float x, float z,
                      float& height)
{
    size_t cell = 0;
    if (!grid.PointCell(x, z, cell)) {
        return false;
    }
    float best = kNoGround;
    for (uint32_t index : grid.Cell(cell)) {
        const SCollisionTriangle& t = shape(triangles[index]);
        if (ContainsXZ(t, x, z)) {
            const float h = (-(t.normal.x * x) - t.normal.z * z - t.distance) / t.normal.y;
            best = h > best ? h : best;
        }
    }
    if (best == kNoGround) {
        return false;
    }
    height = best;
    return true;
}

// Where the segment a-b meets a triangle nearest in the matrix's depth (z / w).
bool PickTriangle(const SCollisionTriangle& triangle, const math3d::SVector3& a, const math3d::SVector3& b,
                  const math3d::SMatrix44& matrix, float& best, math3d::SVector3& out);

template <class Triangles, class Shape>
bool GridPickRay(const CTriangleGrid& grid, const Triangles& triangles, Shape shape,
                 const math3d::SVector3& a, const math3d::SVector3& b, const math3d::SMatrix44& matrix,
                 math3d::SVector3& out)
{
    std::vector<uint32_t> set;
    grid.CollectSegment(a, b, set);
    float best = kNoHit;
    for (uint32_t index : set) {
        PickTriangle(shape(triangles[index]), a, b, matrix, best, out);
    }
    return best != kNoHit;
}

}  // namespace lumboengine
