// What a scene is made of beyond its own settings: the services its instances
// use (skeletons, motion slots, models), its collision state and the renderer
// that draws it while the layer is drawn. The engine hands every scene one
// parts object; the model, collision and rendering libraries supply theirs,
// and until they are wired the engine's default parts give instances without
// models and a renderer that draws nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/scene/instance_services.h"

class IGraphEngine;

namespace thread {
class CWorkerQueueThread;
}  // namespace thread

namespace lumboengine {

class CResourceManager;
class CScene;
class CTextureManager;

// The renderer of one scene, as the scene drives it.
class ISceneRenderer {
public:
    virtual ~ISceneRenderer() = default;
    // Render parameters, targets and line lists; false after reporting why.
    virtual bool Init(CScene& scene, IGraphEngine* graph) = 0;
    // Stored in the renderer and in every instance view.
    virtual void SetThreadedLoading(bool threaded) = 0;
    // The instance views of the frame; false after reporting why.
    virtual bool BuildInstanceViews(int32_t elapsedMs, thread::CWorkerQueueThread* jobs,
                                    CTextureManager& textures, CResourceManager& resources) = 0;
    // Into the current render target; false after reporting why.
    virtual bool DrawView() = 0;
    // The views built with no time passing, drawn off screen at the viewport's
    // size; one count in `histogram` (256 entries) for each of the first three
    // bytes of every pixel. A renderer that draws nothing has no picture.
    virtual bool DrawToSurface(int* /*histogram*/, thread::CWorkerQueueThread* /*jobs*/,
                               CTextureManager& /*textures*/, CResourceManager& /*resources*/)
    {
        return false;
    }
    // When the graph engine ends: cached views, shadow maps, targets and the
    // engine itself; later frames draw nothing.
    virtual void ReleaseDeviceObjects() = 0;
    // When the graph engine releases its device objects to make them again:
    // the views, shadow maps and targets go, and the next build makes them anew.
    virtual void ResetDeviceObjects() = 0;
    // A view is still loading, a surface texture is not ready, or the view
    // list does not match the scene's instances yet.
    virtual bool IsLoading() = 0;
    // The views a scene load built count as built.
    virtual void MarkBuilt() = 0;
};

class ISceneParts {
public:
    virtual ~ISceneParts() = default;
    // Lives as long as the parts object.
    virtual IInstanceServices& GetInstanceServices() = 0;
    // Null: the scene's instances keep no collision polygons.
    virtual std::unique_ptr<ICollisionWorld> MakeCollisionWorld() = 0;
    // An empty renderer, initialised by the scene.
    virtual std::unique_ptr<ISceneRenderer> MakeRenderer() = 0;
};

// Instances without models, motions or effects (every load of those fails as
// a missing file would), no collision world and a renderer that builds and
// draws nothing.
ISceneParts& DefaultSceneParts();

}  // namespace lumboengine
