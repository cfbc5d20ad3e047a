// One placed thing of a 3-D scene: a model, a billboard, light parameters, a
// particle effect or a list of debug lines, with its placement, colours,
// motion play state and the resources it has loaded. Loads that read files
// run as jobs on the engine's job thread while the instance is threaded, and
// at once on the calling thread otherwise; each raises a loading flag before
// its job is queued, which the job lowers when it succeeds.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "base/thread.h"
#include "base/worker_thread.h"
#include "engine3d/core/light_effect_holders.h"
#include "engine3d/core/resource_cache.h"
#include "engine3d/scene/instance_services.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace lumboengine {

class CInstanceList;
class CResourceManager;
class CTextureManager;

// Instance kinds.
enum : uint32_t {
    kKindNone = 0,
    kKindStaticModel = 1,
    kKindSkinnedModel = 2,
    kKindBillboard = 3,
    kKindLightParams = 4,
    kKindParticleEffect = 8,
    kKindLineList = 9,
    kKindSeparateStaticModel = 10,
    kKindSeparateSkinnedModel = 11,
};

bool IsModelKind(uint32_t kind);

struct SMotionPlayState {
    // 0 stopped, 1 play once, 2 loop; other values advance like 1 without stopping.
    uint32_t mode = 0;
    float frame = 0.0f;
    float begin = 0.0f;
    float end = 0.0f;
    float loopBegin = 0.0f;
    float loopEnd = 0.0f;

    bool operator==(const SMotionPlayState&) const = default;
};

// One debug line; colours are 0xRRGGBB.
struct SLineVertexPair {
    math3d::SVector3 point0;
    uint32_t colour0 = 0;
    math3d::SVector3 point1;
    uint32_t colour1 = 0;

    bool operator==(const SLineVertexPair&) const = default;
};

// Elements 0, 5, 10 = sx, sy, sz, element 15 = 1, the rest 0.
math3d::SMatrix44 MakeScalingMatrix(float sx, float sy, float sz);
// S x T from the scaling of S and the translation of T alone.
math3d::SMatrix44 MultiplyScalingTranslation(const math3d::SMatrix44& scaling,
                                             const math3d::SMatrix44& translation);

class CInstance {
public:
    using PolyDataPtr = CResourceCacheBase::EntryPtr;

    // Made by the list (MakeInstance); the services and the collision world are not owned.
    CInstance(CInstanceList* owner, ICollisionWorld* collision, IInstanceServices& services,
              thread::CWorkerQueueThread* jobs, bool threaded);
    ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    // Loading and clearing.
    bool Reload(const std::string& name, CTextureManager& textures, CResourceManager& resources);
    bool Load(const std::string& name, CTextureManager& textures, CResourceManager& resources);
    // The batch form: the load job of the kind, not queued; null when the name
    // is unchanged or the kind has no job. An instance that is not threaded
    // loads at once here instead (a failure shows as in threaded mode).
    common::CInterfacePtr<IWorkerThread> MakeLoadJob(const std::string& name, CTextureManager& textures,
                                                     CResourceManager& resources);
    void Clear();
    bool RequestPolyData(CTextureManager& textures, CResourceManager& resources);
    bool LoadPolyData(CTextureManager& textures, CResourceManager& resources);
    common::CInterfacePtr<IWorkerThread> MakePolyDataJob(CTextureManager& textures,
                                                         CResourceManager& resources);
    bool RequestLightParams(CResourceManager& resources);
    bool LoadLightParams(CResourceManager& resources);
    bool EnsureLightParams();
    bool SaveLightParams(const std::string& fileName);
    bool RequestParticleEffect(CResourceManager& resources);
    bool LoadParticleEffect(CResourceManager& resources);
    void ApplyParticleFrameRange();
    void ClearParticleEffect();
    void ClearPolyData();
    bool CountBillboardFrames(CResourceManager& resources);
    bool CreatePolyDataFromPoints(const std::vector<std::array<float, 3>>& points,
                                  const std::vector<std::array<float, 4>>& colours, bool collision,
                                  CTextureManager& textures, CResourceManager& resources);

