// What the collision benchmarks share: timing, and terrains of unit cells in
// two upward triangles each, with holes where a rule says so.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine3d/collision/detect_polygon.h"

namespace collisionbench {

using lumboengine::SInputTriangle;
using math3d::SVector3;

inline double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Best of the rounds of the whole work, after one to warm up.
template <class F>
double BestMs(int rounds, F&& work)
{
    work();
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const double start = Now();
        work();
        best = std::min(best, Now() - start);
    }
    return best;
}

// The best of each of two works over rounds that take them in turn, after one of each to warm up: a
// busy spell of the machine then slows both alike rather than deciding their ratio.
template <class Ours, class Peer>
std::pair<double, double> BestOfEachMs(int rounds, Ours&& ours, Peer&& peer)
{
    ours();
    peer();
    std::pair<double, double> best{1e30, 1e30};
    for (int round = 0; round < rounds; ++round) {
        double start = Now();
        ours();
        best.first = std::min(best.first, Now() - start);
        start = Now();
        peer();
        best.second = std::min(best.second, Now() - start);
    }
    return best;
}

inline SInputTriangle Up(const SVector3& a, const SVector3& b, const SVector3& c)
{
    if (lumboengine::TriangleNormal(a, b, c).y < 0.0f) {
        return {{a, c, b}};
    }
    return {{a, b, c}};
}

// cells x cells unit cells from the origin; keep(i, j) false leaves a hole.
inline void AppendTerrain(std::vector<SInputTriangle>& triangles, int32_t cells,
                          const std::function<float(float, float)>& height,
                          const std::function<bool(int32_t, int32_t)>& keep)
{
    for (int32_t j = 0; j < cells; ++j) {
        for (int32_t i = 0; i < cells; ++i) {
            if (!keep(i, j)) {
                continue;
            }
            const float x0 = static_cast<float>(i);
            const float z0 = static_cast<float>(j);
            const SVector3 a{x0, height(x0, z0), z0};
            const SVector3 b{x0 + 1, height(x0 + 1, z0), z0};
            const SVector3 c{x0 + 1, height(x0 + 1, z0 + 1), z0 + 1};
            const SVector3 d{x0, height(x0, z0 + 1), z0 + 1};
            triangles.push_back(Up(a, b, c));
            triangles.push_back(Up(a, c, d));
        }
    }
}

}  // namespace collisionbench
