/*
 * Builds a polygon list from raw triangles and a position, and checks which triangles stay and
 * what is worked out for them: moved corners, plane, centroid, empty links and the bounds on x and
 * z.
 */
#include "engine3d/collision/detect_polygon.h"

#include <gtest/gtest.h>

#include <vector>

#include "collision_fixtures.h"

namespace {

using namespace collisiontest;
using lumboengine::CDetectPolygonList;

TEST(CollisionListTest, KeepsOnlyUpwardTrianglesMovedByThePosition)
{
    const SInputTriangle floor = Up({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    SInputTriangle downward = floor;
    std::swap(downward.points[1], downward.points[2]);
    const std::vector<SInputTriangle> triangles = {
        {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}},  // vertical
        downward,
        {{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},  // degenerate
        floor,
    };
    const CDetectPolygonList list(triangles, {10, 20, 30});
    ASSERT_EQ(list.Triangles().size(), 1u);
    const auto& t = list.Triangles()[0];
    EXPECT_EQ(t.shape.corners[0], (SVector3{10, 20, 30}));
    EXPECT_EQ(t.shape.corners[1], (SVector3{10, 20, 31}));
    EXPECT_EQ(t.shape.normal, (SVector3{0, 1, 0}));
    // The plane distance is minus the normal times a corner: -(1 * 20).
    EXPECT_FLOAT_EQ(t.shape.distance, -20.0f);
    const auto* p = t.shape.corners;
    // The comparison is exact, so the sum must be taken in this order; float addition in another
    // order may round differently.
    EXPECT_EQ(t.centroid, (SVector3{(p[2].x + (p[1].x + p[0].x)) * 0.33333334f,
                                    (p[2].y + (p[1].y + p[0].y)) * 0.33333334f,
                                    (p[2].z + (p[1].z + p[0].z)) * 0.33333334f}));
    for (const auto* link : t.links) {
        EXPECT_EQ(link, nullptr);
    }
    const auto bounds = list.GetBounds();
    EXPECT_EQ(bounds.minX, 10.0f);
    EXPECT_EQ(bounds.maxX, 11.0f);
    EXPECT_EQ(bounds.minZ, 30.0f);
    EXPECT_EQ(bounds.maxZ, 31.0f);

    const auto empty = CDetectPolygonList({}, {}).GetBounds();
    // An empty list gives an inverted box, smallest above largest, so no point lies in it.
    EXPECT_EQ(empty.minX, 3.4028235e38f);
    EXPECT_EQ(empty.maxX, -3.4028235e38f);
}

}  // namespace
