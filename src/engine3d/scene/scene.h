// The scene of one 3-D layer part: its numbered instances, camera, projection
// and viewport, the render settings the library sets, its light parameters,
// its collision state and, while the layer is drawn, its renderer. It runs the
// layer's three per-frame steps (model build, view build, view draw), refuses
// to suspend or resume while anything still loads, and writes and reads its
// whole state as one block of the parts save data.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/core/camera.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/scene/instance_list.h"
#include "engine3d/scene/instance_view.h"
#include "engine3d/scene/scene_parts.h"
#include "graphics/graph_engine_interface.h"

class ITimer;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace thread {
class CWorkerQueueThread;
}  // namespace thread

namespace lumboengine {

class CResourceManager;
class CTextureManager;

// The settings of the shadow passes.
struct SSceneShadowSettings {
    int32_t enabled = 0;
    int32_t fitMode = 0;
    math3d::SVector3 lightDirection{0.0f, -1.0f, 0.0f};
    float valueA = 0.007f;
    int32_t sizeLevel = 2;
    std::vector<float> mapValues{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> splits{0.0f, 0.965f, 0.975f, 1.0f};
    float valueB = 0.5f;
    float fitValue = 0.1f;

    void Write(fileimage::CFileImageMaker& maker) const;
    bool Read(fileimage::CFileImageAnalyser& analyser);
    bool operator==(const SSceneShadowSettings&) const = default;
};

// Two values and a vector the draw parameters take.
struct SDrawParamSettings {
    float value1 = 0.02f;
    float value2 = 0.0f;
    math3d::SVector4 vector{0.0f, 0.0f, 0.0f, 0.0f};

    void Write(fileimage::CFileImageMaker& maker) const;
    bool Read(fileimage::CFileImageAnalyser& analyser);
    bool operator==(const SDrawParamSettings&) const = default;
};

// A switch with a point (the depth-of-field focus while key 2 is above 0).
struct SPointSetting {
    bool on = false;
    math3d::SVector3 point;

    bool operator==(const SPointSetting&) const = default;
};

// The scene's render settings, as the library sets and reads them; numbered
// after the library functions that read them.
struct SSceneSettings {
    SPointSetting point;
    SSceneShadowSettings shadow;
    int32_t setting171 = 0;
    float setting172 = 1.0f;
    float setting173 = 10.0f;
    math3d::SVector4 colour174{1.0f, 1.0f, 1.0f, 1.0f};
    float setting176 = 1.0f;
    SDrawParamSettings drawParams;
    std::map<int32_t, int32_t> keyed{{0, 0}, {1, 1}, {2, 0}};
    std::array<int32_t, 8> keyedInts{};
    int32_t setting204 = 0;
    // Handed to the instance views; not saved.
    SceneOptions options{};
    int32_t setting207 = 0;
    int32_t setting208 = 1;
    std::vector<float> floats = std::vector<float>(9, 0.0f);

    bool operator==(const SSceneSettings&) const = default;
};

class CScene {
public:
    CScene() = default;
    // Destroys the scene (see Destroy).
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Every field to its default; records the calling thread as the one whose
    // error reports show at once. The parts object outlives the scene.
    bool Init(ITimer* timer, common::CInterfacePtr<IGraphEngine> graphEngine, CTextureManager* textures,
              CResourceManager* resources, thread::CWorkerQueueThread* jobs,
              ISceneParts& parts = DefaultSceneParts());
    // Drops the renderer and the graph engine, lets the job thread go idle,
    // empties the instances, lets it go idle again, then drops the rest. The
    // scene then holds nothing a job could reach; safe to call twice.
    void Destroy();

    // The per-frame steps: advance the instances, build the views, draw them.
    bool BuildModel();
    bool BuildView();
    // A failed draw blanks the layer for good.
    bool DrawView();
    // The view drawn off screen once more, its colour bytes counted into
    // `histogram` (256 entries); false without a renderer or while suspended.
    bool DrawToSurface(int* histogram);

