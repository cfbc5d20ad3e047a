// The draw instance of a skinned, animated model: its meshes over the model's
// shared skinned mesh list, the bone palette the skinning reads (inverse bind
// matrix times bone matrix), a bounding sphere the shadow maps are fitted to,
// and two debug displays drawn as line lists: a small gizmo at every bone
// (overlay pass) and a line along every vertex normal (opaque pass). The
// instance poses the skeleton each frame and hands its bone matrices to Update.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/models/animated_mesh.h"
#include "engine3d/models/const_mesh_list.h"
#include "engine3d/models/mesh_draw_instance.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/rendering/debug_line.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/line_list.h"
#include "engine3d/rendering/sphere.h"
#include "engine3d/rendering/sphere_volume.h"
#include "graphics/graph_engine_interface.h"

namespace lumboengine {

class CResourceManager;

// The skinned meshes of one model as a motion object drives them: the model's
// skinned constant mesh list (shared, cached per model) and one mesh per mesh
// entry, every mesh reading the owner's draw state. Tests put a recording
// double here.
class ISkinnedMeshes {
public:
    virtual ~ISkinnedMeshes() = default;
    // Takes the model's skinned mesh list and makes the meshes; false when
    // there is no list or a mesh has no material.
    virtual bool Create(CPolyData& polyData, const SMeshOwnerState* owner, CResourceManager* resources,
                        void* context) = 0;
    // Creates the shared list's vertex and index buffers unless an owner has
    // already; false when either cannot be made (a later call tries again).
    virtual bool CreateBuffers(IGraphEngine* engine) = 0;
    // Every material's device textures are in place and the vertex buffer is
    // written.
    virtual bool IsReadyToDraw() = 0;
    virtual bool AnyDrawsInPass(int passType) = 0;
    // Binds the list's buffers and draws the meshes of the pass, in order.
    virtual bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) = 0;
    virtual bool DrawShadow(const SShadowDraw& shadow, IGraphEngine* engine) = 0;
    virtual bool IsTranslucent() = 0;
    // The first non-zero key of the meshes; 0 when none.
    virtual uintptr_t GetBatchKey(int level) = 0;
    virtual void ScrollTextures(float elapsedMs) = 0;
    // The meshes as the motion keys write them.
    virtual AnimatedMeshes Animated() = 0;
    // Destroys the meshes and lets go of the list.
    virtual void Release() = 0;
};

// The real skinned meshes: a mesh list over the model's skinned constant mesh
// list from the resource manager (the load context is its texture set).
class CSkinnedMeshes final : public ISkinnedMeshes {
public:
    CSkinnedMeshes();
    ~CSkinnedMeshes() override;
    CSkinnedMeshes(const CSkinnedMeshes&) = delete;
    CSkinnedMeshes& operator=(const CSkinnedMeshes&) = delete;

    bool Create(CPolyData& polyData, const SMeshOwnerState* owner, CResourceManager* resources,
                void* context) override;
    bool CreateBuffers(IGraphEngine* engine) override;
    bool IsReadyToDraw() override;
    bool AnyDrawsInPass(int passType) override { return meshes_.AnyDrawsInPass(passType); }
    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override;
    bool DrawShadow(const SShadowDraw& shadow, IGraphEngine* engine) override
    {
        return meshes_.DrawShadow(shadow, engine);
    }
    bool IsTranslucent() override { return meshes_.IsTranslucent(); }
    uintptr_t GetBatchKey(int level) override { return meshes_.GetBatchKey(level); }
    void ScrollTextures(float elapsedMs) override { meshes_.ScrollTextures(elapsedMs); }
    AnimatedMeshes Animated() override { return meshes_.Animated(); }
    void Release() override;

    CConstMeshList* GetConstMeshList() const { return list_.Get(); }
    const CMeshList& GetMeshes() const { return meshes_; }

private:
    common::CInterfacePtr<CConstMeshList> list_;
    CMeshList meshes_;
};

// The lines of one bone gizmo: a grey shaft one unit along x with a small
// diamond of green and blue cross lines near its base.
inline constexpr int kBoneGizmoLines = 15;
std::vector<SDebugLine> MakeBoneGizmoLines();

// How long a normal line is.
inline constexpr float kNormalLineLength = 0.05f;

class CMotionObject final : public IDrawInstance {
public:
    // A gizmo is drawn at this fraction of its bone's size.
    static constexpr float kGizmoScale = 0.1f;

    // Over the model's real skinned meshes.
    CMotionObject();
    explicit CMotionObject(std::unique_ptr<ISkinnedMeshes> meshes);
    ~CMotionObject() override;
    CMotionObject(const CMotionObject&) = delete;
    CMotionObject& operator=(const CMotionObject&) = delete;

