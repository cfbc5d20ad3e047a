#include "engine3d/collision/collision_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "collision_fixtures.h"
#include "engine3d/models/height_map.h"

namespace {

using namespace collisiontest;
using lumboengine::CCollisionMap;
using lumboengine::SCollisionLine;
using math3d::SMatrix44;

// The ground height over every triangle, without the grid.
bool BruteGround(const CCollisionMap& map, float x, float z, float& height)
{
    float best = lumboengine::kNoGround;
    for (const auto& triangle : map.Triangles()) {
        const auto& t = triangle.shape;
        if (lumboengine::ContainsXZ(t, x, z)) {
            best = std::max(best, (-(t.normal.x * x) - t.normal.z * z - t.distance) / t.normal.y);
        }
    }
    if (best == lumboengine::kNoGround) {
        return false;
    }
    height = best;
    return true;
}

bool BrutePick(const CCollisionMap& map, const SVector3& a, const SVector3& b, const SMatrix44& m,
               SVector3& out)
{
    float best = lumboengine::kNoHit;
    for (const auto& triangle : map.Triangles()) {
        lumboengine::PickTriangle(triangle.shape, a, b, m, best, out);
    }
    return best != lumboengine::kNoHit;
}

TEST(CollisionMapTest, GroundHeightOnSharedEdgesFloorsAndTheGridBorder)
{
    // Two squares: a floor at 0 and, over its right half, a floor at 2.
    std::vector<SInputTriangle> triangles = Square(0, 0, 4, 4, 0.0f);
    Append(triangles, Square(2, 0, 4, 4, 2.0f));
    const auto map = Map(triangles);
    float height = -1.0f;
    ASSERT_TRUE(map->GetGroundHeight(1.0f, 3.0f, height));
    EXPECT_FLOAT_EQ(height, 0.0f);
    ASSERT_TRUE(map->GetGroundHeight(3.0f, 1.0f, height));
    EXPECT_FLOAT_EQ(height, 2.0f);
    // On the shared diagonal of the lower square both triangles hold the point;
    // the first in the cell is found.
    EXPECT_EQ(map->FindTriangleAt(1.0f, 1.0f), &map->Triangles()[0]);
    // Max x is outside the grid; min x inside.
    height = -1.0f;
    EXPECT_FALSE(map->GetGroundHeight(4.0f, 1.0f, height));
    EXPECT_EQ(height, -1.0f);
    EXPECT_EQ(map->FindTriangleAt(4.0f, 1.0f), nullptr);
    EXPECT_TRUE(map->GetGroundHeight(0.0f, 1.0f, height));
}

TEST(CollisionMapTest, SharedEdgeOfATiltedPairTakesTheHigherPlane)
{
    // Two triangles meeting at x = 1 at height 1, one rising and one falling in z.
    const std::vector<SInputTriangle> triangles = {Up({0, 0, 0}, {1, 1, 0}, {1, 1, 2}),
                                                   Up({1, 1, 0}, {2, 0, 0}, {1, 1, 2})};
    const auto map = Map(triangles);
    float height = 0.0f;
    ASSERT_TRUE(map->GetGroundHeight(1.0f, 1.0f, height));
    EXPECT_FLOAT_EQ(height, 1.0f);
    EXPECT_EQ(map->Triangles()[0].links[1], &map->Triangles()[1]);
}

TEST(CollisionMapTest, PointsThatNoCellHolds)
{
    const auto floor = Map(Square(0, 0, 4, 4));
    const auto nothing = std::make_unique<CCollisionMap>(std::vector<lumboengine::DetectPolygonListPtr>{});
    // Lists whose triangles were all walls: an inverted extent.
    const auto walls = Map({{{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float points[][2] = {{nan, 1}, {1, nan}, {1e30f, 1}, {-1e30f, 1}, {1, 1e30f}, {inf, 1}, {1, -inf}};
    for (const CCollisionMap* map : {floor.get(), nothing.get(), walls.get()}) {
        for (const auto& p : points) {
            SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
            float height = -1.0f;
            EXPECT_FALSE(map->GetGroundHeight(p[0], p[1], height));
            EXPECT_EQ(height, -1.0f);
        }
        SVector3 out{7, 7, 7};
        EXPECT_FALSE(map->IntersectRay({nan, 5, 1}, {1, -5, 1}, SMatrix44::Identity(), out));
        EXPECT_FALSE(map->IntersectRay({1e30f, 5, 1}, {1e30f, -5, 1}, SMatrix44::Identity(), out));
        EXPECT_FALSE(map->MoveSphere(0.5f, {1e30f, 0, 1}, {nan, 0, 2}, out));
    }
    // A move toward a far point stops inside the border it crosses.
    SVector3 out;
    ASSERT_TRUE(floor->MoveSphere(0.5f, {1, 0, 1}, {1e30f, 0, -1e30f}, out));
    EXPECT_TRUE(out.x >= 0.0f && out.x <= 4.0f && out.z >= 0.0f && out.z <= 4.0f) << out.x << ", " << out.z;
    for (const CCollisionMap* map : {nothing.get(), walls.get()}) {
        float height = -1.0f;
        EXPECT_FALSE(map->GetGroundHeight(0.5f, 0.5f, height));
        SVector3 out{7, 7, 7};
        EXPECT_FALSE(map->IntersectRay({0.5f, 5, 0.5f}, {0.5f, -5, 0.5f}, SMatrix44::Identity(), out));
        EXPECT_FALSE(map->IntersectRay({-1e30f, 5, 1}, {1e30f, -5, 1e30f}, SMatrix44::Identity(), out));
        EXPECT_EQ(out, (SVector3{7, 7, 7}));
        EXPECT_FALSE(map->MoveSphere(0.5f, {0.5f, 0, 0.5f}, {0.6f, 0, 0.6f}, out));
    }
}

TEST(CollisionMapTest, VerticalRayTakesTheNearestOfTheTrianglesUnderIt)
{
    std::vector<SInputTriangle> triangles = Square(0, 0, 4, 4, 0.0f);
    Append(triangles, Square(0, 0, 4, 4, 3.0f));
    const auto map = Map(triangles);
    SVector3 out;
    // Depth is the matrix's z: with the identity the lower floor (smaller z'... here y
    // does not count) ties; a matrix that maps y to depth picks the higher floor.
    SMatrix44 downward = SMatrix44::Identity();
    downward(1, 2) = -1.0f;
    downward(2, 2) = 0.0f;
    ASSERT_TRUE(map->IntersectRay({1.0f, 10.0f, 3.0f}, {1.0f, -10.0f, 3.0f}, downward, out));
    EXPECT_FLOAT_EQ(out.y, 3.0f);
    // On equal depths the first triangle in array order wins: the lower floor.
    ASSERT_TRUE(map->IntersectRay({1.0f, 10.0f, 3.0f}, {1.0f, -10.0f, 3.0f}, SMatrix44::Identity(), out));
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    // A segment ending above the floors hits nothing.
    EXPECT_FALSE(map->IntersectRay({1.0f, 10.0f, 3.0f}, {1.0f, 5.0f, 3.0f}, SMatrix44::Identity(), out));
}

TEST(CollisionMapTest, EdgeLinksAndLineColours)
{
    // Three triangles on the edge (0,0,0)-(1,0,1): the third stays open on it.
    const std::vector<SInputTriangle> triangles = {Up({0, 0, 0}, {1, 0, 0}, {1, 0, 1}),
                                                   Up({0, 0, 0}, {1, 0, 1}, {0, 0, 1}),
                                                   Up({0, 0, 0}, {1, 0, 1}, {0.5f, 0.5f, 2})};
    const auto map = Map(triangles);
    const auto& t = map->Triangles();
    std::vector<SCollisionLine> lines = {{{}, {}, 1}};
    map->AppendDebugLines(lines);
    ASSERT_EQ(lines.size(), 1u + 9u);
    int linked = 0;
    for (size_t i = 0; i < 3; ++i) {
        for (int edge = 0; edge < 3; ++edge) {
            const SCollisionLine& line = lines[1 + 3 * i + static_cast<size_t>(edge)];
            EXPECT_EQ(line.from, t[i].shape.corners[edge]);
            EXPECT_EQ(line.to, t[i].shape.corners[(edge + 1) % 3]);
            EXPECT_EQ(line.colour,
                      t[i].links[edge] ? lumboengine::kLinkedEdgeColour : lumboengine::kOpenEdgeColour);
            linked += t[i].links[edge] ? 1 : 0;
        }
    }
    EXPECT_EQ(linked, 2);
    for (const auto* link : t[2].links) {
        EXPECT_EQ(link, nullptr);
    }
}

TEST(CollisionMapTest, MoveSphereStopsInsideTheNearestWallAndSlidesOffEdges)
{
    // A floor 0..10 with a hole from x = 4 to 5 and another from 7 to 8 across all z.
    std::vector<SInputTriangle> triangles;
    Append(triangles, Square(0, 0, 4, 10));
    Append(triangles, Square(5, 0, 7, 10));
    Append(triangles, Square(8, 0, 10, 10));
    const auto map = Map(triangles);
    SVector3 out;
    // Crossing both holes stops one radius inside the first edge.
    EXPECT_TRUE(map->MoveSphere(0.5f, {1, 0, 5}, {9, 0, 5}, out));
    EXPECT_NEAR(out.x, 3.5f, 1e-5f);
    EXPECT_NEAR(out.z, 5.0f, 1e-5f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    // Ending within the radius of an edge body: pushed back to the radius.
    EXPECT_TRUE(map->MoveSphere(0.5f, {1, 0, 5}, {3.8f, 0, 5}, out));
    EXPECT_NEAR(out.x, 3.5f, 1e-5f);
    // Near a corner: pushed off one edge and then off the other, in edge order.
    const auto corner = Map(Square(0, 0, 4, 4));
    EXPECT_TRUE(corner->MoveSphere(1.0f, {2, 0, 2}, {3.8f, 5, 3.8f}, out));
    EXPECT_NEAR(out.x, 3.0f, 1e-5f);
    EXPECT_NEAR(out.z, 3.0f, 1e-5f);
    // Off the ground: false, out.x and out.z written, out.y left.
    EXPECT_FALSE(corner->MoveSphere(0.1f, {20, 3, 20}, {21, 3, 21}, out));
    EXPECT_EQ(out, (SVector3{21, 3, 21}));
}

TEST(CollisionMapTest, EndPointPushOutReachesExactlyOneRadius)
{
    // A lone triangle; the end lies beyond the corner (4, 0, 0) along the x axis
    // extension, nearer the corner than the radius, past both edge bodies.
    const auto map = Map({Up({0, 0, 0}, {4, 0, 0}, {0, 0, 4})});
    SVector3 out;
    map->MoveSphere(1.0f, {4.5f, 0, -0.5f}, {4.5f, 0, -0.5f}, out);
    const float dx = out.x - 4.0f;
    const float dz = out.z - 0.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 1.0f, 1e-5f);
}

TEST(CollisionMapTest, QueriesEqualTheLoopOverAllTriangles)
{
    std::mt19937 random(65);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::uniform_real_distribution<float> wobble(-2.0f, 2.0f);
        std::vector<SInputTriangle> triangles;
        for (int i = 0; i < 300; ++i) {
            const SVector3 a = Point(random, 0, 100, wobble(random));
            SVector3 b = a;
            SVector3 c = a;
            b.x += 1 + wobble(random) * 2;
            b.z += wobble(random) * 3;
            c.z += 1 + wobble(random) * 2;
            c.x += wobble(random) * 3;
            b.y += wobble(random);
            triangles.push_back(Up(a, b, c));
        }
        const auto map = Map(triangles);
        SMatrix44 view = SMatrix44::Identity();
        view(1, 2) = -0.5f;
        view(0, 2) = 0.25f;
        for (int i = 0; i < 2000; ++i) {
            const SVector3 p = Point(random, 0, 100);
            float grid = 0.0f;
            float brute = 0.0f;
            const bool inGrid = map->GetGroundHeight(p.x, p.z, grid);
            ASSERT_EQ(inGrid, BruteGround(*map, p.x, p.z, brute)) << p.x << ", " << p.z;
            if (inGrid) {
                ASSERT_EQ(grid, brute);
            }
            const SVector3 a = Point(random, 0, 100, 10.0f);
            const SVector3 b = i % 4 == 0 ? SVector3{a.x, -10.0f, a.z} : Point(random, 0, 100, -10.0f);
            SVector3 hit{1, 2, 3};
            SVector3 bruteHit{1, 2, 3};
            ASSERT_EQ(map->IntersectRay(a, b, view, hit), BrutePick(*map, a, b, view, bruteHit));
            ASSERT_EQ(hit, bruteHit);
        }
    }
}

TEST(HeightMapTest, AnswersAsTheCollisionMapOnTheSameTriangles)
{
    std::mt19937 random(17);
    const auto terrain = Terrain(
        20, 1.5f, [](float x, float z) { return std::sin(x) + std::cos(z * 0.5f); },
        [](int32_t i, int32_t j) { return (i * 7 + j * 3) % 11 != 0; });
    std::vector<SInputTriangle> triangles = terrain;
    // A wall and a ceiling, which neither keeps.
    triangles.push_back({{{1, 0, 1}, {1, 5, 1}, {2, 5, 1}}});
    triangles.push_back(Up({0, 4, 0}, {3, 4, 0}, {3, 4, 3}));
    std::swap(triangles.back().points[1], triangles.back().points[2]);
    lumboengine::CHeightMap heights;
    heights.Build(triangles);
    const auto map = Map(triangles);
    ASSERT_EQ(heights.Triangles().size(), terrain.size());
    for (int i = 0; i < 2000; ++i) {
        const SVector3 p = Point(random, -1, 31);
        float a = 0.0f;
        float b = 0.0f;
        const bool found = heights.GetHeight(p.x, p.z, a);
        ASSERT_EQ(found, map->GetGroundHeight(p.x, p.z, b));
        if (found) {
            ASSERT_EQ(a, b);
        }
        const SVector3 from = Point(random, -1, 31, 8.0f);
        const SVector3 to = Point(random, -1, 31, -8.0f);
        SVector3 hitA;
        SVector3 hitB;
        ASSERT_EQ(heights.PickRay(from, to, SMatrix44::Identity(), hitA),
                  map->IntersectRay(from, to, SMatrix44::Identity(), hitB));
        ASSERT_EQ(hitA, hitB);
    }
}

TEST(HeightMapTest, WithoutUpwardTrianglesAnswersNothing)
{
    lumboengine::CHeightMap heights;
    heights.Build({});
    float height = 0.0f;
    EXPECT_FALSE(heights.GetHeight(0.0f, 0.0f, height));
    heights.Build({{{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}});
    EXPECT_TRUE(heights.Triangles().empty());
    EXPECT_FALSE(heights.GetHeight(0.0f, 0.0f, height));
    SVector3 out;
    EXPECT_FALSE(heights.PickRay({0, 5, 0}, {0, -5, 0}, SMatrix44::Identity(), out));
}

}  // namespace
