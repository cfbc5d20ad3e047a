// The effects library's draw instances as the instance views drive them: a
// billboard instance's picture quad and a particle effect instance's running
// view (drawn in the translucent pass), with the effect's sound played through
// the process-wide sound engine; and a line-list instance's lines. The
// renderer draws them as single draw instances.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine3d/effects/billboard.h"
#include "engine3d/effects/particle_effect_view.h"
#include "engine3d/rendering/debug_line.h"
#include "engine3d/rendering/line_list.h"
#include "engine3d/scene/draw_objects.h"
#include "engine3d/scene/model_skeleton.h"

namespace lumboengine {

class CInstance;
class CInstanceView;
class CMotionObject;
class CPolyData;
class CRenderer;
class CSceneResourceFactory;
struct SDrawList;

// Plays an effect's sound on the sound engine of the process; without a
// started engine the sound stays silent and the calls answer false.
class CEngineEffectSound final : public IEffectSound {
public:
    bool ConfigureMultiChannelSet(int set, int minimumInterval, bool allowOverlap) override;
    bool PlayFromMemory(int set, const uint8_t* bytes, size_t size, int startMs) override;
};

// The sound every particle view of the scene plays through.
IEffectSound& EngineEffectSound();

class CBillboardDraw final : public IBillboard {
public:
    bool HasBoundingSphere() const override { return false; }
    SSphereVolume GetBoundingSphere() const override { return {}; }
    void Reset() override;
    // Pictures through the texture manager's name rules.
    bool Load(const std::string& name, uint32_t frames, CTextureManager& textures) override;
    bool CreateTextures(IGraphEngine* graph) override;
    bool CreateVertexBuffer(IGraphEngine* graph) override;
    // Copies the instance view's quad into the billboard and writes its corners.
    bool Update(const math3d::SVector3& axisA, const math3d::SVector3& axisB) override;

    CBillboard& Billboard() { return billboard_; }

private:
    CBillboard billboard_;
};

// The bones of the instance an effect's instance is attached to: found by the
// track names of its current motion (none while that loads), read through its
// world matrix, and driven through its model skeleton.
class CInstanceBoneTarget final : public IParticleBoneTarget {
public:
    explicit CInstanceBoneTarget(std::shared_ptr<CInstance> target = nullptr) : target_(std::move(target)) {}

    int FindBone(const std::string& name) override;
    math3d::SMatrix44 GetBoneWorldMatrix(int bone) override;
    void DriveBone(int bone, const math3d::SVector3& offset, const math3d::SVector3& scale) override;

    const std::shared_ptr<CInstance>& GetInstance() const { return target_; }

private:
    std::shared_ptr<CInstance> target_;
};

// The instance named by the first entry of the instance's target list, in
// the instance's own list; null for -1, an empty list or an empty slot.
std::shared_ptr<CInstance> GetTargetInstance(const CInstance& instance);

// A model particle: the effect's model from the resource manager, posed by
// its own skeleton from the model's motion table entry and drawn as a motion
// object. Made on the job thread, its device objects on the main thread.
class CParticleModelDraw final : public IParticleModel {
public:
    // Without a renderer the model's depth is taken with the identity view.
    // Bone files are read through files (the engine's paths by default).
    explicit CParticleModelDraw(CRenderer* renderer, IBoneFileReader& files = DiskBoneFileReader());
    ~CParticleModelDraw() override;

    // The model of the folder (its ".pol" inside) with the entry of that name
    // of its motion table; false when the model does not load or build. A
    // missing entry or motion leaves the model without motion.
    bool Make(const std::string& polygon, const std::string& motion, CTextureManager& textures,
              CResourceManager& resources);

    math3d::SVector3 GetOffset() const override;
    math3d::SVector3 GetScale() const override;
    bool CreateDeviceObjects(void* graphContext) override;
    bool Update(const SParticleModelPose& pose) override;
    IDrawInstance* GetDrawInstance() override;

