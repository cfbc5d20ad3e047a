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

namespace lumboengine {

class CInstance;
class CInstanceView;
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

// The particle view of one kind 8 instance. The renderer, when given, lends
// its frame camera's place to the particles that face or measure the camera.
class CParticleViewDraw final : public IParticleView {
public:
    CParticleViewDraw(IEffectSound* sound, const CRenderer* renderer);

    bool HasBoundingSphere() const override;
    SSphereVolume GetBoundingSphere() const override;
    bool Create(CParticleEffect& effect, CTextureManager& textures, CResourceManager& resources,
                CSurfaceSet* surfaces) override;
    // Ready once every particle has its textures and device objects.
    bool CreateEmitterObjects(IGraphEngine* graph) override;
    // Works out the pose of the effect's camera emitter; the pose is kept for
    // the caller (GetCameraPose), the scene camera is not changed here.
    bool BuildCamera(CInstance& instance, const CCamera* camera) override;
    bool Advance(float frame, CInstance& instance) override;
    bool Update(CInstance& instance, const CCameraRecord* record, const math3d::SVector3& axisA,
                const math3d::SVector3& axisB, const math3d::SMatrix44& viewProjection, int32_t elapsedMs,
                IGraphEngine* graph) override;
    const std::string& GetEffectName() const override { return view_.GetName(); }
    uint32_t GetChangeCount() const override { return static_cast<uint32_t>(view_.GetRevision()); }

    CParticleEffectView& View() { return view_; }
    // The pose of the last camera build (the identity at the origin when the
    // effect has no camera emitter running).
    const SParticleCameraPose& GetCameraPose() const { return pose_; }

private:
    CParticleEffectView view_;
    const CRenderer* renderer_;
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

// What a particle view reads of its instance at the instance's current frame.
SParticleInstance ParticleInstanceOf(const CInstance& instance, float frame);

// The draw instance of a view's billboard, particle view or line list once it
// is made and has its device objects; nothing for other kinds.
void AddEffectDraws(CInstanceView& view, SDrawList& list);

// Particle effects read from their definition trees, with their sounds.
void RegisterEffectMakers(CSceneResourceFactory& factory);

}  // namespace lumboengine
