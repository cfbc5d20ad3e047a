// A 50,000-triangle collision map with walls and holes: 100,000 ground
// heights, 10,000 ray picks and 10,000 sphere moves through the map's grid,
// against loops over every triangle with the same tests, which must give the
// same answers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "../figure.h"
#include "collision_bench.h"
#include "engine3d/collision/collision_map.h"

namespace {

using collisionbench::BestMs;
using collisionbench::Up;
using lumboengine::CCollisionMap;
using lumboengine::SDetectPolygon;
using lumboengine::SInputTriangle;
using math3d::SVector3;

constexpr int kCells = 162;
constexpr int kHeights = 100000;
constexpr int kRays = 10000;
constexpr int kMoves = 10000;

std::vector<SInputTriangle> Terrain()
{
    std::mt19937 random(115);
    std::uniform_int_distribution<int> hole(0, 30);
    const auto height = [](float x, float z) { return std::sin(x * 0.17f) * 1.5f + std::cos(z * 0.11f); };
    std::vector<SInputTriangle> triangles;
    collisionbench::AppendTerrain(triangles, kCells, height, [&](int32_t i, int32_t j) {
        // Wall cells are those with j at 10 in each 20 and i at 0 to 13, leaving a gap at 14 to
        // 19, and those with i at 5 and j at 0 to 7. They draw no random number, as && stops
        // first; of the others about 1 in 31 is a hole, hole being 0 to 30 inclusive.
        const bool wall = (j % 20 == 10 && i % 20 < 14) || (i % 20 == 5 && j % 20 < 8);
        return !wall && hole(random) != 0;
    });
    // A second floor over one corner, so heights choose between planes.
    for (int j = 0; j < 30; ++j) {
        for (int i = 0; i < 30; ++i) {
            // The floor spans 2 to 2 + 30 * 1.3 = 41 on both axes. The terrain height peaks at 1.5
            // + 1 = 2.5, so this floor at 6 to 6.5 lies above it.
            const float x0 = static_cast<float>(i) * 1.3f + 2.0f;
            const float z0 = static_cast<float>(j) * 1.3f + 2.0f;
            triangles.push_back(Up({x0, 6, z0}, {x0 + 1.3f, 6, z0}, {x0 + 1.3f, 6.5f, z0 + 1.3f}));
            triangles.push_back(Up({x0, 6, z0}, {x0 + 1.3f, 6.5f, z0 + 1.3f}, {x0, 6.5f, z0 + 1.3f}));
        }
    }
    return triangles;
}

// The same tests over every triangle of the map.
class CBruteForce {
public:
    // Keeps a reference to the map's own list, so the map has to outlive this object.
    explicit CBruteForce(const CCollisionMap& map) : m_triangles(map.Triangles()) {}

    // Solves the plane equation for y on each triangle that holds the point and keeps the highest:
    // a normal of (0, 1, 0) with distance -6 gives 6. When nothing is found, height is left alone.
    bool Ground(float x, float z, float& height) const
    {
        float best = lumboengine::kNoGround;
        for (const SDetectPolygon& triangle : m_triangles) {
            const auto& t = triangle.shape;
            if (lumboengine::ContainsXZ(t, x, z)) {
                // main compares heights with !=, so even a reordering of these terms can round
                // differently and count as a difference.
                best = std::max(best, (-(t.normal.x * x) - t.normal.z * z - t.distance) / t.normal.y);
            }
        }
        if (best == lumboengine::kNoGround) {
            return false;
        }
        height = best;
        return true;
    }

    bool Ray(const SVector3& a, const SVector3& b, const math3d::SMatrix44& view, SVector3& out) const
    {
        float best = lumboengine::kNoHit;
        for (const SDetectPolygon& triangle : m_triangles) {
            lumboengine::PickTriangle(triangle.shape, a, b, view, best, out);
        }
        return best != lumboengine::kNoHit;
    }

