// The draw instance of a model that does not move its bones: it shows shared
// poly data through the model's shared constant mesh list and a mesh list of
// its own, answers the renderer by forwarding to its meshes, and keeps the
// instance's world matrix, view depth and bounding sphere.
#pragma once

#include <cstdint>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/models/mesh_draw_instance.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/sphere_volume.h"

namespace lumboengine {

class CConstMeshList;
class CPolyData;
class CResourceManager;
class CSurfaceTextureSet;

// What the scene instance hands every mesh each frame.
struct SPolyColours {
    float multiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float add[4] = {};
    float alpha = 1.0f;
    float grayscale = 0.0f;
};

class CPolyObject final : public IDrawInstance {
public:
    CPolyObject();
    ~CPolyObject() override;
    CPolyObject(const CPolyObject&) = delete;
    CPolyObject& operator=(const CPolyObject&) = delete;

    // Pass types above 5 and passes no mesh draws in draw nothing. The
    // translucent and additive passes first lay down the translucent depth
    // pass with colour writes off.
    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override;
    // Every mesh that makes a shadow, through the map's drawer and light matrices.
    bool DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine) override;
    bool IsTranslucent() override;
    float GetDepth() override { return depth_; }
    // The first non-zero key of the meshes.
    uintptr_t GetBatchKey(int level) override;
    bool CastsShadow() override { return owner_.castShadow != 0 && sphere_.radius > 0.0f; }
    const CSphereVolume& GetBoundingSphere() override { return sphere_; }

    // Binds the model: its unskinned constant mesh list from the resource
    // manager and a mesh per mesh entry. Safe on the job thread while the
    // renderer does not see the object; false leaves the object empty.
    bool Create(CPolyData* poly, CResourceManager& resources, CSurfaceTextureSet& surfaces);
    // On the main thread before the first draw: the shared buffers, made by
    // the first object of the model that gets here.
    bool Prepare(IGraphEngine* engine);
    void Reset();

    // Set every frame from the scene instance, before SetColours and Update.
    void SetOptions(bool receiveShadow, bool castShadow, bool edge);
    void SetColours(const SPolyColours& colours);
    // Scrolls the textures, takes the world matrix, the view depth (z of the
    // origin through world x view) and the meshes' depths and, with the cast
    // shadow option, the bounding sphere. Nothing before Prepare.
    void Update(const math3d::SMatrix44& world, const math3d::SMatrix44& view, float elapsedMs,
                float extraRadius);
    // Once every material texture has its device texture and the vertex
    // buffer is ready: the meshes, translucent or skinned ones into the first list.
    void CollectDraws(std::vector<IDrawInstance*>& translucentOrSkinned,
                      std::vector<CMesh*>& batchable) const;

    bool IsReady() const { return ready_ != 0; }
    CPolyData* GetPolyData() const { return poly_.Get(); }
    CConstMeshList* GetConstMeshList() const { return list_.Get(); }
    const CMeshList& GetMeshes() const { return meshes_; }
    const math3d::SMatrix44& GetWorldMatrix() const { return owner_.world; }

private:
    int32_t ready_ = 0;
    common::CInterfacePtr<CPolyData> poly_;
    // Read live by the meshes; the translucent-depth flag stays clear and the
    // bone list null for an object that is not skinned.
    SMeshOwnerState owner_;
    common::CInterfacePtr<CConstMeshList> list_;
    CMeshList meshes_;
    float depth_ = 0.0f;
    CSphereVolume sphere_;
};

}  // namespace lumboengine
