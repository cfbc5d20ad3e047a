// The renderer a scene of the engine draws with: the real renderer, fed by
// the scene's instance views. The scene drives it as its ISceneRenderer; the
// renderer reads the scene through it as its IRenderScene. Still models are
// drawn by the model library's poly objects: their opaque meshes batched with
// equal meshes of other objects, their translucent meshes one by one. Skinned
// models are drawn whole by the model library's motion objects.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine3d/models/batch_mesh.h"
#include "engine3d/models/motion_object.h"
#include "engine3d/rendering/renderer.h"
#include "engine3d/scene/instance_view.h"
#include "engine3d/scene/scene_parts.h"

namespace lumboengine {

class CMesh;
class CMotionObject;
class CPolyData;
class CPolyObject;
class CSkinnedMeshes;

// Makes the draw objects of the instance views: poly and motion objects over
// the renderer's surface set, drawn with the camera of the renderer's frame.
// Kinds without a model class here make nothing, and their loads fail with
// the views' own messages.
class CModelDrawFactory final : public IDrawObjectFactory {
public:
    CModelDrawFactory(CSurfaceTextureSet& surfaces, CRenderer& renderer)
        : surfaces_(surfaces), renderer_(renderer)
    {
    }

    std::unique_ptr<IPolyObject> MakePolyObject() override;
    std::unique_ptr<IMotionObject> MakeMotionObject() override;
    std::unique_ptr<IBillboard> MakeBillboard() override;
    std::unique_ptr<IParticleView> MakeParticleView() override;
    std::unique_ptr<ILineListView> MakeLineListView() override;
    std::unique_ptr<IShadowSphere> MakeShadowSphere() override;
    const std::string& GetEffectName(const CParticleEffect& effect) override;
    uint32_t GetEffectChangeCount(const CParticleEffect& effect) override;

private:
    CSurfaceTextureSet& surfaces_;
    CRenderer& renderer_;
};

// The translucent ball a view shows on its model's or effect's bounding
// sphere while the scene's shadow spheres are on; drawn after every other
// translucent instance.
class CShadowSphereDraw final : public IShadowSphere {
public:
    bool HasBoundingSphere() const override { return false; }
    SSphereVolume GetBoundingSphere() const override { return {}; }
    bool CreateD3DObjects(IGraphEngine* graph) override { return sphere_.CreateD3DObjects(graph); }
    bool SetVolume(const SSphereVolume& sphere) override;

    CMotionObjectShadowSphere& DrawInstance() { return sphere_; }

private:
    CMotionObjectShadowSphere sphere_;
};

// A poly object as an instance view drives it, and what of it the renderer draws.
class CPolyObjectDraw final : public IPolyObject {
public:
    CPolyObjectDraw(CSurfaceTextureSet& surfaces, CRenderer& renderer);
    ~CPolyObjectDraw() override;

    bool HasBoundingSphere() const override;
    SSphereVolume GetBoundingSphere() const override;
    bool Build(CResourceCacheEntry& polyData, CResourceManager& resources, CSurfaceSet* surfaces) override;
    bool CreateD3DObjects(IGraphEngine* graph) override;
    const CResourceCacheEntry* GetSource() const override;
    void SetFlags(const SDrawFlags& flags) override;
    void SetColours(const math3d::SVector4& multiply, const math3d::SVector4& add, float alpha,
                    float meshValue) override;
    // The depth is taken through the view of the renderer's frame camera.
    void SetTransform(const math3d::SMatrix44& world, const math3d::SMatrix44& viewProjection,
                      int32_t elapsedMs, float margin) override;

    // Once its textures and buffers are ready: the translucent meshes to be
    // drawn one by one, the others to be batched.
    void AddToDrawList(SDrawList& list);
    CPolyObject& Object() { return *object_; }

private:
    CSurfaceTextureSet& surfaces_;
    CRenderer& renderer_;
    std::unique_ptr<CPolyObject> object_;
    // One per mesh of the object, made with the meshes.
    std::unordered_map<const CMesh*, std::unique_ptr<CBatchMesh>> batchMeshes_;
    SDrawFlags flags_;
};

// A motion object as an instance view drives it: built with the bone gizmos
// (the first switch) and the normal lines (the second), posed with the bone
// matrices of the instance's skeleton each frame.
class CMotionObjectDraw final : public IMotionObject {
public:
    CMotionObjectDraw(CSurfaceTextureSet& surfaces, CRenderer& renderer);
    ~CMotionObjectDraw() override;