    // True when a renderer exists (even one whose initialisation failed).
    bool CreateRenderer();
    // A mode above 0 makes the renderer, 0 or less drops it (not while
    // suspended); stored in every case.
    bool SetDrawMode(int32_t mode);
    int32_t GetDrawMode() const { return drawMode_; }
    bool HasRenderer() const { return static_cast<bool>(renderer_); }
    ISceneRenderer* GetRenderer() const { return renderer_.get(); }
    bool IsDrawable() const { return drawable_; }

    // Instances by number; false for a missing one.
    bool LoadInstance(int32_t number, const std::string& name);
    // All jobs queued in one step, or none when an instance is missing.
    bool LoadInstances(const std::vector<std::pair<int32_t, std::string>>& loads);
    bool SetMotion(int32_t number, const std::string& motion);
    bool SetNextMotion(int32_t number, const std::string& motion);
    bool ExistsMotion(int32_t number, const std::string& motion);
    bool IsLoading() const;

    // Refused (with a message) while anything loads.
    bool Suspend();
    bool Resume();
    bool IsSuspended() const { return suspended_; }

    // The scene block of the parts save data.
    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first record that does not read; the records read so far keep their values.
    bool Load(fileimage::CFileImageAnalyser& analyser);

    // Screen pixels and world points through the camera, projection and viewport.
    bool ScreenToRay(const common::CPoint& pixel, math3d::SVector3& nearPoint,
                     math3d::SVector3& farPoint) const;
    bool RayTestInstance(int32_t number, const common::CPoint& pixel, math3d::SVector3& hit) const;
    bool WorldToScreen(const math3d::SVector3& point, common::CPoint& pixel) const;
    // Rebuilds the matrix from the five values.
    void SetProjection(int32_t width, int32_t height, float nearZ, float farZ, float fov);

    // The renderer gives up its device objects (the graph engine re-makes its own).
    void ReleaseRendererObjects();
    // The renderer drops its views, maps and targets; the next view build makes them again.
    void ResetRendererObjects();
    void ReleaseGraphEngine() { graphEngine_.Reset(); }
    bool HasGraphEngine() const { return static_cast<bool>(graphEngine_); }
    IGraphEngine* GetGraphEngine() const { return graphEngine_.Get(); }

    // Loads then go to the job thread; the instances and the renderer are told.
    void SetThreadedLoading(bool threaded);
    bool IsThreadedLoading() const { return threadedLoading_; }
    // Null before Init and after Destroy.
    CInstanceList* GetInstances() const { return instances_.get(); }
    ICollisionWorld* GetCollisionWorld() const { return collision_.get(); }
    const std::shared_ptr<CLightParamList>& GetLightParams() const { return lights_; }
    uint32_t GetLastTime() const { return lastTime_; }
    int32_t GetElapsed() const { return elapsed_; }

    CCamera camera;
    SProjection projection;
    common::CRect viewport{0, 0, 1280, 720};
    SSceneSettings settings;
    int32_t timeScale = 1;

private:
    ISceneParts* parts_ = nullptr;
    thread::CWorkerQueueThread* jobs_ = nullptr;
    std::unique_ptr<ICollisionWorld> collision_;
    std::unique_ptr<CInstanceList> instances_;
    std::shared_ptr<CLightParamList> lights_;
    common::CInterfacePtr<IGraphEngine> graphEngine_;
    std::unique_ptr<ISceneRenderer> renderer_;
    CTextureManager* textures_ = nullptr;
    CResourceManager* resources_ = nullptr;
    ITimer* timer_ = nullptr;
    int32_t drawMode_ = 0;
    bool drawable_ = true;
    uint32_t lastTime_ = 0;
    int32_t elapsed_ = 0;
    bool threadedLoading_ = true;
    bool suspended_ = false;
};

}  // namespace lumboengine
