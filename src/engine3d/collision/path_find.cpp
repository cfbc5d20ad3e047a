// The path search of the collision map: A* over the neighbour links with
// squared centroid distances as costs and estimates, expanding only triangles
// in the camera's view. The open list is a binary heap ordered by cost plus
// estimate and then by the order in which triangles entered the open list, so
// it expands exactly what a linear scan for the first smallest sum would.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <vector>

#include "engine3d/collision/collision_map.h"
#include "engine3d/core/camera.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/core/vector3_ops.h"

namespace lumboengine {

using math3d::SVector3;

namespace {

using vec3::DistanceSquared;

enum EPathList : uint8_t { kInNoList = 0, kInOpenList = 1, kInClosedList = 2 };

struct SOpenEntry {
    float sum;
    uint32_t order;
    uint32_t version;
    SDetectPolygon* triangle;
};

// The smallest sum first; of equal sums, the one that entered the open list first.
struct SLaterOrLarger {
    bool operator()(const SOpenEntry& a, const SOpenEntry& b) const
    {
        return a.sum != b.sum ? a.sum > b.sum : a.order > b.order;
    }
};

}  // namespace

bool CCollisionMap::FindPathAStar(const SVector3& from, const SVector3& to, const CCamera& camera,
                                  const SProjection& projection)
{
    m_pathPoints.clear();
    m_pathCorners.clear();
    SDetectPolygon* start = FindTriangleAt(from.x, from.z);
    SDetectPolygon* goal = FindTriangleAt(to.x, to.z);
    if (start == nullptr || goal == nullptr) {
        return false;
    }
    CViewFrustum frustum;
    frustum.Build(camera, projection);
    // A triangle's search state and view flag are set when the search first
    // reaches it: no search walks the whole map.
    if (++m_pathSearch == 0) {
        for (SDetectPolygon& triangle : m_triangles) {
            triangle.pathSearch = 0;
        }
        m_pathSearch = 1;
    }
    const auto reach = [&](SDetectPolygon& triangle) {
        if (triangle.pathSearch != m_pathSearch) {
            triangle.pathSearch = m_pathSearch;
            triangle.pathList = kInNoList;
            const SVector3* p = triangle.shape.corners;
            triangle.inView = frustum.Contains(p[0]) || frustum.Contains(p[1]) || frustum.Contains(p[2]);
        }
    };
    reach(*start);
    reach(*goal);

    std::priority_queue<SOpenEntry, std::vector<SOpenEntry>, SLaterOrLarger> open;
    uint32_t order = 0;
    // Out-of-view triangles wait in the open list for ever: only those in view are queued.
    const auto enter = [&](SDetectPolygon& triangle, bool append) {
        if (append) {
            triangle.pathOrder = order++;
            triangle.pathList = kInOpenList;
        }
        ++triangle.pathVersion;
        if (triangle.inView) {
            // A NaN sum (from coordinates near the float limit) sorts last, keeping the heap ordered.
            const float sum = triangle.pathEstimate + triangle.pathCost;
            open.push({std::isnan(sum) ? std::numeric_limits<float>::infinity() : sum, triangle.pathOrder,
                       triangle.pathVersion, &triangle});
        }
    };
    start->pathParent = nullptr;
    start->pathCost = 0.0f;
    start->pathEstimate = DistanceSquared(start->centroid, goal->centroid);
    enter(*start, true);

    while (!open.empty()) {
        const SOpenEntry top = open.top();
        open.pop();
        SDetectPolygon& k = *top.triangle;
        // An entry left behind by a later update of the same triangle.
        if (k.pathList != kInOpenList || k.pathVersion != top.version) {
            continue;
        }
        if (&k == goal) {
            BuildPath(from, to, *goal);
            SmoothPath();
            return true;
        }
        for (SDetectPolygon* n : k.links) {
            if (n == nullptr) {
                continue;
            }
            reach(*n);
            const float cost = DistanceSquared(k.centroid, n->centroid) + k.pathCost;
            if (n->pathList == kInNoList || cost < n->pathCost) {
                n->pathParent = &k;
                n->pathCost = cost;
                n->pathEstimate = DistanceSquared(n->centroid, goal->centroid);
                // A closed triangle goes back to the end of the open list; an
                // open one is updated where it stands.
                enter(*n, n->pathList != kInOpenList);
            }
        }
        k.pathList = kInClosedList;
    }
    // Every reachable triangle in view was expanded without meeting the goal:
    // there is no path, and the program must hear so.
    return false;
}

void CCollisionMap::BuildPath(const SVector3& from, const SVector3& to, const SDetectPolygon& goal)
{
    m_pathPoints.clear();
    m_pathPoints.push_back(to);
    for (const SDetectPolygon* at = &goal; at != nullptr; at = at->pathParent) {
        m_pathPoints.push_back(at->centroid);
    }
    m_pathPoints.push_back(from);
    std::reverse(m_pathPoints.begin(), m_pathPoints.end());
}

void CCollisionMap::SmoothPath()
{
    if (m_pathPoints.empty()) {
        return;
    }
    std::vector<SVector3> corners{m_pathPoints[0]};
    for (size_t i = 1; i + 1 < m_pathPoints.size(); ++i) {
        if (IsPathBlocked(corners.back(), m_pathPoints[i + 1])) {
            corners.push_back(m_pathPoints[i]);
        }
    }
    if (m_pathPoints.size() >= 2) {
        corners.push_back(m_pathPoints.back());
    }
    m_pathCorners = std::move(corners);
}

bool CCollisionMap::IsPathBlocked(const SVector3& a, const SVector3& b) const
{
    const SVector3 flatA{a.x, 0.0f, a.z};
    const SVector3 flatB{b.x, 0.0f, b.z};
    const float lx = b.x - a.x;
    const float lz = b.z - a.z;
    const float lineLength = std::sqrt(lx * lx + lz * lz);
    // Only whether some open edge is near counts, so the cells along the line
    // are scanned as they come, without gathering their triangles into a set;
    // triangles of the box farther from the line cannot come within reach.
    return m_edgeGrid.AnyNearSegment(a, b, kPathClearance, [&](uint32_t index) {
        return AnyOpenEdge(m_triangles[index], [&](const SVector3& e0, const SVector3& e1) {
            // An edge whose middle lies farther from the line through a and b
            // than the clearance and half its length cannot reach the segment.
            if (lineLength > 0.0f) {
                const float mx = (e0.x + e1.x) * 0.5f - a.x;
                const float mz = (e0.z + e1.z) * 0.5f - a.z;
                const float ex = e1.x - e0.x;
                const float ez = e1.z - e0.z;
                const float reach = kPathClearance + 0.5f * std::sqrt(ex * ex + ez * ez);
                if (std::fabs(mx * lz - mz * lx) > reach * lineLength * 1.001f) {
                    return false;
                }
            }
            const SSegmentClosestPoints closest =
                ClosestPointsOfSegments(flatA, flatB, {e0.x, 0.0f, e0.z}, {e1.x, 0.0f, e1.z});
            return closest.distanceSquared <= kPathClearance * kPathClearance;
        });
    });
}

}  // namespace lumboengine
