// The emitter shown by a flat layer: each applied step it asks the simulation
// for the particles alive at the frame and draws each through an image set of
// its pool, placed from the emitter's draw state at the particle's emission.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/animation/flat_emitter_simulation.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform_list.h"
#include "parts/core/parts_sprite.h"

namespace partsengine {

class CFlatData;
class CFlatImageSet;
class CFlatLayerNode;
struct SFlatSettings;

class CFlatEmitterNode {
public:
    CFlatEmitterNode(const CFlatLayerNode& owner, const SFlatSettings& settings);
    ~CFlatEmitterNode();
    CFlatEmitterNode(const CFlatEmitterNode&) = delete;
    CFlatEmitterNode& operator=(const CFlatEmitterNode&) = delete;

    void SetData(std::shared_ptr<CFlatData> data, std::shared_ptr<CFlatEmitterData> emitter);
    void Reset();
    // Records the emitter's state; with apply, places every live particle.
    void Update(int32_t frame, const SPartsDrawState& state, bool apply);

    void Show();
    void Hide();
    void HideParticles();
    void AppendToDrawList();
    void CollectSprites(EngineSpriteList& out) const;
    bool HasSprite() const;
    bool HitTest(int32_t x, int32_t y, bool pixelTest) const;
    void ApplyCGNamePair(const std::string& name);
    void Snapshot(std::vector<uintptr_t>& out) const;

    size_t GetPoolSize() const { return m_pool.size(); }
    CFlatImageSet& GetParticle(size_t index) { return *m_pool[index]; }
    // Particles placed by the last applied step.
    size_t GetLiveCount() const { return m_live; }

private:
    void StoreHistory(const SPartsDrawState& state, bool sameFrame);
    // The record of the frame a particle of this age was emitted on; null
    // before anything was recorded.
    const CDrawTransformList* Record(int32_t age, bool& last) const;
    // The state a particle of that emission is placed from.
    const SPartsDrawState& EmissionState(int32_t age, const SPartsDrawState& now);
    void GetOriginOffset(const std::string& name, int32_t& x, int32_t& y) const;

    int32_t m_version = 0;
    std::shared_ptr<CFlatData> m_data;
    std::shared_ptr<CFlatEmitterData> m_emitter;
    const SFlatSettings& m_settings;
    const CFlatLayerNode& m_owner;
    std::vector<std::unique_ptr<CFlatImageSet>> m_pool;
    int32_t m_lastFrame = -1;
    // The emitter's states of recent frames, a ring of at most m_historyCap.
    // The emitter's state of each frame and, in history mode 0, the chain it came from.
    std::vector<CDrawTransformList> m_history;
    std::vector<int32_t> m_historyFrames;
    size_t m_historyHead = 0;
    size_t m_historyCount = 0;
    size_t m_historyCap = 1;
    CDrawTransformList m_working;
    // The state placed from for the emission frame last asked, kept for its other particles.
    CDrawTransformList m_placedFrom;
    int32_t m_placedAge = -1;
    CFlatEmitterSimulation m_simulation;
    std::vector<SFlatParticle> m_particles;
    size_t m_live = 0;
    bool m_shown = false;
};

}  // namespace partsengine