    bool HasMotion() const;
    float GetFirstFrame() const { return firstFrame_; }
    const IInstanceSkeleton& GetSkeleton() const { return skeleton_; }

private:
    // The milliseconds of the swing step of a pose at that age.
    int32_t SwingStepMs(float age);

    CRenderer* renderer_;
    common::CInterfacePtr<CPolyData> poly_;
    CModelSkeleton skeleton_;
    CModelMotionSlot motion_;
    float firstFrame_ = 0.0f;
    // The milliseconds the particle had lived at its last pose; negative
    // before the first.
    int64_t posedLivedMs_ = -1;
    std::unique_ptr<CMotionObject> object_;
};

// The particle view of one kind 8 instance. The renderer, when given, lends
// its frame camera's place to the particles that face or measure the camera.
class CParticleViewDraw final : public IParticleView {
public:
    CParticleViewDraw(IEffectSound* sound, CRenderer* renderer);

    bool HasBoundingSphere() const override;
    SSphereVolume GetBoundingSphere() const override;
    bool Create(CParticleEffect& effect, CTextureManager& textures, CResourceManager& resources,
                CSurfaceSet* surfaces) override;
    // Model particles are made over the resource manager's models, drawn
    // with the renderer's surface set and frame camera.
    // Ready once every particle has its textures and device objects.
    bool CreateEmitterObjects(IGraphEngine* graph) override;
    // Works out the pose of the effect's camera emitter and, while one runs,
    // turns and places the scene camera (when given) by it.
    bool BuildCamera(CInstance& instance, CCamera* camera) override;
    bool Advance(float frame, CInstance& instance) override;
    bool Update(CInstance& instance, const CCameraRecord* record, const math3d::SVector3& axisA,
                const math3d::SVector3& axisB, const math3d::SMatrix44& viewProjection, int32_t elapsedMs,
                IGraphEngine* graph) override;
    const std::string& GetEffectName() const override { return view_.GetName(); }
    uint32_t GetChangeCount() const override { return static_cast<uint32_t>(view_.GetRevision()); }

    CParticleEffectView& View() { return view_; }
    // The pose of the last camera build (not set, the identity at the origin,
    // when the effect has no camera emitter running).
    const SParticleCameraPose& GetCameraPose() const { return pose_; }

private:
    // The instance's values, with the bones of its target, which the caller
    // holds for the one call (a view keeps no instance alive).
    static SParticleInstance ValuesOf(const CInstance& instance, float frame, CInstanceBoneTarget& target);

    CParticleEffectView view_;
    CRenderer* renderer_;
    SParticleCameraPose pose_;
};

// A line-list instance's lines, drawn in the opaque pass while they test or
// write depth and over everything when they do neither.
class CLineListDraw final : public ILineListView {
public:
    CLineListDraw();
    ~CLineListDraw() override;

    bool HasBoundingSphere() const override { return false; }
    SSphereVolume GetBoundingSphere() const override { return {}; }
    bool SetLines(const std::vector<SLineVertexPair>& lines, const math3d::SVector4& colour, bool depthTest,
                  bool depthWrite, IGraphEngine* graph) override;

    IDrawInstance& DrawInstance();

private:
    class CLinesInstance;

    CLineListView lines_;
    std::unique_ptr<CLinesInstance> instance_;
    std::vector<SDebugLine> converted_;
};

// What a particle view reads of its instance at the instance's current frame;
// the target's bones, when given, for the instance it is attached to.
SParticleInstance ParticleInstanceOf(const CInstance& instance, float frame,
                                     IParticleBoneTarget* target = nullptr);

// The draw instance of a view's billboard, particle view or line list once it
// is made and has its device objects; nothing for other kinds.
void AddEffectDraws(CInstanceView& view, SDrawList& list);

// Particle effects read from their definition trees, with their sounds.
void RegisterEffectMakers(CSceneResourceFactory& factory);

}  // namespace lumboengine
