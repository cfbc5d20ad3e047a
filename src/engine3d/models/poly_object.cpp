/*
 * Shows a model without bone animation by passing renderer calls on to a mesh list that points
 * into a shared constant mesh list. Create binds the data, Prepare makes the buffers and sets the
 * ready flag, and until then Update and CollectDraws do nothing. The meshes hold a pointer to
 * owner_, so options and the world matrix written there reach them without another call. Reset
 * undoes the binding and also serves as the cleanup for a failed Create.
 */
#include "engine3d/models/poly_object.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/resource_manager.h"
#include "engine3d/models/const_mesh_list.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/poly_data.h"

namespace lumboengine {

CPolyObject::CPolyObject() = default;

CPolyObject::~CPolyObject()
{
    Reset();
}

bool CPolyObject::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    // Checked before the list, so a pass with nothing to draw succeeds even on an empty object;
    // false is kept for real failures.
    if (passType > kPassAdditive || !meshes_.AnyDrawsInPass(passType)) {
        return true;
    }
    if (!list_ || !list_->BindBuffers()) {
        return false;
    }
    if (passType == kPassTranslucent || passType == kPassAdditive) {
        if (engine != nullptr) {
            engine->SetColorWrite(false);
        }
        if (!meshes_.Draw(kPassTranslucentDepth, render, engine)) {
            return false;
        }
        if (engine != nullptr) {
            engine->SetColorWrite(true);
        }
    }
    return meshes_.Draw(passType, render, engine);
}

bool CPolyObject::DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine)
{
    return meshes_.DrawShadow(ShadowDrawOf(shadowMap), engine);
}

bool CPolyObject::IsTranslucent()
{
    return meshes_.IsTranslucent();
}

uintptr_t CPolyObject::GetBatchKey(int level)
{
    return meshes_.GetBatchKey(level);
}

bool CPolyObject::Create(CPolyData* poly, CResourceManager& resources, CSurfaceTextureSet& surfaces)
{
    Reset();
    if (poly == nullptr) {
        return false;
    }
    list_ = resources.GetConstMeshList<CConstMeshList>(poly, false, &surfaces);
    if (!list_ || !meshes_.Create(*poly, &owner_, list_.Get())) {
        // Meshes made before a failure point into the list: neither is kept.
        Reset();
        return false;
    }
    meshes_.UpdateCentres(*poly);
    poly_ = common::CInterfacePtr<CPolyData>::Share(poly);
    return true;
}

bool CPolyObject::Prepare(IGraphEngine* engine)
{
    if (!list_ || !poly_) {
        return false;
    }
    if (!list_->CreateSharedBuffers(engine)) {
        return false;
    }
    // Set only after the buffers exist. A failed call after Create leaves it at 0, and Prepare can
    // be called again.
    ready_ = 1;
    return true;
}

void CPolyObject::Reset()
{
    poly_.Reset();
    // The meshes point into the constant mesh list, so they go before the list is released. The
    // options in owner_ and the last depth are kept.
    meshes_.Clear();
    list_.Reset();
    sphere_.centre[0] = sphere_.centre[1] = sphere_.centre[2] = 0.0f;
    sphere_.radius = 0.0f;
    ready_ = 0;
}

void CPolyObject::SetOptions(bool receiveShadow, bool castShadow, bool edge)
{
    owner_.receiveShadow = receiveShadow ? 1 : 0;
    owner_.castShadow = castShadow ? 1 : 0;
    owner_.edge = edge ? 1 : 0;
}

void CPolyObject::SetColours(const SPolyColours& colours)
{
    // Without a motion the animations give every mesh the base colours.
    const float* m = colours.multiply;
    const float* a = colours.add;
    ApplyDiffuseAnimation({m[0], m[1], m[2], m[3]}, nullptr, meshes_.Animated(), 0.0f);
    ApplyAmbientAnimation({a[0], a[1], a[2], a[3]}, nullptr, meshes_.Animated(), 0.0f);
    for (const auto& mesh : meshes_.Meshes()) {
        mesh->SetAlpha(colours.alpha);
        mesh->SetGrayscale(colours.grayscale);
    }
}

void CPolyObject::Update(const math3d::SMatrix44& world, const math3d::SMatrix44& view, float elapsedMs,
                         float extraRadius)
{
    if (ready_ == 0) {
        return;
    }
    meshes_.ScrollTextures(elapsedMs);
    owner_.world = world;
    const math3d::SMatrix44 worldView = math3d::SMatrix44::Multiply(world, view);
    // Row 3 holds the translation, so this is the view z of the object's origin.
    depth_ = worldView(3, 2);
    meshes_.UpdateDepths(worldView);
    if (owner_.castShadow == 0 || !poly_) {
        // A zero radius makes CastsShadow false and stops the sphere of an earlier frame from
        // being used.
        sphere_.centre[0] = sphere_.centre[1] = sphere_.centre[2] = 0.0f;
        sphere_.radius = 0.0f;
        return;
    }
    // The longest basis row is the largest stretch of the world matrix: scales of 1, 2 and 3 give
    // 3, so the sphere still covers the model along its most stretched axis.
    float scale = 0.0f;
    for (int row = 0; row < 3; ++row) {
        scale = std::max(scale, std::sqrt(world(row, 0) * world(row, 0) + world(row, 1) * world(row, 1) +
                                          world(row, 2) * world(row, 2)));
    }
    for (int axis = 0; axis < 3; ++axis) {
        sphere_.centre[axis] = world(3, axis);
    }
    // The extra radius is scaled as well: (2 + 0.5) x 1 x 3 gives 7.5.
    sphere_.radius = (poly_->boundingRadius + extraRadius) * poly_->scale * scale;
}

void CPolyObject::CollectDraws(std::vector<IDrawInstance*>& translucentOrSkinned,
                               std::vector<CMesh*>& batchable) const
{
    if (ready_ == 0 || !list_) {
        return;
    }
    // Until the textures are ready nothing is added, and the caller's lists keep what they already
    // hold.
    if (list_->AreTexturesReady()) {
        meshes_.Split(translucentOrSkinned, batchable);
    }
}

}  // namespace lumboengine
