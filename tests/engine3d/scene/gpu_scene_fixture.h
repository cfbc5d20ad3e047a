// What the 3-D scene tests on a real OpenGL target share: a hidden window with
// the graph engine, a 96 x 64 render target, the engine object made over the
// test's host and game folder (whose 3-D archive the test writes first), one
// drawing layer, instances placed and loaded on the job thread, and a frame
// run as the game runs it and read back as RGBA rows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_test_host.h"
#include "data/qpa_test_folder.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/scene/app.h"
#include "graphics/graph_engine.h"
#include "modelpack/model_writer.h"
#include "support/gpu_engine_fixture.h"

namespace gpuscenetest {

inline constexpr int kWidth = 96;
inline constexpr int kHeight = 64;
// Cleared to this (ARGB); white models stay white under the light.
inline constexpr uint32_t kBackground = 0xFF2040C0u;
inline constexpr std::array<int, 3> kBackgroundRgb{0x20, 0x40, 0xC0};

// A square of two triangles in the z = 0 plane facing -z, corners at +-half
// inches on x and y, white at every corner.
inline modelpack::SModel Card(float half)
{
    modelpack::SModel model;
    modelpack::SMaterial material;
    material.name = "card";
    model.materials.push_back(material);
    modelpack::SObject object;
    object.name = "card";
    object.material = 0;
    for (const auto& corner : {std::array<float, 2>{-half, -half}, std::array<float, 2>{half, -half},
                               std::array<float, 2>{-half, half}, std::array<float, 2>{half, half}}) {
        object.vertices.push_back({{corner[0], corner[1], 0.0f}, {}});
    }
    object.uv1 = {{0.0f, 0.0f}};
    object.colours = {0xFFFFFFFFu};
    for (const std::array<uint32_t, 3> face :
         {std::array<uint32_t, 3>{0, 1, 2}, std::array<uint32_t, 3>{1, 3, 2}}) {
        modelpack::SFace f;
        f.vertex = face;
        f.normal = {0, 0, -1, 0, 0, -1, 0, 0, -1};
        object.faces.push_back(f);
    }
    model.objects.push_back(object);
    return model;
}

// The host's services made and the window's graph engine opened and lent to the host (null without an
// OpenGL context); false without one.
inline bool OpenHostEngine(apptest::CHost& host, testsupport::GpuEngine& gpu, int width, int height,
                           graphengined3d11::CGraphEngine*& engine)
{
    apptest::CreateHostServices(host);
    const bool opened = gpu.Open(width, height);
    engine = gpu.Engine();
    host.graphEngine = engine;
    return opened;
}

class CGpuSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEYRA_NEED_GPU(OpenHostEngine(host_, gpu_, kWidth, kHeight, engine_));
        target_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(target_->Create(kWidth, kHeight, 1, 1, 0, 1));
        WriteArchive();
        ASSERT_TRUE(lumboengine::CreateApp(&host_));
        app_ = lumboengine::GetApp();
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override
    {
        lumboengine::ReleaseApp();
        target_.Reset();
        if (engine_ != nullptr) {
            engine_->EndPlugins();
        }
        gpu_.Close();
        apptest::ReleaseHostServices();
    }

    // The test's code3D.qpa in the game folder, written before the engine object is made.
    virtual void WriteArchive() = 0;

    // The engine object's first layer, drawing into the whole target through
    // the scene's projection, its meshes drawn from render level 2 on; null,
    // with a failure, when it cannot be made. Camera and light are the test's.
    lumboengine::CPlugin* OpenLayer()
    {
        if (app_->CreatePlugin() != 0 || !app_->SetDrawMode(0, 1)) {
            ADD_FAILURE() << "no drawing layer";
            return nullptr;
        }
        lumboengine::CPlugin* plugin = app_->GetPlugin(0);
        lumboengine::CScene& scene = plugin->GetScene();
        scene.viewport = common::CRect(0, 0, kWidth, kHeight);
        scene.SetProjection(kWidth, kHeight, 0.5f, 20.0f, 60.0f);
        scene.settings.keyedInts[0] = 2;
        return plugin;
    }

    // A new instance of the kind at the position with the named model
    // loaded; `prepare` sets what must hold before the load. Loads run on the
    // job thread, which this waits for.
    std::shared_ptr<lumboengine::CInstance> Place(
        lumboengine::CScene& scene, const std::string& name, int32_t kind, const math3d::SVector3& position,
        const std::function<void(lumboengine::CInstance&)>& prepare = {}, int32_t* placedNumber = nullptr)
    {
        const int32_t number = scene.GetInstances()->Add(scene.GetCollisionWorld());
        std::shared_ptr<lumboengine::CInstance> instance = scene.GetInstances()->Get(number);
        instance->kind = kind;
        instance->SetPosition(position.x, position.y, position.z);
        if (prepare) {
            prepare(*instance);
        }
        EXPECT_TRUE(scene.LoadInstance(number, name)) << name;
        app_->GetJobThread().WaitIdle();
        if (placedNumber != nullptr) {
            *placedNumber = number;
        }
        return instance;
    }

    // One frame as the game runs it: the model engine's step, the layer's
    // build, then its draw into the cleared target; the target read back as
    // RGBA rows, top to bottom.
    std::vector<uint8_t> Frame(lumboengine::CPlugin& plugin)
    {
        EXPECT_TRUE(app_->Update());
        EXPECT_TRUE(plugin.Build());
        EXPECT_TRUE(engine_->BeginScene());
        EXPECT_TRUE(target_->BeginRender());
        EXPECT_TRUE(engine_->ClearTargetAndDepth(kBackground, 0));
        EXPECT_TRUE(plugin.Draw());
        EXPECT_TRUE(target_->EndRender());
        EXPECT_TRUE(engine_->EndScene());
        app_->GetJobThread().WaitIdle();
        return testsupport::ReadTargetRgba(*target_.Get(), kWidth, kHeight);
    }

    qpatest::CGameFolder folder_;
    engine3dtest::CNoticeRecorder notices_;
    apptest::CHost host_;
    testsupport::GpuEngine gpu_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<IRenderTexture> target_;
    lumboengine::CApp* app_ = nullptr;
};

}  // namespace gpuscenetest
