// The scene of one 3-D layer part, as far as the engine object drives it: its
// draw mode, whether it holds a renderer, and the three per-frame steps. It
// holds no instances and draws nothing yet; saving and loading refuse.
#pragma once

#include <cstdint>

#include "base/interface_ptr.h"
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

class CScene {
public:
    CScene() = default;
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Records the calling thread as the one whose error reports show at once.
    bool Init(ITimer* timer, common::CInterfacePtr<IGraphEngine> graphEngine, CTextureManager* textures,
              CResourceManager* resources, thread::CWorkerQueueThread* jobs);

    // A mode above 0 makes the renderer, 0 or less drops it; stored in every case.
    bool SetDrawMode(int32_t mode);
    int32_t GetDrawMode() const { return drawMode_; }
    bool HasRenderer() const { return hasRenderer_; }

    // The per-frame steps: advance the models, build the view, draw it.
    bool BuildModels();
    bool BuildView();
    bool DrawView();

    // The renderer gives up its device objects (the graph engine re-makes its own).
    void ReleaseRendererObjects();
    void ReleaseGraphEngine() { graphEngine_.Reset(); }
    bool HasGraphEngine() const { return static_cast<bool>(graphEngine_); }

    // The scene block of the parts save data; not written or read yet.
    bool Save(fileimage::CFileImageMaker& maker);
    bool Load(fileimage::CFileImageAnalyser& analyser);

    int GetModelBuilds() const { return modelBuilds_; }

private:
    ITimer* timer_ = nullptr;
    common::CInterfacePtr<IGraphEngine> graphEngine_;
    CTextureManager* textures_ = nullptr;
    CResourceManager* resources_ = nullptr;
    thread::CWorkerQueueThread* jobs_ = nullptr;
    int32_t drawMode_ = 0;
    bool hasRenderer_ = false;
    bool drawable_ = true;
    int modelBuilds_ = 0;
};

}  // namespace lumboengine
