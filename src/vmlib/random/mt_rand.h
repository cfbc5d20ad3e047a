// 32-bit Mersenne Twister (MT19937), bit for bit the reference generator.
#pragma once

#include <array>
#include <cstdint>

namespace math {

class CMTRand {
public:
    static constexpr int kStateSize = 624;
    // Index of a generator that was never seeded: the first draw seeds it with 5489.
    static constexpr int kUnseeded = kStateSize + 1;
    static constexpr std::uint32_t kDefaultSeed = 5489;

    CMTRand() = default;
    virtual ~CMTRand() = default;

    void Seed(std::uint32_t seed);
    std::uint32_t Next();

private:
    void Twist();

    std::array<std::uint32_t, kStateSize> m_state{};
    int m_index = kUnseeded;
};

}  // namespace math
