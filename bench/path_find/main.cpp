// 200 corner-to-corner path searches over a terrain of about 40,000 walkable
// triangles with walls and holes, all in view, against a plain A* written here:
// a binary heap over the same squared centroid costs and estimates, ties taken
// in the order triangles entered the open list. Both must give the same paths.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "../collision3d/collision_bench.h"
#include "../figure.h"
#include "engine3d/collision/collision_map.h"
#include "engine3d/core/camera.h"

namespace {

using collisionbench::BestOfEachMs;
using lumboengine::CCollisionMap;
using lumboengine::SDetectPolygon;
using lumboengine::SInputTriangle;
using math3d::SVector3;

constexpr int kCells = 146;
constexpr int kSearches = 200;

// Walls of 30 cells across every 16th row at staggered places, with gaps of
// 18 between them; scattered holes everywhere else.
std::vector<SInputTriangle> Terrain()
{
    // The fixed seed gives the same terrain on each run, so figures can be compared.
    std::mt19937 random(219);
    std::uniform_int_distribution<int> hole(0, 24);
    const auto height = [](float x, float z) {
        return std::sin(x * 0.21f) * 0.8f + std::cos(z * 0.13f) * 0.6f;
    };
    std::vector<SInputTriangle> triangles;
    collisionbench::AppendTerrain(triangles, kCells, height, [&](int32_t i, int32_t j) {
        // In row 8 the sum is i + 24, so cells 0 to 5 and 24 to 53 are wall and 6 to 23 are a gap.
        const bool across = j % 16 == 8 && (i + j * 3) % 48 < 30;
        // The outer three cells get no random holes, and the wall rows (8, 24, up to 136) miss the
        // corners, so starts and goals always land on ground. Elsewhere one cell in 25 on average
        // is a hole.
        const bool edge = i < 3 || j < 3 || i >= kCells - 3 || j >= kCells - 3;
        return !(across || (!edge && hole(random) == 0));
    });
    return triangles;
}

// No square root is taken, so a path costs the sum of its squared steps. Two steps of 1 in a line
// cost 2, while the estimate over the same stretch is 4. The estimate can thus exceed the real
// cost, and the path found need not be the cheapest; what counts is that both sides use the same
// rule.
float DistanceSquared(const SVector3& a, const SVector3& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

// The plain search; its state lives in arrays of its own.
class CReference {
public:
    // Keeps a reference to the triangles, so the map must outlive this object. The arrays are
    // sized once and reused by each search.
    explicit CReference(const std::vector<SDetectPolygon>& triangles)
        : m_triangles(triangles),
          m_g(triangles.size()),
          m_h(triangles.size()),
          m_parent(triangles.size()),
          m_state(triangles.size()),
          m_order(triangles.size())
    {
    }

    // Both pointers must be non-null and point into m_triangles. A state is 0 for untouched, 1 for
    // open and 2 for closed. Only the states are cleared between searches, because the other
    // arrays are written when a triangle is first opened and not read before that.
    bool Search(const SDetectPolygon* start, const SDetectPolygon* goal, std::vector<SVector3>& path)
    {
        path.clear();
        std::fill(m_state.begin(), m_state.end(), 0);
        struct SEntry {
            float f;
            uint32_t order;
            uint32_t index;
            // With std::greater the queue's top is the smallest f, and among equal f the triangle
            // that entered the open list first.
            bool operator>(const SEntry& o) const { return f != o.f ? f > o.f : order > o.order; }
        };
        std::priority_queue<SEntry, std::vector<SEntry>, std::greater<SEntry>> open;
        uint32_t order = 0;
        const uint32_t s = Index(start);
        const uint32_t target = Index(goal);
        m_g[s] = 0.0f;
        m_h[s] = DistanceSquared(start->centroid, goal->centroid);
        m_parent[s] = -1;
        m_state[s] = 1;
        m_order[s] = order++;
        open.push({m_h[s] + m_g[s], m_order[s], s});
        while (!open.empty()) {
            const SEntry top = open.top();
            open.pop();
            const uint32_t k = top.index;
            // The heap cannot change an entry in place, so a cheaper route pushes a second one and
            // the old one is dropped here. If a triangle is queued at f 9 and then at 7, the 7 is
            // expanded and closes it, and the 9 is skipped when it surfaces.
            if (m_state[k] != 1 || m_order[k] != top.order || m_h[k] + m_g[k] != top.f) {
                continue;
            }
            if (k == target) {
                // The parents lead from the goal back to the start, whose parent is -1, so the
                // path is collected backwards and then reversed. When start and goal are the same
                // triangle the path is its one centroid.
                for (int32_t at = static_cast<int32_t>(k); at != -1; at = m_parent[static_cast<size_t>(at)]) {
                    path.push_back(m_triangles[static_cast<size_t>(at)].centroid);
                }
                std::reverse(path.begin(), path.end());
                return true;
            }
            for (const SDetectPolygon* link : m_triangles[k].links) {
                if (link == nullptr) {
                    continue;
                }
                const uint32_t n = Index(link);
                const float cost = DistanceSquared(m_triangles[k].centroid, link->centroid) + m_g[k];
                // A closed triangle may be opened again when a cheaper way to it turns up, which
                // can happen because the estimate is not a lower bound. The start has cost 0, so
                // nothing beats it and its parent stays -1.
                if (m_state[n] == 0 || cost < m_g[n]) {
                    m_parent[n] = static_cast<int32_t>(k);
                    m_g[n] = cost;
                    m_h[n] = DistanceSquared(link->centroid, goal->centroid);
                    // An open triangle keeps its place in the tie order when its cost drops; one
                    // that is new or reopened goes to the back. Changing this could change which
                    // of two equal routes wins.
                    if (m_state[n] != 1) {
                        m_state[n] = 1;
                        m_order[n] = order++;
                    }
                    open.push({m_h[n] + m_g[n], m_order[n], n});
                }
            }
            m_state[k] = 2;
        }
        return false;
    }

private:
    uint32_t Index(const SDetectPolygon* t) const { return static_cast<uint32_t>(t - m_triangles.data()); }

    const std::vector<SDetectPolygon>& m_triangles;
    std::vector<float> m_g;
    std::vector<float> m_h;
    std::vector<int32_t> m_parent;
    std::vector<uint8_t> m_state;
    std::vector<uint32_t> m_order;
};

}  // namespace

int main(int argc, char** argv)
{
    // A smaller count for a quick look: bench_path_find N.
    const int searchCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : kSearches;
    const std::vector<SInputTriangle> terrain = Terrain();
    CCollisionMap map({std::make_shared<const lumboengine::CDetectPolygonList>(terrain, SVector3{})});
    std::printf("path_find: %zu walkable triangles\n", map.Triangles().size());

    // Looks straight down from 400 above the centre with a wide view, so the whole terrain is
    // visible. The reference has no view test, so a triangle outside the view could make the paths
    // differ.
    lumboengine::CCamera camera;
    camera.position = {kCells / 2.0f, 400.0f, kCells / 2.0f};
    camera.pitch = -90.0f;
    lumboengine::SProjection projection;
    projection.width = 1;
    projection.height = 1;
    projection.nearZ = 0.1f;
    projection.farZ = 10000.0f;
    projection.fov = 120.0f;

    // Corner to opposite corner, each start and goal nudged within its corner.
    std::mt19937 random(221);
    std::uniform_real_distribution<float> nudge(0.2f, 2.8f);
    // The far corner starts at 143, so nudged points lie between 143.2 and 145.8, inside the
    // margin without holes.
    const float far = kCells - 3.0f;
    std::vector<std::pair<SVector3, SVector3>> searches;
    for (int i = 0; i < searchCount; ++i) {
        const bool flip = i % 2 == 1;
        const SVector3 a{nudge(random), 0.0f, nudge(random)};
        const SVector3 b{far + nudge(random), 0.0f, far + nudge(random)};
        const SVector3 c{nudge(random), 0.0f, far + nudge(random)};
        const SVector3 d{far + nudge(random), 0.0f, nudge(random)};
        // Four searches make a round: a to b, b to a, c to d, d to c, covering both diagonals in
        // both directions. All four points are drawn each time, whichever pair is used.
        const bool diagonal = i % 4 < 2;
        searches.emplace_back(diagonal ? (flip ? b : a) : (flip ? d : c),
                              diagonal ? (flip ? a : b) : (flip ? c : d));
    }

    // Same paths first.
    CReference reference(map.Triangles());
    std::vector<SVector3> expected;
    size_t points = 0;
    for (const auto& [from, to] : searches) {
        const bool found = map.FindPathAStar(from, to, camera, projection);
        const bool referenceFound =
            reference.Search(map.FindTriangleAt(from.x, from.z), map.FindTriangleAt(to.x, to.z), expected);
        std::vector<SVector3> ours = map.PathPoints();
        // The engine's path has one more point at each end than the reference's centroids, and the
        // points between must match exactly. The size is compared first, so begin() + 1 is never
        // taken on an empty path. A search that fails on both sides also stops the run.
        if (found != referenceFound || !found || ours.size() != expected.size() + 2 ||
            !std::equal(expected.begin(), expected.end(), ours.begin() + 1)) {
            std::printf("path_find: the paths differ from (%g, %g) to (%g, %g)\n", from.x, from.z, to.x,
                        to.z);
            return 1;
        }
        points += ours.size();
    }
    std::printf("path_find: %d searches, %zu path points in all\n", searchCount, points);

    // The triangle lookups are timed on the reference side too, since FindPathAStar is given
    // positions and not triangles.
    const auto [ours, peer] = BestOfEachMs(
        7,
        [&] {
            for (const auto& [from, to] : searches) {
                map.FindPathAStar(from, to, camera, projection);
            }
        },
        [&] {
            for (const auto& [from, to] : searches) {
                reference.Search(map.FindTriangleAt(from.x, from.z), map.FindTriangleAt(to.x, to.z),
                                 expected);
            }
        });
    bench::PrintTimeFigure("path_find.search_vs_reference", ours, peer, "<=1.5");
    return 0;
}
