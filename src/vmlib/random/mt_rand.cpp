/*
 * Expands one seed into 624 words of state and hands them out one by one with their bits mixed,
 * renewing the whole block when it runs out.
 */
#include "vmlib/random/mt_rand.h"

namespace math {

namespace {
constexpr int kShift = 397;
constexpr std::uint32_t kMatrixA = 0x9908B0DFu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;
}  // namespace

void CMTRand::Seed(std::uint32_t seed)
{
    m_state[0] = seed;
    for (int i = 1; i < kStateSize; ++i) {
        const std::uint32_t prev = m_state[i - 1];
        m_state[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(i);
    }
    // Marks the block as used up, so the next draw twists before it takes a word.
    m_index = kStateSize;
}

void CMTRand::Twist()
{
    for (int i = 0; i < kStateSize; ++i) {
        const std::uint32_t y = (m_state[i] & kUpperMask) | (m_state[(i + 1) % kStateSize] & kLowerMask);
        // Works in place: from i = 227 on, (i + 397) % 624 wraps round to words already renewed in
        // this pass, as the recurrence needs.
        m_state[i] = m_state[(i + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    m_index = 0;
}

std::uint32_t CMTRand::Next()
{
    if (m_index >= kStateSize) {
        // kUnseeded is 625, so a generator without a seed passes the outer test too.
        if (m_index == kUnseeded) {
            Seed(kDefaultSeed);
        }
        Twist();
    }
    std::uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace math
