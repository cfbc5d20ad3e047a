// M-sequence generator: a generalised feedback shift register over x^521 + x^32 + 1.
// Besides serving the "Math" library it is instantiated wherever a repeatable
// stream is needed (archive fillers, scenario fillers, shuffles), so its stream
// is part of stored formats and must never change.
#pragma once

#include <array>
#include <cstdint>

namespace math {

class CMSequenceRand {
public:
    static constexpr int kStateSize = 521;

    // Unseeded: the register is all zero, so every draw is 0 until Seed.
    CMSequenceRand() = default;

    void Seed(std::uint32_t seed);
    void Refill();
    // Undoes every refill since the last seeding, so the next draw repeats the
    // first draw after that seeding.
    void Rewind();

    std::uint32_t NextWord();
    // 0.0 to 1.0, both ends included.
    float NextFloat();

    std::uint32_t GetSeed() const { return m_seed; }
    int GetRefillCount() const { return m_refillCount; }

private:
    void Unfill();

    int m_index = -1;
    std::array<std::uint32_t, kStateSize> m_state{};
    std::uint32_t m_seed = 0;
    int m_refillCount = 0;
};

}  // namespace math
