/*
 * Checks path search and line of sight on collision maps, partly with hand-made floors and partly
 * against plain versions of the same rules on random terrain. A search finds the triangles under
 * both ends, goes from centroid to centroid over shared edges, and yields the full list of points
 * and a shorter list of corners. Triangles out of the camera's view are not entered. The random
 * tests need exact agreement, including the choice among equal costs, so the reference keeps its
 * lists in insertion order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "collision_fixtures.h"
#include "engine3d/collision/collision_map.h"
#include "engine3d/core/camera.h"

namespace {

using namespace collisiontest;
using lumboengine::CCollisionMap;
using lumboengine::SDetectPolygon;

// Costs add up squared lengths without a root, so many short steps beat one long one: two steps of
// 1 cost 2, one step of 2 costs 4. The estimate may therefore exceed the real remaining cost.
float DistanceSquared(const SVector3& a, const SVector3& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

struct SReference {
    bool found = false;
    std::vector<SVector3> points;
    // Set when a closed triangle was reached more cheaply and went back to the open list.
    bool reopened = false;
};

// The search as plainly as it can be written: linear open and closed lists in
// insertion order, the first smallest cost plus estimate among those in view.
SReference ReferenceSearch(CCollisionMap& map, const SVector3& from, const SVector3& to, const SView& view)
{
    SReference result;
    // Both ends use the map's own lookup, so a wrong lookup would not show as a difference between
    // the two searches.
    const SDetectPolygon* start = map.FindTriangleAt(from.x, from.z);
    const SDetectPolygon* goal = map.FindTriangleAt(to.x, to.z);
    if (start == nullptr || goal == nullptr) {
        return result;
    }
    const auto& triangles = map.Triangles();
    // Valid only for pointers into the map's own triangle array, which is where the links point as
    // well.
    const auto index = [&](const SDetectPolygon* t) { return static_cast<size_t>(t - triangles.data()); };
    lumboengine::CViewFrustum frustum;
    frustum.Build(view.camera, view.projection);
    const size_t n = triangles.size();
    std::vector<bool> inView(n);
    std::vector<float> g(n, 0.0f);
    std::vector<float> h(n, 0.0f);
    std::vector<const SDetectPolygon*> parent(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        const auto* p = triangles[i].shape.corners;
        // One corner in view is enough. A large triangle that crosses the view with all three
        // corners outside counts as out of view.
        inView[i] = frustum.Contains(p[0]) || frustum.Contains(p[1]) || frustum.Contains(p[2]);
    }
    std::vector<const SDetectPolygon*> open{start};
    std::vector<const SDetectPolygon*> closed;
    h[index(start)] = DistanceSquared(start->centroid, goal->centroid);
    const auto contains = [](const std::vector<const SDetectPolygon*>& list, const SDetectPolygon* t) {
        return std::find(list.begin(), list.end(), t) != list.end();
    };
    for (;;) {
        const SDetectPolygon* k = nullptr;
        for (const SDetectPolygon* t : open) {
            const size_t i = index(t);
            // The strict comparison keeps the first of equal sums. Triangles out of view stay in
            // the list but are never picked.
            if (inView[i] && (k == nullptr || h[i] + g[i] < h[index(k)] + g[index(k)])) {
                k = t;
            }
        }
        // Nothing open is in view. This also ends a search whose start is out of view, in the
        // first pass.
        if (k == nullptr) {
            return result;
        }
        // The goal counts only when it is picked, not when it is first reached, so a cheaper way
        // to it can still replace its parent.
        if (k == goal) {
            result.found = true;
            // The list is built backwards, from the end point over the parents to the start point,
            // and then reversed. For one triangle it becomes from, centroid, to.
            result.points.push_back(to);
            for (const SDetectPolygon* t = goal; t != nullptr; t = parent[index(t)]) {
                result.points.push_back(t->centroid);
            }
            result.points.push_back(from);
            std::reverse(result.points.begin(), result.points.end());
            return result;
        }
        for (const SDetectPolygon* nb : k->links) {
            if (nb == nullptr) {
                continue;
            }
            const size_t i = index(nb);
            const float cost = DistanceSquared(k->centroid, nb->centroid) + g[index(k)];
            const bool inOpen = contains(open, nb);
            const bool inClosed = contains(closed, nb);
            // A triangle in neither list must pass without the cost test: its g is still 0, and no
            // cost is below that.
            if ((!inOpen && !inClosed) || cost < g[i]) {
                parent[i] = k;
                g[i] = cost;
                h[i] = DistanceSquared(nb->centroid, goal->centroid);
                if (inClosed) {
                    closed.erase(std::find(closed.begin(), closed.end(), nb));
                    result.reopened = true;
                }
                // A triangle that is already open keeps its place in the list, which matters among
                // equal sums.
                if (!inOpen) {
                    open.push_back(nb);
                }
            }
        }
        // Erasing keeps the order of the others; swapping with the last entry would change which
        // of two equal sums comes first.
        open.erase(std::find(open.begin(), open.end(), k));
        closed.push_back(k);
    }
}

TEST(PathFindTest, StartAndGoalInOneTriangle)
{
    const auto map = Map(Square(0, 0, 10, 10));
    const SView view = TopView(5, 5, 20);
    const SDetectPolygon& first = map->Triangles()[0];
    struct SCase {
        const char* name;
        SVector3 from;
        SVector3 to;
        bool centroidKept;
    };
    const SCase cases[] = {
        {"clear of the edges", {6, 0, 2}, {8, 0, 3}, false},
        {"along the border", {9.8f, 0, 1}, {9.8f, 0, 5}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(map->FindTriangleAt(c.from.x, c.from.z), &first);
        ASSERT_EQ(map->FindTriangleAt(c.to.x, c.to.z), &first);
        ASSERT_TRUE(map->FindPathAStar(c.from, c.to, view.camera, view.projection));
        EXPECT_EQ(map->PathPoints(), (std::vector<SVector3>{c.from, first.centroid, c.to}));
        // The border is an open edge, and a line within 0.5 of one is blocked. At x = 9.8 the
        // border at 10 is 0.2 away, so the centroid stays as a corner; the first case keeps at
        // least 2 away, so it is dropped.
        const std::vector<SVector3> corners = c.centroidKept
                                                  ? std::vector<SVector3>{c.from, first.centroid, c.to}
                                                  : std::vector<SVector3>{c.from, c.to};
        EXPECT_EQ(map->PathCorners(), corners);
    }
}

TEST(PathFindTest, SearchesThatFindNoPathLeaveBothListsEmpty)
{
    std::vector<SInputTriangle> triangles = Terrain(
        10, 1.0f, [](float, float) { return 0.0f; }, [](int32_t, int32_t) { return true; });
    // An island apart from the terrain.
    Append(triangles, Square(20, 20, 22, 22));
    const auto map = Map(triangles);
    const SView top = TopView(10, 10, 30);
    struct SCase {
        const char* name;
        SVector3 from;
        SVector3 to;
        SView view;
    };
    // In the AlongZ views z = 8 is ahead of the camera and z = 1 behind it, so one end at a time
    // is out of view. The point (15, 15) falls between the terrain and the island.
    const SCase cases[] = {
        {"goal on an island", {1, 0, 1}, {21, 0, 21}, top},
        {"goal behind the camera", {5, 0, 8}, {5, 0, 1}, AlongZ(5, 1, 5)},
        {"start behind the camera", {5, 0, 1}, {5, 0, 8}, AlongZ(5, 1, 5)},
        {"start over no ground", {15, 0, 15}, {1, 0, 1}, top},
        {"goal over no ground", {1, 0, 1}, {-3, 0, 1}, top},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A search that succeeded first, so stale lists would show.
        ASSERT_TRUE(map->FindPathAStar({1, 0, 1}, {8, 0, 8}, top.camera, top.projection));
        ASSERT_FALSE(map->PathPoints().empty());
        EXPECT_FALSE(map->FindPathAStar(c.from, c.to, c.view.camera, c.view.projection));
        EXPECT_TRUE(map->PathPoints().empty());
        EXPECT_TRUE(map->PathCorners().empty());
    }
}

TEST(PathFindTest, WallsMakeCornersAndTheRouteGoesAround)
{
    // A 10 x 10 floor with a wall (a row of holes) at z = 5 from x = 0 to 8.
    const auto map = Map(Terrain(
        10, 1.0f, [](float, float) { return 0.0f; }, [](int32_t i, int32_t j) { return j != 5 || i > 7; }));
    const SView view = TopView(5, 5, 30);
    ASSERT_TRUE(map->FindPathAStar({1, 0, 1}, {1, 0, 9}, view.camera, view.projection));
    const auto& points = map->PathPoints();
    ASSERT_GE(points.size(), 3u);
    // The holes fill z = 5 to 6 for x = 0 to 8, so the only way through is the gap from x = 8 to
    // 10.
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const SVector3& p) { return p.x > 8.0f; }));
    const auto& corners = map->PathCorners();
    EXPECT_EQ(corners.front(), (SVector3{1, 0, 1}));
    EXPECT_EQ(corners.back(), (SVector3{1, 0, 9}));
    // More than the two ends, since the straight line meets the holes, and fewer than all points,
    // since free stretches are shortened.
    EXPECT_GT(corners.size(), 2u);
    EXPECT_LT(corners.size(), points.size());
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        // Neighbouring corners are joined by free lines, except where a corner
        // was kept because the line past it was blocked.
        EXPECT_TRUE(std::find(points.begin(), points.end(), corners[i]) != points.end());
    }
}

TEST(PathFindTest, FindsTheSamePathsAsThePlainSearch)
{
    // A fixed seed repeats the same maps and searches in every run with the same standard library.
    std::mt19937 random(221);
    bool sawReopen = false;
    bool sawFailure = false;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // A cell is a hole when its number is 0, about one in seven.
        std::uniform_int_distribution<int> holes(0, 6);
        std::vector<int> hole(24 * 24);
        for (int& h : hole) {
            h = holes(random);
        }
        // Whole-number heights and sizes make many equal sums, so the order among ties counts.
        const bool flat = round % 2 == 0;
        const auto map = Map(Terrain(
            24, 1.0f,
            [flat](float x, float z) { return flat ? 0.0f : std::floor(std::sin(x * 0.7f) * 3 + z * 0.1f); },
            [&hole](int32_t i, int32_t j) { return hole[static_cast<size_t>(j * 24 + i)] != 0; }));
        // Rounds 2, 5, 8 and 11 look along z from inside the map, which leaves part of it out of
        // view.
        const SView view = round % 3 == 2 ? AlongZ(12, 2, 4) : TopView(12, 12, 40);
        for (int search = 0; search < 30; ++search) {
            const SVector3 from = Point(random, 0, 24);
            const SVector3 to = Point(random, 0, 24);
            const SReference expected = ReferenceSearch(*map, from, to, view);
            ASSERT_EQ(map->FindPathAStar(from, to, view.camera, view.projection), expected.found);
            ASSERT_EQ(map->PathPoints(), expected.points);
            // Agreement proves little about cases that never came up, so the test also demands at
            // least one reopened triangle and one failed search.
            sawReopen = sawReopen || expected.reopened;
            sawFailure = sawFailure || !expected.found;
        }
    }
    EXPECT_TRUE(sawReopen);
    EXPECT_TRUE(sawFailure);
}

}  // namespace

namespace {

TEST(PathFindTest, LineOfSightEqualsTheTestOverEveryOpenEdge)
{
    std::mt19937 random(223);
    std::uniform_int_distribution<int> holes(0, 9);
    const auto map = Map(Terrain(
        30, 1.0f, [](float x, float z) { return std::sin(x + z); },
        [&](int32_t, int32_t) { return holes(random) != 0; }));
    int blocked = 0;
    for (int i = 0; i < 3000; ++i) {
        // Points may lie up to 1 outside the map. Two ends in three are close to a, at most 1.8
        // away in x and 1.6 in z, and for i = 35 the line has no length at all.
        const SVector3 a = Point(random, -1, 31);
        // Lines of every length, the longest across the whole map.
        const SVector3 b =
            i % 3 == 0 ? Point(random, -1, 31) : SVector3{a.x + (i % 7) * 0.3f, 0, a.z - (i % 5) * 0.4f};
        bool expected = false;
        for (const SDetectPolygon& triangle : map->Triangles()) {
            for (int edge = 0; edge < 3 && !expected; ++edge) {
                // An edge without a neighbour is the border of the walkable ground; inner edges
                // never block.
                if (triangle.links[edge] == nullptr) {
                    const SVector3& e0 = triangle.shape.corners[edge];
                    const SVector3& e1 = triangle.shape.corners[(edge + 1) % 3];
                    // All heights are set to 0, so the test is flat although the terrain is wavy.
                    // The limit is 0.5 squared, and a distance of exactly 0.5 blocks.
                    expected = lumboengine::ClosestPointsOfSegments({a.x, 0, a.z}, {b.x, 0, b.z},
                                                                    {e0.x, 0, e0.z}, {e1.x, 0, e1.z})
                                   .distanceSquared <= 0.25f;
                }
            }
        }
        ASSERT_EQ(map->IsPathBlocked(a, b), expected) << a.x << ", " << a.z << " to " << b.x << ", " << b.z;
        blocked += expected ? 1 : 0;
    }
    // Both answers must make up more than a tenth of the 3000 lines, or one that never changes
    // could nearly pass.
    EXPECT_GT(blocked, 300);
    EXPECT_LT(blocked, 2700);
}

}  // namespace
