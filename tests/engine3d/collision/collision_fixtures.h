// Triangle sets, maps and cameras for the collision tests, and the plain
// loops over every triangle that the grid queries must agree with.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine3d/collision/collision_map.h"
#include "engine3d/collision/detect_polygon.h"
#include "engine3d/core/camera.h"

namespace collisiontest {

using lumboengine::SInputTriangle;
using math3d::SVector3;

// The corners in the order that makes the triangle face up (when it can).
inline SInputTriangle Up(const SVector3& a, const SVector3& b, const SVector3& c)
{
    if (lumboengine::TriangleNormal(a, b, c).y < 0.0f) {
        return {{a, c, b}};
    }
    return {{a, b, c}};
}

// A flat square from (x0, z0) to (x1, z1) at height y, in two triangles that share its diagonal.
inline std::vector<SInputTriangle> Square(float x0, float z0, float x1, float z1, float y = 0.0f)
{
    return {Up({x0, y, z0}, {x1, y, z0}, {x1, y, z1}), Up({x0, y, z0}, {x1, y, z1}, {x0, y, z1})};
}

inline void Append(std::vector<SInputTriangle>& to, const std::vector<SInputTriangle>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// n x n cells of the given size from the origin, two triangles each, heights
// from the function of the corner; cells the keep function refuses are holes.
inline std::vector<SInputTriangle> Terrain(int32_t n, float size,
                                           const std::function<float(float, float)>& height,
                                           const std::function<bool(int32_t, int32_t)>& keep)
{
    std::vector<SInputTriangle> triangles;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            if (!keep(i, j)) {
                continue;
            }
            const float x0 = static_cast<float>(i) * size;
            const float z0 = static_cast<float>(j) * size;
            const float x1 = x0 + size;
            const float z1 = z0 + size;
            const SVector3 a{x0, height(x0, z0), z0};
            const SVector3 b{x1, height(x1, z0), z0};
            const SVector3 c{x1, height(x1, z1), z1};
            const SVector3 d{x0, height(x0, z1), z1};
            triangles.push_back(Up(a, b, c));
            triangles.push_back(Up(a, c, d));
        }
    }
    return triangles;
}

inline lumboengine::DetectPolygonListPtr List(const std::vector<SInputTriangle>& triangles,
                                              const SVector3& position = {})
{
    return std::make_shared<const lumboengine::CDetectPolygonList>(triangles, position);
}

inline std::unique_ptr<lumboengine::CCollisionMap> Map(const std::vector<SInputTriangle>& triangles)
{
    return std::make_unique<lumboengine::CCollisionMap>(
        std::vector<lumboengine::DetectPolygonListPtr>{List(triangles)});
}

struct SView {
    lumboengine::CCamera camera;
    lumboengine::SProjection projection;
};

// Looking straight down on (x, z) from the height, seeing far around.
inline SView TopView(float x, float z, float height)
{
    SView view;
    view.camera.position = {x, height, z};
    view.camera.pitch = -90.0f;
    view.projection.width = 1;
    view.projection.height = 1;
    view.projection.nearZ = 0.01f;
    view.projection.farZ = 10000.0f;
    view.projection.fov = 170.0f;
    return view;
}

// At (x, y, z) looking along +z.
inline SView AlongZ(float x, float y, float z)
{
    SView view = TopView(x, z, y);
    view.camera.pitch = 0.0f;
    view.projection.fov = 120.0f;
    return view;
}

inline SVector3 Point(std::mt19937& random, float low, float high, float y = 0.0f)
{
    std::uniform_real_distribution<float> d(low, high);
    const float x = d(random);
    return {x, y, d(random)};
}

}  // namespace collisiontest
