// The reference for the flat particle benchmark: the emitter's formulas for
// straight paths with spread, fade and gravity, written over plain arrays with
// one generator per emission frame, and one 2-D affine per particle.
#pragma once

#include <cstdint>
#include <vector>

#include "base/m_sequence_rand.h"

namespace benchflat {

struct SReferenceEmitter {
    int32_t life = 0;
    int32_t perFrame = 0;
    int32_t seed = 0;
    float speed = 0, spread = 0, fadeIn = 0, fadeOut = 0;
    float dirX = 0, dirY = 0, dirZ = 0;
};

struct SReferenceOut {
    float x, y, scale, rotation;
    int32_t alpha;
};

class CReferenceEmitter {
public:
    explicit CReferenceEmitter(const SReferenceEmitter& emitter);
    // The particles alive at frame f, written to out; returns how many.
    int32_t Step(int32_t frame, float secondsPerFrame, float pixelsPerMetre, std::vector<SReferenceOut>& out);

private:
    SReferenceEmitter m_e;
    std::vector<math::CMSequenceRand> m_generators;
    std::vector<int32_t> m_seeds;
};

}  // namespace benchflat