    bool HasBoundingSphere() const override;
    SSphereVolume GetBoundingSphere() const override;
    bool Build(CResourceCacheEntry& polyData, bool switch6, bool switch0, CResourceManager& resources,
               CSurfaceSet* surfaces) override;
    bool CreateD3DObjects(IGraphEngine* graph) override;
    const CResourceCacheEntry* GetSource() const override;
    bool GetSwitch6() const override { return switch6_; }
    bool GetSwitch0() const override { return switch0_; }
    void SetFlags(const SDrawFlags& flags) override;
    // The motion's mesh keys over the instance's colours (the motion's object
    // keys are already in them).
    void Animate(const IMotionSlot* motion, float frame, const math3d::SVector4& multiply,
                 const math3d::SVector4& add, float alpha, float meshValue) override;
    // The depth and the normal lines are taken through the view of the
    // renderer's frame camera.
    bool Update(const std::vector<math3d::SMatrix44>& bones, const math3d::SMatrix44& world,
                const math3d::SMatrix44& viewProjection, int32_t elapsedMs, float margin,
                IGraphEngine* graph) override;

    void AddToDrawList(SDrawList& list);
    CMotionObject& Object() { return *object_; }

private:
    CSurfaceTextureSet& surfaces_;
    CRenderer& renderer_;
    // Owned by the object; kept to reach the meshes' grey scale.
    CSkinnedMeshes* meshes_ = nullptr;
    std::unique_ptr<CMotionObject> object_;
    common::CInterfacePtr<CPolyData> source_;
    bool switch6_ = false;
    bool switch0_ = false;
    SDrawFlags flags_;
};

class CSceneRenderer final : public ISceneRenderer {
public:
    CSceneRenderer();
    ~CSceneRenderer() override;
    CSceneRenderer(const CSceneRenderer&) = delete;
    CSceneRenderer& operator=(const CSceneRenderer&) = delete;

    // ISceneRenderer.
    bool Init(CScene& scene, IGraphEngine* graph) override;
    void SetThreadedLoading(bool threaded) override;
    bool BuildInstanceViews(int32_t elapsedMs, thread::CWorkerQueueThread* jobs, CTextureManager& textures,
                            CResourceManager& resources) override;
    bool DrawView() override;
    bool DrawToSurface(int* histogram, thread::CWorkerQueueThread* jobs, CTextureManager& textures,
                       CResourceManager& resources) override;
    void ReleaseDeviceObjects() override;
    void ResetDeviceObjects() override;
    bool IsLoading() override;
    void MarkBuilt() override {}

    // What the renderer reads of the scene, through its IRenderScene.
    const SRenderSettings& GetRenderSettings();
    bool SetTextureLevel(int level);
    bool UpdateViews();
    bool BuildViewCameras();
    bool EarlyBuildViews();
    bool BuildViews(const SRenderCamera& camera);
    void GatherShadowCasters(std::vector<CSphereVolume>& casters);
    void GatherDrawList(SDrawList& list);
    // The edges of the scene's collision map.
    void GetCollisionLines(std::vector<SDebugLine>& lines);
    // The views follow the renderer's switch.
    void SetViewsThreaded(bool threaded);

    CRenderer& GetRenderer() { return renderer_; }
    CInstanceViewList* GetViews() const { return views_.get(); }

private:
    // The shown views' poly objects, then their motion objects.
    template <class F, class G>
    void ForEachModelObject(F poly, G motion);

    class CRenderSceneView;

    // The views of the frame over these services, the time of the frame stored for their build.
    bool PrepareViews(int32_t elapsedMs, thread::CWorkerQueueThread* jobs, CTextureManager& textures,
                      CResourceManager& resources);

    CScene* scene_ = nullptr;
    std::unique_ptr<IRenderScene> view_;
    common::CInterfacePtr<IGraphEngine> graph_;
    CRenderer renderer_;
    CModelDrawFactory factory_;
    std::unique_ptr<CInstanceViewList> views_;
    thread::CWorkerQueueThread* jobs_ = nullptr;
    CTextureManager* textures_ = nullptr;
    CResourceManager* resources_ = nullptr;
    int32_t elapsedMs_ = 0;
    bool threaded_ = true;
    // Set by a device reset: the next build makes every view at once.
    bool rebuildAtOnce_ = false;
    SRenderSettings settings_;
};

// The view's shadow sphere, made by this file's factory, as a draw instance of
// the translucent pass.
void AddShadowSphereDraw(CInstanceView& view, SDrawList& list);

// The renderer's frame settings from the scene's camera, projection, viewport
// and render settings.
void FillRenderSettings(const CScene& scene, SRenderSettings& settings);

}  // namespace lumboengine
