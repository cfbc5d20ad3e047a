// The renderer's side of an instance: one view per instance slot turns what
// the instance has loaded into draw objects. A view notices that its
// instance's data changed and deletes the old object; a job on the engine's
// job thread builds the new one; a later pass on the main thread makes its
// device objects. Each frame the view copies the instance's flags, colours,
// world matrix and pose into the object.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/worker_thread.h"
#include "engine3d/scene/draw_objects.h"
#include "engine3d/scene/instance.h"

namespace lumboengine {

class CInstanceList;

// The scene's seven integer options; the views read 0 and 6 (the motion
// object's two build switches) and 2 (shadow spheres on).
using SceneOptions = std::array<int32_t, 7>;

// What the renderer computed for this frame's view build.
struct SViewFrame {
    const CCameraRecord* cameraRecord = nullptr;
    math3d::SVector3 axisA;
    math3d::SVector3 axisB;
    math3d::SMatrix44 viewProjection = math3d::SMatrix44::Identity();
    int32_t elapsedMs = 0;
    IGraphEngine* graph = nullptr;
};

class CInstanceView {
public:
    CInstanceView(IDrawObjectFactory& factory, CTextureManager& textures, thread::CWorkerQueueThread* jobs,
                  bool threaded);
    ~CInstanceView();
    CInstanceView(const CInstanceView&) = delete;
    CInstanceView& operator=(const CInstanceView&) = delete;

    // Waits for running builds and deletes every draw object.
    void Clear();
    bool Update(const std::shared_ptr<CInstance>& instance, const SceneOptions& options, IGraphEngine* graph,
                CResourceManager& resources, CSurfaceSet* surfaces);
    bool Build(CInstance& instance, const SViewFrame& frame, const SceneOptions& options);
    void CollectDrawInstances(DrawList& list);
    // Appends the draw object's sphere when the view is shown and the object has one.
    void CollectBoundingSphere(std::vector<SSphereVolume>& spheres);
    bool IsUpToDate(CInstance& instance, const SceneOptions& options);
    bool IsBuilding() const;

    bool BuildParticleCamera(CInstance& instance, CCamera* camera);
    bool AdvanceParticles(CInstance& instance);
    bool HasIdleParticleView() const;

    uint32_t GetKind() const { return kind_; }
    bool IsShown() const { return show_; }
    void SetThreaded(bool threaded) { threaded_ = threaded; }
    // The draw objects, for those who look once the builds are done.
    IPolyObject* GetPolyObject() const { return polyBuilding_ ? nullptr : polyObject_.get(); }
    IMotionObject* GetMotionObject() const { return motionBuilding_ ? nullptr : motionObject_.get(); }
    IBillboard* GetBillboard() const { return billboardBuilding_ ? nullptr : billboard_.get(); }
    IParticleView* GetParticleView() const { return particleBuilding_ ? nullptr : particleView_.get(); }
    ILineListView* GetLineListView() const { return lineList_.get(); }
    IShadowSphere* GetShadowSphere() const { return shadowSphere_.get(); }

private:
    bool UpdatePolyObject(CInstance& instance, IGraphEngine* graph, CResourceManager& resources,
                          CSurfaceSet* surfaces);
    bool UpdateMotionObject(CInstance& instance, const SceneOptions& options, IGraphEngine* graph,
                            CResourceManager& resources, CSurfaceSet* surfaces);
    bool UpdateBillboard(CInstance& instance, IGraphEngine* graph);
    bool UpdateParticleView(const std::shared_ptr<CInstance>& instance, IGraphEngine* graph,
                            CResourceManager& resources, CSurfaceSet* surfaces);
    bool CreatePolyObject(CResourceManager& resources, CSurfaceSet* surfaces);
    bool CreateMotionObject(CResourceManager& resources, CSurfaceSet* surfaces);
    bool CreateBillboard();
    bool FinishBillboard(IGraphEngine* graph);
    bool CreateParticleView(CResourceManager& resources, CSurfaceSet* surfaces);
    bool FinishParticleView(IGraphEngine* graph);
    void BuildPolyObject(CInstance& instance, const SViewFrame& frame);
    bool BuildMotionObject(CInstance& instance, const SViewFrame& frame);
    bool BuildBillboard(CInstance& instance, const SViewFrame& frame);
    bool BuildLineList(CInstance& instance, IGraphEngine* graph);
    bool BuildShadowSphere(bool enabled, bool building, const IDrawObject* object, IGraphEngine* graph);
    // Waits for the job thread when the flag is up, then lowers it.
    void WaitForBuild(std::atomic<bool>& building);
    template <class T>
    void DeleteObject(std::unique_ptr<T>& object);
    template <class F>
    void PushJob(F function);

    IDrawObjectFactory& factory_;
    CTextureManager& textures_;
    thread::CWorkerQueueThread* const jobs_;
    bool threaded_;

    uint32_t kind_ = kKindNone;
    bool show_ = false;
    std::unique_ptr<IPolyObject> polyObject_;
    std::atomic<bool> polyBuilding_{false};
    CResourceCacheBase::EntryPtr polySource_;
    std::unique_ptr<IMotionObject> motionObject_;
    std::atomic<bool> motionBuilding_{false};
    std::atomic<bool> option6Copy_{false};
    std::atomic<bool> option0Copy_{false};
    std::unique_ptr<IShadowSphere> shadowSphere_;
    std::unique_ptr<IBillboard> billboard_;
    std::atomic<bool> billboardBuilding_{false};
    std::string billboardName_;
    std::atomic<uint32_t> billboardFrameCount_{0};
    std::unique_ptr<IParticleView> particleView_;
    std::atomic<bool> particleBuilding_{false};
    std::shared_ptr<CParticleEffect> particleSource_;
    std::shared_ptr<CInstance> particleInstance_;
    std::unique_ptr<ILineListView> lineList_;
};

class CInstanceViewList {
public:
    CInstanceViewList(IDrawObjectFactory& factory, CTextureManager& textures,
                      thread::CWorkerQueueThread* jobs);
    ~CInstanceViewList();
    CInstanceViewList(const CInstanceViewList&) = delete;
    CInstanceViewList& operator=(const CInstanceViewList&) = delete;

    bool Create(CInstanceList& instances, const SceneOptions& options, CResourceManager& resources,
                CSurfaceSet* surfaces, IGraphEngine* graph);
    bool BuildCameras(CInstanceList& instances, CCamera* camera);
    bool EarlyBuild(CInstanceList& instances);
    bool Build(CInstanceList& instances, const SViewFrame& frame, const SceneOptions& options);
    void CollectBoundingSpheres(std::vector<SSphereVolume>& spheres);
    void CollectDrawInstances(DrawList& list);
    bool IsBuilding() const;
    bool MatchesInstances(CInstanceList& instances, const SceneOptions& options);
    // Views then build on the job thread while it is set.
    void SetThreaded(bool threaded);

    size_t GetViewCount() const { return views_.size(); }
    CInstanceView* GetView(size_t index) const
    {
        return index < views_.size() ? views_[index].get() : nullptr;
    }

private:
    IDrawObjectFactory& factory_;
    CTextureManager& textures_;
    thread::CWorkerQueueThread* const jobs_;
    bool threaded_ = true;
    std::vector<std::unique_ptr<CInstanceView>> views_;
};

}  // namespace lumboengine