    // Motions.
    bool SetMotion(const std::string& motion, CResourceManager& resources);
    bool SetNextMotion(const std::string& motion, CResourceManager& resources);
    bool LoadMotion(CResourceManager& resources);
    bool LoadNextMotion(CResourceManager& resources);
    void ClearMotion();
    void ClearNextMotion();
    bool ExistsMotion(const std::string& motion, CResourceManager& resources);
    void SwapMotions();
    void ResetNextMotion();
    void ApplyMotionFrameRange(SMotionPlayState& state, const std::string& motion);

    // Placement and per-frame work.
    void SetPosition(float x, float y, float z);
    math3d::SVector3 GetPosition() const;
    void UpdateRotationMatrix();
    bool SetCornerOffset(size_t index, float x, float y, float z);
    void AdvancePlayStates(int32_t elapsedMs);
    void PoseSkeleton(int32_t elapsedMs);
    // (B x S) x R x T.
    math3d::SMatrix44 GetWorldMatrix() const;
    // Set by the model job together with the poly data, so they are read under their lock.
    math3d::SMatrix44 GetModelBaseMatrix() const;
    void SetModelBaseMatrix(const math3d::SMatrix44& matrix);
    float GetBoundingMargin() const;
    void SetBoundingMargin(float margin);

    // Queries on the model and the skeleton.
    math3d::SVector3 TransformByBone(const math3d::SVector3& point, int32_t bone) const;
    math3d::SMatrix44 GetBoneWorldMatrix(int32_t bone) const;
    int32_t GetMaterialCount() const;
    bool GetMaterialName(int32_t index, std::string& name) const;
    int32_t GetBoneCount() const;
    bool GetBoneRotation(int32_t bone, math3d::SVector3& degrees) const;
    int32_t GetTextureMemorySize() const;
    std::string GetModelInfoText() const;
    std::string GetModelTextureText() const;
    bool GetGroundHeight(float x, float z, float& height) const;
    // A world segment against the model's height grid at the instance's
    // placement: the hit in the world, nearest in the matrix's depth (the
    // camera's view matrix); without poly data false with a zero hit.
    bool IntersectSegment(const math3d::SVector3& from, const math3d::SVector3& to,
                          const math3d::SMatrix44& viewProjection, math3d::SVector3& hit) const;

    // Debug lines.
    void AddLine(const math3d::SVector3& point0, uint32_t colour0, const math3d::SVector3& point1,
                 uint32_t colour1);
    bool AddLinkShapeLines(const CInstance& other, int32_t linkA, int32_t linkB);
    void AddSphereLines(float radius, const math3d::SVector3& centre, uint32_t colour);

    // The save record.
    void Save(fileimage::CFileImageMaker& maker) const;
    bool Restore(fileimage::CFileImageAnalyser& analyser, CTextureManager& textures,
                 CResourceManager& resources);

    // State read by the scene, the views and the library.
    const std::string& GetName() const { return name_; }
    PolyDataPtr GetPolyData() const { return polyData_; }
    const IInstanceModel* GetModel(const PolyDataPtr& polyData) const;
    bool IsPolyLoading() const { return polyLoading_.load(); }
    bool IsMotionLoading() const { return motionLoading_.load(); }
    bool IsNextMotionLoading() const { return nextMotionLoading_.load(); }
    bool IsLightLoading() const { return lightLoading_.load(); }
    bool IsParticleLoading() const { return particleLoading_.load(); }
    bool IsLoading() const;
    IMotionSlot* GetMotionSlot() const { return motionSlot_.get(); }
    IMotionSlot* GetNextMotionSlot() const { return nextMotionSlot_.get(); }
    const std::string& GetMotionName() const { return motionName_; }
    const std::string& GetNextMotionName() const { return nextMotionName_; }
    IInstanceSkeleton& GetSkeleton() { return *skeleton_; }
    const IInstanceSkeleton& GetSkeleton() const { return *skeleton_; }
    CLightParamHolder& GetLightParams() { return lightParams_; }
    CParticleEffectHolder& GetParticleEffect() { return particleEffect_; }
    const CParticleEffectHolder& GetParticleEffect() const { return particleEffect_; }
    CInstanceList* GetOwner() const { return owner_; }
    bool IsThreaded() const { return threaded_; }
    void SetThreaded(bool threaded) { threaded_ = threaded; }

