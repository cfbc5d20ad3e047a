// The particles of a flat emitter at one frame, computed afresh from the
// emitter record, each particle's age and random numbers drawn from a generator
// seeded by its emission frame: the same frame gives the same particles whether
// it is reached by playing, by a jump or by seeking back. Draw states, pictures
// and history stay with the emitter's layer node; this is the motion alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math3d.h"
#include "parts/animation/flat_emitter_data.h"
#include "parts/animation/rand_manager.h"

class ISurface;

namespace partsengine {

class CFlatLayerData;

// A file may ask for any number of particles; one emitter shows at most this
// many at once, so a count from the file never sizes the pool by itself.
inline constexpr int32_t kMaxFlatLiveParticles = 65536;

// Where the emitter's layer has keys, and the position of the last key of a frame.
class IFlatEmitterTrack {
public:
    virtual bool HasKeyAt(int32_t frame) const = 0;
    virtual float GetKeyPositionX(int32_t frame) const = 0;
    virtual float GetKeyPositionY(int32_t frame) const = 0;

protected:
    ~IFlatEmitterTrack() = default;
};

// The keys of a draw layer as the emitter sees them: a frame has a key when its
// list is not empty; positions are those of its last key, 0 elsewhere.
class CFlatLayerTrack : public IFlatEmitterTrack {
public:
    explicit CFlatLayerTrack(std::shared_ptr<const CFlatLayerData> layer) : m_layer(std::move(layer)) {}

    bool HasKeyAt(int32_t frame) const override;
    float GetKeyPositionX(int32_t frame) const override;
    float GetKeyPositionY(int32_t frame) const override;

private:
    const void* LastKey(int32_t frame) const;

    std::shared_ptr<const CFlatLayerData> m_layer;
};

// One live particle, placed relative to the emitter's state at its emission.
struct SFlatParticle {
    int32_t emissionFrame = 0;
    int32_t age = 0;
    // Offset and travel in pixels.
    float x = 0, y = 0;
    // The gravity fall in pixels, applied before the emitter's state.
    float fall = 0;
    float scaleX = 1, scaleY = 1;
    float rotationX = 0, rotationY = 0, rotationZ = 0;
    int32_t alpha = 255;
};

struct SFlatScales {
    float secondsPerFrame = 0;
    float pixelsPerMetre = 0;
    float metresPerPixel = 0;
    int32_t version = 0;
};

class CFlatEmitterSimulation {
public:
    // A life of 0 or less emits nothing; the generators keep one per living
    // emission frame.
    void SetData(std::shared_ptr<const CFlatEmitterData> emitter, const SFlatScales& scales);
    void Reset();

    // The particles alive at frame f of a layer starting at startFrame and
    // frameCount long; false, leaving the list as it was, when the frame is
    // before the layer, nothing is ever emitted or the layer has no key at f.
    // The control picture is the one path type 2 picks its points from.
    bool Evaluate(int32_t frame, int32_t startFrame, int32_t frameCount, const IFlatEmitterTrack& track,
                  ISurface* controlPicture, std::vector<SFlatParticle>& particles);

    // Particles emitted at the i-th of e emission frames when n are spread over them.
    static int32_t ScheduleEntry(int32_t n, int32_t e, int32_t i);
    // The whole schedule, for tests and tools.
    static std::vector<int32_t> BuildSchedule(int32_t n, int32_t e);

    CRandManager& Generators() { return m_generators; }

    // Parts of one particle, public for tests; each draws from the current generator.
    math3d::SVector3 EvalScaleXY(float age);
    math3d::SVector3 EvalRotation(float age);
    math3d::SVector3 EvalEmissionOffset();
    math3d::SVector3 EvalDirection(const math3d::SVector3& motion, const math3d::SVector3& offset);
    float EvalDistance(float k, float age) const;
    int32_t FadeAlpha(float age) const;
    float Fall(float age) const;

private:
    void Spread(math3d::SVector3& v);
    math3d::SVector3 RandomUnitVector();
    math3d::SVector3 EvalDisplacement(float k, const math3d::SVector3& offset,
                                      const math3d::SVector3& followed, const math3d::SVector3& direction,
                                      float age, ISurface* controlPicture);

    std::shared_ptr<const CFlatEmitterData> m_emitter;
    SFlatScales m_scales;
    CRandManager m_generators;
};

}  // namespace partsengine
