// The scene parts the engine object hands its scenes: instances read their
// loaded models through the model library's poly data, their views build the
// model library's poly objects, and the scene is drawn by the real renderer.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine3d/scene/scene_parts.h"

namespace lumboengine {

class CPolyData;
class CSceneResourceFactory;

// A loaded poly data entry as an instance reads it; holds the model by address only.
class CPolyDataModel final : public IInstanceModel {
public:
    explicit CPolyDataModel(const CPolyData& poly) : poly_(poly) {}

    const std::string& GetModelName() const override;
    bool HasCollisionObject() const override;
    math3d::SVector3 GetBaseOffset() const override;
    float GetBaseScale() const override;
    float GetBoundingMargin() const override;
    bool FindMotion(const std::string& name, SMotionRange& range) const override;
    int32_t GetMaterialCount() const override;
    bool GetMaterialName(int32_t index, std::string& name) const override;
    int32_t GetBoneCount() const override;
    int32_t GetTextureMemorySize() const override;
    std::string GetInfoText() const override;
    std::string GetTextureText() const override;
    bool GetHeight(float x, float z, float& height) const override;
    bool IntersectSegment(const math3d::SVector3& from, const math3d::SVector3& to,
                          const math3d::SMatrix44& viewProjection, math3d::SVector3& hit) const override;

private:
    const CPolyData& poly_;
};

// The model library's skeletons and motion slots, models from the poly data
// the resource manager made, and the frame range and loop a particle effect reads.
class CModelInstanceServices final : public IInstanceServices {
public:
    std::unique_ptr<IInstanceSkeleton> MakeSkeleton() override;
    std::unique_ptr<IMotionSlot> MakeMotionSlot() override;
    // Null for an entry that is not poly data. Safe on the job thread.
    const IInstanceModel* GetModel(const CResourceCacheEntry* polyData) override;
    SEffectRange GetEffectRange(const CParticleEffect& effect) override;

private:
    std::mutex mutex_;
    // One reader per model address; a reader reads whatever model lives there.
    std::unordered_map<const CPolyData*, std::unique_ptr<CPolyDataModel>> models_;
};

class CModelSceneParts final : public ISceneParts {
public:
    IInstanceServices& GetInstanceServices() override { return services_; }
    // The collision library's world over the instances' models.
    std::unique_ptr<ICollisionWorld> MakeCollisionWorld() override;
    // A renderer over the real renderer and poly objects.
    std::unique_ptr<ISceneRenderer> MakeRenderer() override;

private:
    CModelInstanceServices services_;
};

// The parts every engine object starts with.
ISceneParts& ModelSceneParts();

// Registers the poly data, motion data and mesh list makers of the model
// library: poly data load their textures through the texture manager that
// comes as the load's context; mesh lists take the renderer's surface set as theirs.
void RegisterModelMakers(CSceneResourceFactory& factory);

}  // namespace lumboengine
