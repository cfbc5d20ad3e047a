// The flat emitters' random generators: one M-sequence generator per emission
// frame whose particles are alive, rewound rather than reseeded, so a particle
// draws the same numbers on every step it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/m_sequence_rand.h"

namespace partsengine {

class CRandManager {
public:
    CRandManager();
    virtual ~CRandManager() = default;

    // Generators kept at most; at least 1, so a seed is always kept once chosen.
    void SetCapacity(int32_t capacity);
    int32_t GetCapacity() const { return m_capacity; }

    // The generator of that seed becomes current, rewound to its first number;
    // the oldest is reused for a new seed when all are taken.
    void SelectSeed(int32_t seed);

    // 0 to 1, both ends included; 0 without a current generator.
    float Draw();
    // The next word itself; 0 without a current generator.
    uint32_t DrawRaw();

    // Generators made so far, for tests of reuse.
    int32_t GetGeneratorCount() const { return static_cast<int32_t>(m_slots.size()); }

private:
    struct SSlot {
        int32_t seed = 0;
        math::CMSequenceRand generator;
    };

    int32_t m_capacity = 10;
    // Slots in order of first use; m_oldest is the next to be reused.
    std::vector<SSlot> m_slots;
    size_t m_oldest = 0;
    math::CMSequenceRand* m_current = nullptr;
};

}  // namespace partsengine