    // Meshes over the model's skinned mesh list, the palette and the inverse
    // bind matrices of its bones; safe on the job thread. False when the
    // meshes cannot be made (the object stays reset).
    bool Build(common::CInterfacePtr<CPolyData> polyData, bool boneGizmos, bool normalLines,
               CResourceManager* resources, void* context);
    // Main thread, before the first draw: the mesh list's buffers and the bone
    // gizmos. False leaves the object not ready; a later call tries again.
    bool CreateD3DObjects(IGraphEngine* engine);
    // Once a frame with the bone world matrices (one per model bone), the
    // object's world matrix and the camera's view matrix. A bone count that
    // is not the model's leaves the palette, gizmos and normal lines as they
    // were. False only when the normal lines cannot be rebuilt.
    bool Update(const std::vector<math3d::SMatrix44>& bones, const math3d::SMatrix44& world,
                const math3d::SMatrix44& view, float elapsedMs, float boneRadius, IGraphEngine* engine);
    // Appended only when ready and every texture and the vertex buffer are in place.
    void AddToDrawList(std::vector<IDrawInstance*>& list);
    // Releases everything built.
    void Reset();

    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override;
    // The meshes that make shadows, through the map's drawer and light matrices.
    bool DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine) override
    {
        return DrawShadow(ShadowDrawOf(shadowMap), engine);
    }
    bool IsTranslucent() override;
    float GetDepth() override { return depth_; }
    uintptr_t GetBatchKey(int level) override;
    bool CastsShadow() override;
    const CSphereVolume& GetBoundingSphere() override { return sphere_; }

    // The meshes' shadow draws.
    bool DrawShadow(const SShadowDraw& shadow, IGraphEngine* engine);
    // The meshes as the motion keys write them; empty before a build.
    AnimatedMeshes GetAnimatedMeshes();

    bool IsReady() const { return ready_; }
    SMeshOwnerState& DrawState() { return state_; }
    const SMeshOwnerState& GetDrawState() const { return state_; }
    const std::vector<math3d::SMatrix44>& GetPalette() const { return palette_.Matrices(); }
    const std::vector<math3d::SMatrix44>& GetInverseBindMatrices() const { return inverseBind_; }
    int32_t GetRootBoneIndex() const { return rootBone_; }
    const math3d::SVector3& GetRootBonePosition() const { return rootPosition_; }
    const std::deque<std::unique_ptr<CLineListView>>& GetBoneGizmos() const { return gizmos_; }
    const std::vector<math3d::SMatrix44>& GetBoneGizmoMatrices() const { return gizmoMatrices_; }
    CLineListView& GetNormalLines() { return *normalLines_; }

private:
    bool CreateBoneGizmos(IGraphEngine* engine);
    void DestroyBoneGizmos();
    CSphereVolume ComputeSphere(const std::vector<math3d::SMatrix44>& bones, const math3d::SMatrix44& world,
                                float boneRadius) const;
    void UpdateBoneGizmos(bool countsMatch, const math3d::SMatrix44& world);
    bool RebuildNormalLines(const math3d::SMatrix44& world, IGraphEngine* engine);
    void ReleaseNormalLines();

    bool ready_ = false;
    common::CInterfacePtr<CPolyData> polyData_;
    CMatrixList palette_;
    // Read live by the meshes; its bone list is the palette.
    SMeshOwnerState state_;
    std::unique_ptr<ISkinnedMeshes> meshes_;
    bool meshesMade_ = false;
    float depth_ = 0.0f;
    int32_t rootBone_ = -1;
    math3d::SVector3 rootPosition_;
    std::vector<math3d::SMatrix44> inverseBind_;
    bool boneGizmos_ = false;
    bool normalLinesShown_ = false;
    std::deque<std::unique_ptr<CLineListView>> gizmos_;
    std::vector<math3d::SMatrix44> gizmoMatrices_;
    // Made again to let go of its buffer.
    std::unique_ptr<CLineListView> normalLines_;
    CSphereVolume sphere_;
};

// The translucent ball that shows a motion object's shadow sphere.
class CMotionObjectShadowSphere final : public IDrawInstance {
public:
    // Makes the sphere's buffers again from nothing.
    bool CreateD3DObjects(IGraphEngine* engine) { return sphere_.Create(engine); }
    bool SetVolume(const CSphereVolume& volume) { return sphere_.SetVolume(volume); }

    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override
    {
        return sphere_.Draw(passType, render, engine);
    }
    bool DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine) override
    {
        return sphere_.DrawShadow(shadowMap, engine);
    }
    bool IsTranslucent() override { return true; }
    float GetDepth() override { return -3.4028235e38f; }
    uintptr_t GetBatchKey(int) override { return 0; }
    bool CastsShadow() override { return false; }
    const CSphereVolume& GetBoundingSphere() override
    {
        return SharedEmptySphere<CMotionObjectShadowSphere>();
    }

    const CSphere& GetSphere() const { return sphere_; }

private:
    CSphere sphere_;
};

}  // namespace lumboengine
