/*
 * Plays one particle emitter of a layer. Each visible update from the layer's start on records the
 * emitter's draw state in a ring, asks the simulation for the particles of that frame, and places
 * a pooled image set for each by combining the particle with the state recorded at its emission.
 * How much of the emitter's present state is mixed in depends on the history mode and the inherit
 * flags. SetData must come before Update has any effect; Reset drops the data, the ring and the
 * pool.
 */
#include "parts/animation/flat_emitter_node.h"

#include <algorithm>

#include "parts/animation/flat_data.h"
#include "parts/animation/flat_image_set.h"
#include "parts/animation/flat_layer_node.h"
#include "parts/animation/flat_settings.h"
#include "parts/animation/flat_time_line_data.h"

namespace partsengine {

namespace {

// Keeps a single record, and every particle is placed by the state passed to the current update.
constexpr int32_t kHistoryCurrentOnly = 1;
// Keeps a ring of plain draw states, each used later just as it was recorded.
constexpr int32_t kHistoryAtEmission = 2;

}  // namespace

CFlatEmitterNode::CFlatEmitterNode(const CFlatLayerNode& owner, const SFlatSettings& settings)
    : m_settings(settings), m_owner(owner)
{
}

CFlatEmitterNode::~CFlatEmitterNode()
{
    Reset();
}

// A null argument leaves the present emitter running. The pointers arrive by value, so Reset
// cannot free the new data even if it is the data already held.
void CFlatEmitterNode::SetData(std::shared_ptr<CFlatData> data, std::shared_ptr<CFlatEmitterData> emitter)
{
    if (!data || !emitter) {
        return;
    }
    Reset();
    m_data = std::move(data);
    m_emitter = std::move(emitter);
    m_version = m_data->version;
    SFlatScales scales;
    scales.secondsPerFrame = m_data->secondsPerFrame;
    scales.pixelsPerMetre = m_data->pixelsPerMetre;
    scales.metresPerPixel = m_data->metresPerPixel;
    scales.version = m_version;
    m_simulation.SetData(m_emitter, scales);
    // A particle looks back at most its life, and nothing lives longer than
    // its layer: the history never needs more records than both allow.
    const auto& layer = m_owner.GetLayer();
    const int64_t frames = layer ? layer->frameCount : 0;
    // A life of 30 in a layer of 100 frames gives 30. The lower bound of 1 covers a missing layer
    // or a life of 0 and keeps the ring's modulo from dividing by zero.
    m_historyCap = static_cast<size_t>(std::max<int64_t>(1, std::min<int64_t>(m_emitter->life, frames)));
}

// Leaves m_shown alone, so sets made for the next data start shown or hidden as before.
void CFlatEmitterNode::Reset()
{
    m_working.Reset();
    m_placedAge = -1;
    m_lastFrame = -1;
    m_version = 0;
    m_pool.clear();
    m_history.clear();
    m_historyFrames.clear();
    m_historyHead = 0;
    m_historyCount = 0;
    m_historyCap = 1;
    m_particles.clear();
    m_live = 0;
    m_simulation.Reset();
    m_data.reset();
    m_emitter.reset();
}

namespace {

SDrawInheritance Inheritance(const CFlatEmitterData& e)
{
    SDrawInheritance inherit;
    inherit.position = e.inheritPosition;
    inherit.origin = e.inheritOrigin;
    inherit.alpha = e.inheritAlpha;
    inherit.rotation = e.inheritRotation;
    inherit.scale = e.inheritScale;
    inherit.add = e.inheritAddColor;
    inherit.multiply = e.inheritMulColor;
    inherit.blend = e.inheritBlend;
    inherit.flipX = e.inheritReverseLR;
    inherit.flipY = e.inheritReverseTB;
    return inherit;
}

}  // namespace

// Writes the newest record of a ring whose oldest entry is at m_historyHead. With a cap of 3 and
// three records from head 0, the oldest is dropped, the head becomes 1 and the new record goes to
// (1 + 2) % 3 = 0.
void CFlatEmitterNode::StoreHistory(const SPartsDrawState& state, bool sameFrame)
{
    const int32_t mode = m_emitter->historyMode;
    if (mode == kHistoryCurrentOnly) {
        m_historyHead = 0;
        m_historyCount = 0;
    }
    // Updating the same frame again gives back the newest slot, so it is rewritten and the frame
    // is not counted twice.
    if (sameFrame && m_historyCount > 0) {
        --m_historyCount;
    }
    const size_t cap = mode == kHistoryCurrentOnly ? 1 : m_historyCap;
    if (m_historyCount >= cap) {
        m_historyHead = (m_historyHead + 1) % cap;
        --m_historyCount;
    }
    const size_t index = (m_historyHead + m_historyCount) % cap;
    // The head stays at 0 until the ring is full, so a missing slot is always the next one and a
    // single append is enough.
    if (index >= m_history.size()) {
        m_history.emplace_back();
        m_historyFrames.push_back(m_lastFrame);
    }
    CDrawTransformList& record = m_history[index];
    m_historyFrames[index] = m_lastFrame;
    ++m_historyCount;
    if (mode == kHistoryCurrentOnly || mode == kHistoryAtEmission) {
        record.drawState = state;
        record.records.clear();
        return;
    }
    // The chain of this frame with what the emitter does not inherit left out,
    // and the state rebuilt from it.
    m_working.BuildFromLayer(m_owner, state, Inheritance(*m_emitter));
    // The ring gets a copy, while m_working stays as the newest chain for EmissionState to merge
    // into older records.
    record = m_working;
}

// Age counts records back from the newest. With 5 records, age 1 gives position 3, and age 9 is
// held at 0, the oldest. The flag tells whether the newest record was chosen and is not written
// when there is none.
const CDrawTransformList* CFlatEmitterNode::Record(int32_t age, bool& last) const
{
    if (m_historyCount == 0) {
        return nullptr;
    }
    const int64_t h = std::max<int64_t>(0, static_cast<int64_t>(m_historyCount) - age - 1);
    last = static_cast<size_t>(h) + 1 == m_historyCount;
    const size_t cap = m_emitter->historyMode == kHistoryCurrentOnly ? 1 : m_historyCap;
    return &m_history[(m_historyHead + static_cast<size_t>(h)) % cap];
}

// The result refers to the caller's state, a ring record or m_placedFrom. The last is overwritten
// by a call with another age, so the reference must be used before the next call.
const SPartsDrawState& CFlatEmitterNode::EmissionState(int32_t age, const SPartsDrawState& now)
{
    const CFlatEmitterData& e = *m_emitter;
    bool last = false;
    const CDrawTransformList* record = e.historyMode == kHistoryCurrentOnly ? nullptr : Record(age, last);
    if (record == nullptr) {
        return now;
    }
    // The newest record already is the present state, so merging the current chain into it is not
    // needed.
    if (e.historyMode == kHistoryAtEmission || m_working.records.empty() || last) {
        return record->drawState;
    }
    // Neighbouring particles of equal age share one merge.
    if (age != m_placedAge) {
        // What is inherited with flag 1 follows the emitter as it is now; flag 2
        // keeps what was recorded at the emission.
        m_placedAge = age;
        m_placedFrom = *record;
        m_placedFrom.MergeFrom(m_working, Inheritance(e));
    }
    return m_placedFrom.drawState;
}

// Types 1 to 9 run row by row over a three by three grid. For a 64 by 32 picture, type 1 gives 0,
// 0, type 5 gives 32, 16 and type 9 gives 64, 32; any other value acts as type 1.
void CFlatEmitterNode::GetOriginOffset(const std::string& name, int32_t& x, int32_t& y) const
{
    int32_t w = 0, h = 0;
    if (!m_settings.GetCGSize(name, w, h)) {
        m_data->GetPictureSize(name, w, h);
    }
    const int32_t type = m_emitter->originType;
    x = (type == 2 || type == 5 || type == 8) ? w / 2 : (type == 3 || type == 6 || type == 9) ? w : 0;
    y = (type == 4 || type == 5 || type == 6) ? h / 2 : (type == 7 || type == 8 || type == 9) ? h : 0;
}

void CFlatEmitterNode::Update(int32_t frame, const SPartsDrawState& state, bool apply)
{
    if (!m_data || !m_emitter) {
        return;
    }
    // Hidden frames return before the history step, so they add no record and do not move
    // m_lastFrame.
    if (!state.visible) {
        HideParticles();
        return;
    }
    const auto& layer = m_owner.GetLayer();
    if (!layer || frame < layer->startFrame) {
        return;
    }
    // Must be compared before m_lastFrame takes the new frame.
    const bool sameFrame = frame == m_lastFrame;
    m_lastFrame = frame;
    // Recorded even when nothing is to be applied, so particles drawn on a later frame can still
    // find the state of their emission.
    StoreHistory(state, sameFrame);
    if (!apply) {
        return;
    }
    const CFlatEmitterData& e = *m_emitter;
    ISurface* control = nullptr;
    common::CInterfacePtr<ISurface> flatControl;
    // Only path type 2 uses the control picture, and the settings are asked before the animation's
    // own library. flatControl holds the library surface while the bare pointer is in use.
    if (e.pathType == 2) {
        control = m_settings.GetCGSurface(e.controlPictureName);
        if (control == nullptr) {
            flatControl = m_data->GetPicture(e.controlPictureName);
            control = flatControl.Get();
        }
    }
    const CFlatLayerTrack track(layer);
    // When this returns false the sets keep the placement and visibility they had.
    if (!m_simulation.Evaluate(frame, layer->startFrame, layer->frameCount, track, control, m_particles)) {
        return;
    }
    // Unless the name belongs to a stop motion, it is taken as one still picture, which loop mode
    // 3 stands for.
    std::string picture = e.objectName;
    int32_t framesPerPicture = 0;
    int32_t loopMode = 3;
    if (auto motion = m_data->GetStopMotion(e.objectName)) {
        picture = motion->pictureName;
        framesPerPicture = motion->framesPerPicture;
        loopMode = motion->loopMode;
    }
    int32_t ox = 0, oy = 0;
    GetOriginOffset(e.objectName, ox, oy);
    // Everything is hidden first and then the sets in use are shown again, so sets left over from
    // a fuller frame stay hidden in the pool for reuse.
    HideParticles();
    m_live = 0;
    // The merged state was built with the chain of an earlier update, so it must not be reused.
    m_placedAge = -1;
    for (const SFlatParticle& particle : m_particles) {
        if (m_live == m_pool.size()) {
            auto set = std::make_unique<CFlatImageSet>(m_settings);
            // Show reaches only the sets that exist at the time, so a new one has to catch up.
            if (m_shown) {
                set->Show();
            }
            set->Setup(framesPerPicture, loopMode, m_data, picture);
            m_pool.push_back(std::move(set));
        }
        CFlatImageSet& set = *m_pool[m_live++];
        set.SetVisible(true);
        const SPartsDrawState& record = EmissionState(particle.age, state);
        SPartsDrawState placed;
        placed.projection = record.projection;
        // The fall goes in first, then the emission state, then the particle's own placement;
        // these steps cannot be swapped freely.
        placed.Translate(0.0f, particle.fall);
        placed.ApplyChild(record);
        SPartsDrawParameters p;
        p.x = particle.x;
        p.y = particle.y;
        p.scaleX = particle.scaleX;
        p.scaleY = particle.scaleY;
        p.rotationX = particle.rotationX;
        p.rotationY = particle.rotationY;
        p.rotationZ = particle.rotationZ;
        p.originX = ox;
        p.originY = oy;
        p.originMode = 1;
        p.drawFilter = e.blendType;
        p.alpha = particle.alpha;
        placed.Combine(p);
        set.Apply(particle.age, placed);
    }
}

void CFlatEmitterNode::Show()
{
    m_shown = true;
    for (auto& set : m_pool) {
        set->Show();
    }
}

void CFlatEmitterNode::Hide()
{
    m_shown = false;
    for (auto& set : m_pool) {
        set->Hide();
    }
}

// Works on the visibility of each set and not on m_shown, so an invisible state does not undo
// Show.
void CFlatEmitterNode::HideParticles()
{
    for (auto& set : m_pool) {
        set->SetVisible(false);
    }
}

void CFlatEmitterNode::AppendToDrawList()
{
    for (auto& set : m_pool) {
        set->AppendToDrawList();
    }
}

void CFlatEmitterNode::CollectSprites(EngineSpriteList& out) const
{
    for (const auto& set : m_pool) {
        set->CollectSprites(out);
    }
}

bool CFlatEmitterNode::HasSprite() const
{
    for (const auto& set : m_pool) {
        if (set->GetSurfaceCount() > 0) {
            return true;
        }
    }
    return false;
}

bool CFlatEmitterNode::HitTest(int32_t x, int32_t y, bool pixelTest) const
{
    for (const auto& set : m_pool) {
        if (set->HitTest(x, y, pixelTest)) {
            return true;
        }
    }
    return false;
}

void CFlatEmitterNode::ApplyCGNamePair(const std::string& name)
{
    for (auto& set : m_pool) {
        set->ApplyCGNamePair(name);
    }
}

// Lists the last frame, the record count and the recorded frames from oldest to newest. Going
// through uint32_t keeps the starting value of -1 within 32 bits, and an empty ring skips the loop
// and its modulo.
void CFlatEmitterNode::Snapshot(std::vector<uintptr_t>& out) const
{
    out.push_back(static_cast<uint32_t>(m_lastFrame));
    out.push_back(m_historyCount);
    for (size_t i = 0; i < m_historyCount; ++i) {
        out.push_back(static_cast<uint32_t>(m_historyFrames[(m_historyHead + i) % m_historyFrames.size()]));
    }
}

}  // namespace partsengine
