// What the mesh list, mesh and poly object tests share: poly data made by hand
// (materials with texture frames from the fake texture source, meshes of
// given corners), a graph engine over the recording device with a mesh drawer,
// and the device's record read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/engine_error.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/models/const_mesh_list.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_test_support.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "engine3d/rendering/surface_texture.h"
#include "graphics/engine_fixture.h"
#include "graphics/render_param.h"

namespace meshtest {

using lumboengine::CConstMeshList;
using lumboengine::CPolyData;
using lumboengine::SPolyMaterial;
using lumboengine::SPolyMesh;
using ListPtr = common::CInterfacePtr<CConstMeshList>;
using PolyPtr = common::CInterfacePtr<CPolyData>;
using Corners = std::array<int32_t, 3>;

// A mesh whose triangles have the given corner vertices, all with normal 0.
inline std::unique_ptr<SPolyMesh> MakeMesh(const std::string& name, int32_t material,
                                           const std::vector<Corners>& triangles, int32_t subMaterial = 0,
                                           bool thirdUV = false)
{
    auto mesh = std::make_unique<SPolyMesh>(name, material, subMaterial, false, thirdUV, false);
    for (const Corners& corners : triangles) {
        lumboengine::SPolyTriangle triangle;
        for (int i = 0; i < 3; ++i) {
            triangle.corners[i].vertex = corners[static_cast<size_t>(i)];
            triangle.corners[i].normal = 0;
        }
        mesh->triangles.push_back(triangle);
    }
    return mesh;
}

// `count` triangles over vertices 3i, 3i + 1, 3i + 2: 3 x count distinct corners.
inline std::vector<Corners> DistinctTriangles(int32_t count, int32_t first = 0)
{
    std::vector<Corners> triangles;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = first + 3 * i;
        triangles.push_back({v, v + 1, v + 2});
    }
    return triangles;
}

class MeshFixture : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        lumboengine::RecordMainThread();
        EngineTest::SetUp();
        ASSERT_TRUE(render_.CreateMeshDrawer<lumboengine::CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
    }
    void TearDown() override
    {
        render_.SetMeshDrawer(nullptr);
        surfaces_.Clear();
        EngineTest::TearDown();
    }

    // Poly data with `vertices` vertices at (i, 2i, -i) and one normal (0, 0, 1).
    PolyPtr NewPoly(size_t vertices)
    {
        PolyPtr poly(new CPolyData("Chara\\Hand", nullptr));
        poly->vertices.resize(vertices);
        for (size_t i = 0; i < vertices; ++i) {
            const auto x = static_cast<float>(i);
            poly->vertices[i].position[0] = x;
            poly->vertices[i].position[1] = 2 * x;
            poly->vertices[i].position[2] = -x;
        }
        lumboengine::SPolyNormal normal;
        normal.direction[2] = 1.0f;
        poly->normals.push_back(normal);
        return poly;
    }

    // A material whose colour frames are the named pictures (8 x 8, alpha), texture factors (u, v).
    std::unique_ptr<SPolyMaterial> MakeMaterial(const std::string& name, uint8_t subMaterialFlag = 0,
                                                const std::vector<std::string>& frames = {}, float u = 1.0f,
                                                float v = 1.0f)
    {
        std::vector<lumboengine::SPolTextureEntry> entries;
        if (!frames.empty()) {
            entries.push_back({frames.front(), lumboengine::kTextureColour, u, v});
        }
        auto material = std::make_unique<SPolyMaterial>(name, subMaterialFlag != 0, entries);
        for (const std::string& frame : frames) {
            material->frames.push_back(Picture(frame));
        }
        return material;
    }
    lumboengine::GameTexturePtr Picture(const std::string& name)
    {
        textures_.Add(name, 8, 8);
        return textures_.GetTexture(name, "");
    }

    ListPtr Build(CPolyData& poly, bool skinned)
    {
        ListPtr list(new CConstMeshList("Chara\\Hand", nullptr));
        if (!list->Build(poly, skinned, surfaces_)) {
            return {};
        }
        return list;
    }
    // Built, with its buffers and every surface's device texture made.
    ListPtr BuildReady(CPolyData& poly, bool skinned)
    {
        ListPtr list = Build(poly, skinned);
        EXPECT_TRUE(list);
        if (list) {
            EXPECT_TRUE(list->CreateVertexBuffer(poly, list->HasNormalMap(), skinned, engine_));
            EXPECT_TRUE(list->CreateIndexBuffer(engine_));
            EXPECT_TRUE(surfaces_.Update(engine_, false));
        }
        return list;
    }

    // The log lines from `from` on that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix, size_t from = 0)
    {
        std::vector<std::string> lines;
        for (size_t i = from; i < Log().size(); ++i) {
            if (Log()[i].compare(0, prefix.size(), prefix) == 0) {
                lines.push_back(Log()[i]);
            }
        }
        return lines;
    }
    // The handle of the last buffer bound by a log line starting with the prefix.
    platform::gpu::Handle LastBound(const std::string& prefix)
    {
        for (auto line = Log().rbegin(); line != Log().rend(); ++line) {
            if (line->compare(0, prefix.size(), prefix) == 0) {
                return static_cast<platform::gpu::Handle>(std::stoul(line->substr(prefix.size())));
            }
        }
        return 0;
    }

    engine3dtest::CNoticeRecorder notices_;
    polytest::CFakeTextureSource textures_;
    lumboengine::CSurfaceTextureSet surfaces_;
    lumboengine::CRenderParam render_;
};

}  // namespace meshtest
