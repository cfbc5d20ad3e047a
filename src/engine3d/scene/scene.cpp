#include "engine3d/scene/scene.h"

#include "base/worker_thread.h"
#include "engine3d/core/engine_error.h"

namespace lumboengine {

CScene::~CScene()
{
    hasRenderer_ = false;
    graphEngine_.Reset();
}

bool CScene::Init(ITimer* timer, common::CInterfacePtr<IGraphEngine> graphEngine, CTextureManager* textures,
                  CResourceManager* resources, thread::CWorkerQueueThread* jobs)
{
    RecordMainThread();
    timer_ = timer;
    graphEngine_ = std::move(graphEngine);
    textures_ = textures;
    resources_ = resources;
    jobs_ = jobs;
    return true;
}

bool CScene::SetDrawMode(int32_t mode)
{
    hasRenderer_ = mode > 0;
    drawMode_ = mode;
    return true;
}

bool CScene::BuildModels()
{
    CDeferredErrorScope scope;
    ++modelBuilds_;
    return true;
}

bool CScene::BuildView()
{
    if (!hasRenderer_) {
        return true;
    }
    CDeferredErrorScope scope;
    return true;
}

bool CScene::DrawView()
{
    if (!hasRenderer_ || !drawable_) {
        return true;
    }
    CDeferredErrorScope scope;
    return true;
}

void CScene::ReleaseRendererObjects() {}

bool CScene::Save(fileimage::CFileImageMaker&)
{
    return false;
}

bool CScene::Load(fileimage::CFileImageAnalyser&)
{
    return false;
}

}  // namespace lumboengine
