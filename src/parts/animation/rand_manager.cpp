/*
 * Keeps a bounded pool of generators found by seed and draws from the one selected last. Changing
 * the capacity empties the pool, so a seed must be selected again before drawing.
 */
#include "parts/animation/rand_manager.h"

#include <algorithm>

namespace partsengine {

namespace {
constexpr int32_t kDefaultCapacity = 10;
}

CRandManager::CRandManager()
{
    m_slots.reserve(kDefaultCapacity);
}

void CRandManager::SetCapacity(int32_t capacity)
{
    m_capacity = std::max(capacity, 1);
    m_slots.clear();
    // m_current points into this vector; reserving the full capacity keeps later additions from
    // moving the slots.
    m_slots.reserve(static_cast<size_t>(m_capacity));
    m_oldest = 0;
    m_current = nullptr;
}

void CRandManager::SelectSeed(int32_t seed)
{
    m_current = nullptr;
    for (SSlot& slot : m_slots) {
        if (slot.seed == seed) {
            slot.generator.Rewind();
            m_current = &slot.generator;
            return;
        }
    }
    SSlot* slot = nullptr;
    if (m_slots.size() < static_cast<size_t>(m_capacity)) {
        slot = &m_slots.emplace_back();
    } else {
        slot = &m_slots[m_oldest];
        // Walks round the slots: with three, 0, 1, 2, then 0 again. Selecting a kept seed does not
        // make it newer.
        m_oldest = (m_oldest + 1) % m_slots.size();
    }
    slot->seed = seed;
    slot->generator.Seed(static_cast<uint32_t>(seed));
    m_current = &slot->generator;
}

float CRandManager::Draw()
{
    return m_current != nullptr ? m_current->NextFloat() : 0.0f;
}

uint32_t CRandManager::DrawRaw()
{
    return m_current != nullptr ? m_current->NextWord() : 0;
}

}  // namespace partsengine