    // Fields the library reads and writes directly.
    uint32_t kind = kKindNone;
    std::array<float, 3> rotation{0.0f, 0.0f, 0.0f};
    math3d::SMatrix44 rotationMatrix = math3d::SMatrix44::Identity();
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::vector<math3d::SVector3> cornerOffsets = std::vector<math3d::SVector3>(4);
    std::vector<std::array<float, 2>> cornerTexCoords{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    math3d::SVector4 multiplyColour{1.0f, 1.0f, 1.0f, 1.0f};
    math3d::SVector4 addColour{0.0f, 0.0f, 0.0f, 1.0f};
    float alpha = 1.0f;
    float meshValue = 0.0f;
    bool show = true;
    bool drawFlag = false;
    bool boundsFlag = false;
    std::vector<int32_t> drawSwitches{1, 1, 0};
    bool timeScaled = true;
    float reservedValue = 0.0f;
    SMotionPlayState motionState;
    SMotionPlayState nextMotionState;
    bool blend = false;
    float blendWeight = 0.0f;
    std::vector<int32_t> targets = std::vector<int32_t>(16, -1);
    float frameRate = 30.0f;
    uint32_t billboardFrameCount = 0;
    // Set by the library while the particle effect loads; the job reads it.
    std::atomic<uint32_t> pendingPlayMode{0};
    std::vector<SLineVertexPair> lines;
    bool userFlag = false;

private:
    // Pushes the job (adopting its reference) on the job thread, starting the
    // thread when it is not running; runs it at once when it cannot start.
    void PushJob(IWorkerThread* job);
    void WaitForJobs();
    bool SetMotionSlot(bool next, const std::string& motion, CResourceManager& resources);
    bool LoadMotionSlot(bool next, CResourceManager& resources);
    void ClearMotionSlot(bool next);
    bool RegisterCollision(const PolyDataPtr& polyData);
    // Replaces the poly data, base matrix and margin in one step under the model lock.
    void PublishModel(const PolyDataPtr& polyData, const math3d::SMatrix44& baseMatrix, float margin);

    // What the model job sets beside the poly data.
    struct SModelBase {
        math3d::SMatrix44 matrix = math3d::SMatrix44::Identity();
        float margin = 0.1f;
    };

    CInstanceList* const owner_;
    ICollisionWorld* const collision_;
    IInstanceServices& services_;
    thread::CWorkerQueueThread* const jobs_;
    bool threaded_;

    std::string name_;
    thread::CCriticalObject<math3d::SVector3> position_;
    std::unique_ptr<IInstanceSkeleton> skeleton_;
    std::string motionName_;
    std::unique_ptr<IMotionSlot> motionSlot_;
    std::atomic<bool> motionLoading_{false};
    std::string nextMotionName_;
    std::unique_ptr<IMotionSlot> nextMotionSlot_;
    std::atomic<bool> nextMotionLoading_{false};
    PolyDataPtr polyData_;
    thread::CCriticalObject<SModelBase> modelBase_;
    std::atomic<bool> polyLoading_{false};
    common::CInterfacePtr<IWorkerThread> polyJob_;
    CLightParamHolder lightParams_;
    std::atomic<bool> lightLoading_{false};
    CParticleEffectHolder particleEffect_;
    std::atomic<bool> particleLoading_{false};
};

}  // namespace lumboengine
