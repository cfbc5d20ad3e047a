// The draw instance of one running particle effect: it owns a node per emitter,
// moves and sets them up each frame, draws their billboard quads and model
// particles in the translucent pass, restarts the effect's sound when the frame
// goes back, drives the scene camera from camera emitters and shows the emitters
// and particles as debug lines on request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "base/memory.h"
#include "engine3d/effects/particle_node.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/line_list.h"
#include "engine3d/rendering/sphere_volume.h"

namespace lumboengine {

// The sound engine as an effect plays its sound: multi-channel set `set` with a minimum interval
// between starts, then the bytes from a position.
class IEffectSound {
public:
    virtual ~IEffectSound() = default;
    virtual bool ConfigureMultiChannelSet(int set, int minimumInterval, bool allowOverlap) = 0;
    virtual bool PlayFromMemory(int set, const uint8_t* bytes, size_t size, int startMs) = 0;
};

inline constexpr int kEffectSoundSet = 4;
inline constexpr int kEffectSoundInterval = 200;

// What the camera build hands the 3-D core for its camera.
struct SParticleCameraPose {
    math3d::SQuaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};
    math3d::SVector3 position;
    // Written by a running camera emitter; the camera is left alone otherwise.
    bool set = false;
};

// The sound position of a frame: frame x 33.333332 ms, clamped as a float (NaN and negative
// frames play from 0).
int SoundStartMs(float frame);

class CParticleEffectView final : public IDrawInstance {
public:
    CParticleEffectView();
    ~CParticleEffectView() override;
    CParticleEffectView(const CParticleEffectView&) = delete;
    CParticleEffectView& operator=(const CParticleEffectView&) = delete;

    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override;
    bool DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine) override;
    bool IsTranslucent() override { return true; }
    float GetDepth() override { return -3.4028235e38f; }
    uintptr_t GetBatchKey(int) override { return 0; }
    bool CastsShadow() override;
    const CSphereVolume& GetBoundingSphere() override { return sphere_; }

    // Makes a node per emitter with at most `particles` particles in all; false (the view stays not
    // ready) when one cannot be made or the particles pass the bound.
    bool Build(const CParticleEffect& effect, IParticleResources& resources,
               int particles = kMaxParticlesPerView);
    void Reset();
    // Every particle has its textures and device objects.
    bool IsReady(IGraphEngine* engine, void* graphContext);
    void SetReady(bool ready) { ready_ = ready; }
    bool GetReady() const { return ready_; }
    // Where the sound plays; none keeps the effect silent.
    void SetSoundEngine(IEffectSound* sound) { soundEngine_ = sound; }

    // Each frame, in this order, with the instance's values and its effect (null when it has none).
    bool Update(const SParticleInstance& instance, const CParticleEffect* effect);
    bool BuildDraw(const SParticleInstance& instance, const CParticleEffect* effect,
                   const SParticleCamera& camera, IGraphEngine* engine);
    bool BuildCamera(const SParticleInstance& instance, const CParticleEffect* effect,
                     SParticleCameraPose& pose);

    const std::string& GetName() const { return name_; }
    int32_t GetRevision() const { return revision_; }
    bool HasCameraEmitter() const { return hasCamera_; }
    const NodeList& GetNodes() const { return nodes_; }
    const CParticleQuadList& GetQuads() const { return quads_; }
    // The device textures the view's billboards share: one per picture they have asked for.
    size_t GetTextureCount() const { return textures_ ? textures_->GetCount() : 0; }
    const std::vector<IDrawInstance*>& GetDrawList() const { return drawList_; }
    const CLineListView* GetDebugLines() const { return debugLines_.get(); }
    const std::vector<SDebugLine>& GetDebugLineList() const { return lines_; }

private:
    void RestartSound(float frame);
    bool BuildDebugLines(const CParticleEffect& effect, float frame, const SParticleCamera& camera,
                         IGraphEngine* engine);
    void AddNodeLines(const CParticleEmitterNode& node, const CParticleEffect& effect, float frame,
                      const SParticleCamera& camera);

    bool ready_ = false;
    std::string name_;
    int32_t revision_ = -1;
    bool hasCamera_ = false;
    NodeList nodes_;
    float lastFrame_ = 0.0f;
    CParticleQuadList quads_;
    std::shared_ptr<CParticleTextureSet> textures_;
    std::vector<IDrawInstance*> drawList_;
    CSphereVolume sphere_;
    common::CInterfacePtr<IMemory> sound_;
    float lastSoundFrame_ = 3.4028235e38f;
    std::unique_ptr<CLineListView> debugLines_;
    std::vector<SDebugLine> lines_;
    std::vector<CSphereVolume> spheres_;
    IEffectSound* soundEngine_ = nullptr;
};

// The shapes that show an emitter at a frame: its keys, its current place, its direction and its
// spawn range.
void AddEmitterShapes(std::vector<SDebugLine>& lines, const CParticleEffect& effect, int emitter,
                      float frame);

}  // namespace lumboengine