    // Stops the path at the nearest open edge, pushes the point clear of edges and corners within
    // r, then looks up the ground. On false, out still holds the end's x and z, and main compares
    // those too.
    bool Move(float r, const SVector3& from, const SVector3& to, SVector3& out) const
    {
        out = to;
        const SVector3 d{to.x - from.x, 0, to.z - from.z};
        float best = lumboengine::kNoHit;
        for (const SDetectPolygon& triangle : m_triangles) {
            ForOpenEdges(triangle, [&](const SVector3& e0, const SVector3& e) {
                const lumboengine::SCrossing c = lumboengine::CrossXZ(from, d, e0, e);
                // den is tested before s and u are used, as a path parallel to the edge has no
                // single crossing. The negated range check also turns away NaN.
                if (c.den == 0.0f || !(c.s >= 0 && c.s <= 1 && c.u >= 0 && c.u <= 1)) {
                    return;
                }
                const float ix = from.x + d.x * c.s;
                const float iz = from.z + d.z * c.s;
                const float q = (ix - from.x) * (ix - from.x) + (iz - from.z) * (iz - from.z);
                // Squared distances are enough to find the nearest. Going from x 0 to x 2 over an
                // edge at x 1, s is 0.5 and q is 1; with r 0.4 and inward normal (-1, 0, 0) the
                // point stops at x 0.6.
                if (q < best) {
                    best = q;
                    const SVector3 n = Inward(e);
                    out = {ix + n.x * r, 0, iz + n.z * r};
                }
            });
        }
        // Push-out, over the triangles whose box meets the reach of the point.
        const SVector3 start = out;
        // Each push changes out for the triangles after it, so their order affects the result. The
        // box test stays with start: for start.x 10 and r 0.4 it keeps boxes that reach into 8.6
        // to 11.4.
        for (const SDetectPolygon& triangle : m_triangles) {
            const SVector3* p = triangle.shape.corners;
            if (std::max({p[0].x, p[1].x, p[2].x}) < start.x - r - 1 ||
                std::min({p[0].x, p[1].x, p[2].x}) > start.x + r + 1 ||
                std::max({p[0].z, p[1].z, p[2].z}) < start.z - r - 1 ||
                std::min({p[0].z, p[1].z, p[2].z}) > start.z + r + 1) {
                continue;
            }
            ForOpenEdges(triangle, [&](const SVector3& a, const SVector3& e) {
                const float length = e.x * e.x + e.z * e.z;
                // length is squared. For a (0, 0, 0), e (4, 0, 0) and out (1, 0, 0.3), t is 4 / 16
                // = 0.25; 0.3 is within r 0.4, so out goes to (1, 0, -0.4), on the inner side. A
                // zero edge skips the division but still has its corners tested.
                if (length != 0.0f) {
                    const float t = ((out.z - a.z) * e.z + (out.x - a.x) * e.x) / length;
                    const float qx = a.x + e.x * t;
                    const float qz = a.z + e.z * t;
                    if (t >= 0 && t <= 1 &&
                        (out.x - qx) * (out.x - qx) + (out.z - qz) * (out.z - qz) <= r * r) {
                        const SVector3 n = Inward(e);
                        out = {qx + n.x * r, 0, qz + n.z * r};
                    }
                }
                Corner(out, a, r);
                Corner(out, {a.x + e.x, 0, a.z + e.z}, r);
            });
        }
        float height = 0;
        if (!Ground(out.x, out.z, height)) {
            return false;
        }
        out.y = height;
        return true;
    }

private:
    template <class F>
    static void ForOpenEdges(const SDetectPolygon& triangle, F&& f)
    {
        for (int i = 0; i < 3; ++i) {
            // A null link marks an edge without a neighbour. links[i] belongs to the edge from
            // corner i to the next, with edge 2 wrapping round to corner 0.
            if (triangle.links[i] == nullptr) {
                const SVector3& e0 = triangle.shape.corners[i];
                const SVector3& e1 = triangle.shape.corners[(i + 1) % 3];
                f(e0, SVector3{e1.x - e0.x, 0, e1.z - e0.z});
            }
        }
    }
    // Turns the edge a quarter in the XZ plane, which points into the triangle when its corners
    // wind so that (b - a) x (c - a) faces up. A zero edge stays zero.
    static SVector3 Inward(const SVector3& e)
    {
        const float length = std::sqrt(e.z * e.z + e.x * e.x);
        return length == 0.0f ? SVector3{e.z, 0, -e.x} : SVector3{e.z / length, 0, -e.x / length};
    }
    static void Corner(SVector3& p, const SVector3& c, float r)
    {
        const float dx = p.x - c.x;
        const float dz = p.z - c.z;
        const float squared = dx * dx + dz * dz;
        if (squared <= r * r) {
            const float length = std::sqrt(squared);
            // Scales the offset to length r: at 0.1 from the corner with r 0.4, k is 4. A point
            // right on the corner has no direction to go, so it stays.
            const float k = length == 0.0f ? 1.0f : r / length;
            p = {c.x + dx * k, 0, c.z + dz * k};
        }
    }

