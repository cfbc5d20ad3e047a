/*
 * Turns a seed into a repeatable word stream. Seed fills and warms up the register, and NextWord
 * reads it in order, calling Refill once m_index runs off the end. Rewind undoes m_refillCount
 * blocks through Unfill.
 */
#include "base/m_sequence_rand.h"

namespace math {

namespace {
constexpr int kTap = 32;
constexpr int kWarmUpRefills = 4;
}  // namespace

void CMSequenceRand::Seed(std::uint32_t seed)
{
    m_seed = seed;
    std::uint32_t x = seed;
    std::uint32_t u = 0;
    for (int i = 0; i <= 16; ++i) {
        for (int bit = 0; bit < 32; ++bit) {
            x = x * 1566083941u + 1u;
            u = (u >> 1) | (x & 0x80000000u);
        }
        m_state[i] = u;
    }
    // Since 521 is 16 x 32 + 9, the two shifts join the low 9 bits of one word to the top 23 of
    // the next.
    m_state[16] = (m_state[16] << 23) ^ (m_state[0] >> 9) ^ m_state[15];
    for (int i = 17; i < kStateSize; ++i) {
        m_state[i] = (m_state[i - 17] << 23) ^ (m_state[i - 16] >> 9) ^ m_state[i - 1];
    }
    for (int i = 0; i < kWarmUpRefills; ++i) {
        Refill();
    }
    // Zeroed after the warm-up, so Rewind stops at this state.
    m_refillCount = 0;
    m_index = -1;
}

void CMSequenceRand::Refill()
{
    for (int i = 0; i < kTap; ++i) {
        m_state[i] ^= m_state[i + kStateSize - kTap];
    }
    for (int i = kTap; i < kStateSize; ++i) {
        m_state[i] ^= m_state[i - kTap];
    }
    ++m_refillCount;
}

void CMSequenceRand::Unfill()
{
    // Descending, so word i - kTap still holds the value Refill mixed into word i.
    for (int i = kStateSize - 1; i >= kTap; --i) {
        m_state[i] ^= m_state[i - kTap];
    }
    for (int i = kTap - 1; i >= 0; --i) {
        m_state[i] ^= m_state[i + kStateSize - kTap];
    }
}

void CMSequenceRand::Rewind()
{
    for (; m_refillCount > 0; --m_refillCount) {
        Unfill();
    }
    m_index = -1;
}

std::uint32_t CMSequenceRand::NextWord()
{
    if (++m_index >= kStateSize) {
        Refill();
        m_index = 0;
    }
    return m_state[m_index];
}

float CMSequenceRand::NextFloat()
{
    return static_cast<float>(static_cast<double>(NextWord()) * (1.0 / 4294967295.0));
}

}  // namespace math
