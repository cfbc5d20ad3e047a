/*
 * Connects the scene's interfaces to the model library. CPolyDataModel answers an instance's
 * questions straight from the poly data it refers to, and CModelInstanceServices hands out one
 * such reader per model address. RegisterModelMakers fills the factory's callbacks, which load
 * models and motions, apply changed definitions and build mesh lists. The callbacks receive
 * untyped contexts and base-class entries, so they check for null or cast before use and answer
 * empty or false when that fails.
 */
#include "engine3d/scene/model_scene_parts.h"

#include <iterator>
#include <utility>

#include "engine3d/core/texture_manager.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/models/const_mesh_list.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_material.h"
#include "engine3d/rendering/surface_texture.h"
#include "engine3d/scene/effect_draw_objects.h"
#include "engine3d/scene/model_skeleton.h"
#include "engine3d/scene/scene_collision_world.h"
#include "engine3d/scene/scene_renderer.h"
#include "engine3d/scene/scene_resource_factory.h"

namespace lumboengine {

const std::string& CPolyDataModel::GetModelName() const
{
    return poly_.GetName();
}

// Only a mesh named exactly "collision" counts; empty mesh slots are skipped.
bool CPolyDataModel::HasCollisionObject() const
{
    for (const auto& mesh : poly_.meshes) {
        if (mesh && mesh->name == "collision") {
            return true;
        }
    }
    return false;
}

math3d::SVector3 CPolyDataModel::GetBaseOffset() const
{
    return {poly_.offset[0], poly_.offset[1], poly_.offset[2]};
}

float CPolyDataModel::GetBaseScale() const
{
    return poly_.scale;
}

float CPolyDataModel::GetBoundingMargin() const
{
    return poly_.shadowBoneRadius;
}

// On an unknown name the range is left untouched, so callers must look at the result before
// reading it.
bool CPolyDataModel::FindMotion(const std::string& name, SMotionRange& range) const
{
    const SPolyMotionEntry* entry = poly_.FindMotionEntry(name);
    if (entry == nullptr) {
        return false;
    }
    range = {entry->firstFrame, entry->lastFrame, entry->loopFirstFrame, entry->loopLastFrame};
    return true;
}

int32_t CPolyDataModel::GetMaterialCount() const
{
    return static_cast<int32_t>(poly_.materials.size());
}

// The index counts entries in the container's own order, from 0 to the count minus one: with three
// materials, 0 to 2. An entry without a material gives false and leaves the name as it was, so a
// false result does not mean the end of the list.
bool CPolyDataModel::GetMaterialName(int32_t index, std::string& name) const
{
    if (index < 0 || index >= GetMaterialCount()) {
        return false;
    }
    const auto& material = std::next(poly_.materials.begin(), index)->second;
    if (!material) {
        return false;
    }
    name = material->name;
    return true;
}

int32_t CPolyDataModel::GetBoneCount() const
{
    return static_cast<int32_t>(poly_.bones.size());
}

// The estimate is 64 bits wide and is capped rather than cut off: 3221225472 bytes come back as
// 2147483647, not as a negative number.
int32_t CPolyDataModel::GetTextureMemorySize() const
{
    const int64_t size = poly_.EstimateTextureMemory();
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

std::string CPolyDataModel::GetInfoText() const
{
    return poly_.GetModelInfo();
}

std::string CPolyDataModel::GetTextureText() const
{
    return poly_.GetTextureInfo();
}

bool CPolyDataModel::GetHeight(float x, float z, float& height) const
{
    return poly_.heightMap.GetHeight(x, z, height);
}

bool CPolyDataModel::IntersectSegment(const math3d::SVector3& from, const math3d::SVector3& to,
                                      const math3d::SMatrix44& viewProjection, math3d::SVector3& hit) const
{
    // A model without height-collision meshes has an empty grid, which meets nothing.
    return poly_.heightMap.PickRay(from, to, viewProjection, hit);
}

std::unique_ptr<IInstanceSkeleton> CModelInstanceServices::MakeSkeleton()
{
    return std::make_unique<CModelSkeleton>();
}

std::unique_ptr<IMotionSlot> CModelInstanceServices::MakeMotionSlot()
{
    return std::make_unique<CModelMotionSlot>();
}

// A null entry or one of another type fails the cast and gives null. The reader itself lives on
// the heap, so the returned pointer stays valid when the map grows. It refers to the model without
// owning it, so the poly data must stay loaded while the reader is used.
const IInstanceModel* CModelInstanceServices::GetModel(const CResourceCacheEntry* polyData)
{
    const auto* poly = dynamic_cast<const CPolyData*>(polyData);
    if (poly == nullptr) {
        return nullptr;
    }
    // Covers both the lookup and the creation, so two threads asking for the same model get the
    // same reader.
    std::lock_guard lock(mutex_);
    std::unique_ptr<CPolyDataModel>& model = models_[poly];
    if (!model) {
        model = std::make_unique<CPolyDataModel>(*poly);
    }
    return model.get();
}

// The order is first frame, last frame, loop start, loop end, the same as in FindMotion's range.
SEffectRange CModelInstanceServices::GetEffectRange(const CParticleEffect& effect)
{
    const std::pair<int32_t, int32_t> frames = effect.GetFrameRange();
    return {frames.first, frames.second, effect.GetLoopStartFrame(), effect.GetLoopEndFrame()};
}

std::unique_ptr<ICollisionWorld> CModelSceneParts::MakeCollisionWorld()
{
    return std::make_unique<CSceneCollisionWorld>();
}

std::unique_ptr<ISceneRenderer> CModelSceneParts::MakeRenderer()
{
    return std::make_unique<CSceneRenderer>();
}

// Created on the first call and shared by all callers, so they also share one set of instance
// services and its model readers.
ISceneParts& ModelSceneParts()
{
    static CModelSceneParts parts;
    return parts;
}

void RegisterModelMakers(CSceneResourceFactory& factory)
{
    CSceneResourceFactory::SMakers& makers = factory.Makers();
    makers.polyData = [](const SPolyDataLoad& load) -> CResourceCacheBase::EntryPtr {
        // The context arrives as a plain pointer and the cast cannot check its type: whoever
        // starts a poly data load must pass a CTextureManager here.
        auto* textures = static_cast<CTextureManager*>(load.context);
        if (textures == nullptr) {
            return {};
        }
        CTextureManagerSource source(*textures);
        // The local pointer owns the model during loading, so a failed load drops it on return;
        // Detach passes that ownership on to the returned entry.
        common::CInterfacePtr<CPolyData> poly(new CPolyData(load.name, load.cache));
        if (!poly->Load(load.data, load.size, load.definition, load.fileName, source, load.combine)) {
            return {};
        }
        return CResourceCacheBase::EntryPtr(poly.Detach());
    };
    makers.motionData = [](const std::string& name, CResourceCacheBase* cache, const uint8_t* data,
                           size_t size, IEXTreeReader* definition) -> CResourceCacheBase::EntryPtr {
        common::CInterfacePtr<CMotionData> motion(new CMotionData(name, cache));
        if (!motion->Load(data, size, definition)) {
            return {};
        }
        return CResourceCacheBase::EntryPtr(motion.Detach());
    };
    // A definition given again (as text, or by the development reload) changes
    // the loaded model or motion in place.
    makers.modelDefinition = [](CResourceCacheEntry& polyData, IEXTreeReader* definition) {
        // True here means only that the entry was poly data; the motion maker below also passes on
        // whether the reload succeeded.
        auto* poly = dynamic_cast<CPolyData*>(&polyData);
        if (poly == nullptr) {
            return false;
        }
        poly->ReloadAdditionalData(definition);
        return true;
    };
    makers.motionDefinition = [](CResourceCacheEntry& motionData, IEXTreeReader* definition) {
        auto* motion = dynamic_cast<CMotionData*>(&motionData);
        return motion != nullptr && motion->ReloadAdditionalData(definition);
    };
    // The context is a CSurfaceTextureSet here, not the texture manager that the poly data maker
    // takes; mixing them up would go unnoticed by the cast.
    makers.meshList = [](const std::string& name, CResourceCacheBase* cache, CResourceCacheEntry& polyData,
                         bool skinned, void* context) -> CResourceCacheBase::EntryPtr {
        auto* poly = dynamic_cast<CPolyData*>(&polyData);
        auto* surfaces = static_cast<CSurfaceTextureSet*>(context);
        if (poly == nullptr || surfaces == nullptr) {
            return {};
        }
        return MakeConstMeshList(name, cache, *poly, skinned, *surfaces);
    };
    // Adds the effect makers to the same factory, so one call to this function registers both
    // groups.
    RegisterEffectMakers(factory);
}

}  // namespace lumboengine