    const std::vector<SDetectPolygon>& m_triangles;
};

}  // namespace

int main()
{
    const std::vector<SInputTriangle> terrain = Terrain();
    const CCollisionMap map({std::make_shared<const lumboengine::CDetectPolygonList>(terrain, SVector3{})});
    const CBruteForce brute(map);
    std::printf("collision3d: %zu walkable triangles\n", map.Triangles().size());

    std::mt19937 random(220);
    std::uniform_real_distribution<float> place(-2.0f, kCells + 2.0f);
    std::uniform_real_distribution<float> step(-2.0f, 2.0f);
    std::vector<SVector3> heights(kHeights);
    for (SVector3& p : heights) {
        p = {place(random), 0, place(random)};
    }
    // Picks from a camera over the map looking down at a slant.
    std::vector<std::pair<SVector3, SVector3>> rays(kRays);
    for (auto& [a, b] : rays) {
        const SVector3 target{place(random), 0, place(random)};
        // The target lies halfway along the ray: y runs from 40 to -40 and z from target.z - 30 to
        // target.z + 30, so y is 0 at the target.
        a = {target.x + step(random) * 10, 40, target.z - 30};
        b = {a.x + (target.x - a.x) * 2, 40 - 80, a.z + (target.z - a.z) * 2};
    }
    math3d::SMatrix44 view = math3d::SMatrix44::Identity();
    // The slant of the rays without their x drift: 40 down over 30 along z has length 50, giving
    // -0.8 and 0.6.
    view(1, 2) = -0.8f;
    view(2, 2) = 0.6f;
    std::vector<std::pair<SVector3, SVector3>> moves(kMoves);
    for (auto& [from, to] : moves) {
        from = {place(random), 0, place(random)};
        to = {from.x + step(random), 0, from.z + step(random)};
    }

    // Same answers first.
    int differ = 0;
    for (const SVector3& p : heights) {
        float a = 0;
        float b = 0;
        const bool found = map.GetGroundHeight(p.x, p.z, a);
        differ += found != brute.Ground(p.x, p.z, b) || (found && a != b) ? 1 : 0;
    }
    for (const auto& [a, b] : rays) {
        SVector3 x{};
        SVector3 y{};
        differ += map.IntersectRay(a, b, view, x) != brute.Ray(a, b, view, y) || !(x == y) ? 1 : 0;
    }
    for (const auto& [from, to] : moves) {
        SVector3 x{};
        SVector3 y{};
        differ += map.MoveSphere(0.4f, from, to, x) != brute.Move(0.4f, from, to, y) || !(x == y) ? 1 : 0;
    }
    // A mismatch ends the run before anything is timed, so no figure is printed for wrong answers.
    if (differ != 0) {
        std::printf("collision3d: %d answers differ from the loops over every triangle\n", differ);
        return 1;
    }

    // Writing the sums to a volatile keeps the compiler from dropping the queries as unused.
    volatile float sink = 0;
    const auto run = [&](auto&& ground, auto&& ray, auto&& move) {
        float sum = 0;
        for (const SVector3& p : heights) {
            float h = 0;
            sum += ground(p.x, p.z, h) ? h : 0;
        }
        for (const auto& [a, b] : rays) {
            SVector3 out{};
            sum += ray(a, b, view, out) ? out.y : 0;
        }
        for (const auto& [from, to] : moves) {
            SVector3 out{};
            sum += move(0.4f, from, to, out) ? out.x : 0;
        }
        sink = sink + sum;
    };
    const double ours = BestMs(3, [&] {
        run([&](float x, float z, float& h) { return map.GetGroundHeight(x, z, h); },
            [&](const SVector3& a, const SVector3& b, const math3d::SMatrix44& m, SVector3& o) {
                return map.IntersectRay(a, b, m, o);
            },
            [&](float r, const SVector3& f, const SVector3& t, SVector3& o) {
                return map.MoveSphere(r, f, t, o);
            });
    });
    const double peer = BestMs(3, [&] {
        run([&](float x, float z, float& h) { return brute.Ground(x, z, h); },
            [&](const SVector3& a, const SVector3& b, const math3d::SMatrix44& m, SVector3& o) {
                return brute.Ray(a, b, m, o);
            },
            [&](float r, const SVector3& f, const SVector3& t, SVector3& o) {
                return brute.Move(r, f, t, o);
            });
    });
    bench::PrintTimeFigure("collision3d.queries_vs_brute_force", ours, peer, "<=0.05");
    return 0;
}
