#include "vm/name_index.h"

#include <algorithm>
#include <cstring>

#include "platform/large_pages.h"

namespace ryn3vm {

namespace {

// Power of two, with at least twice the room asked for, so that probes stay short.
std::size_t CapacityFor(std::size_t count)
{
    std::size_t capacity = 16;
    while (capacity < count * 2) {
        capacity *= 2;
    }
    return capacity;
}

}  // namespace

// Names and signatures are short: eight bytes per multiply, with the length mixed
// in so that a tail of zero bytes still tells names apart. Never stored, so it may
// change at will.
std::uint32_t CNameIndex::Hash(std::string_view name)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = name.size() * kMultiplier;
    const char* bytes = name.data();
    std::size_t left = name.size();
    for (; left >= 8; left -= 8, bytes += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, left);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    hash *= kMultiplier;
    return static_cast<std::uint32_t>(hash >> 32);
}

void CNameIndex::Prefetch(std::uint32_t hash) const
{
    if (!m_slots.empty()) {
        __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }
}

void CNameIndex::Reserve(std::size_t count)
{
    // The slots first: a rehash copies the entries into a table of their present capacity, which the
    // reserve then grows once, instead of copying a table already grown to the full count.
    if (CapacityFor(count) > m_slots.size()) {
        Rehash(CapacityFor(count));
    }
    m_entries.reserve(count);
}

std::int32_t CNameIndex::Locate(std::string_view name, std::uint32_t hash) const
{
    if (m_slots.empty()) {
        return -1;
    }
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.entry < 0) {
            return -1;
        }
        if (slot.hash == hash) {
            const Entry& entry = m_entries[slot.entry];
            if (!entry.Erased() && entry.Name() == name) {
                return slot.entry;
            }
        }
    }
}

bool CNameIndex::Insert(std::string_view name, std::uint32_t hash, int value)
{
    // Erased entries keep their slots, so they count towards the load.
    if ((m_entries.size() + 1) * 2 > m_slots.size()) {
        Rehash(CapacityFor(m_size + 1));
    }
    if (Locate(name, hash) >= 0) {
        return false;
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i].entry >= 0) {
        i = (i + 1) & mask;
    }
    m_slots[i] = {hash, static_cast<std::int32_t>(m_entries.size())};
    // An empty view may have no text; the entry's text marks it live.
    m_entries.push_back(
        {name.data() != nullptr ? name.data() : "", static_cast<std::uint32_t>(name.size()), value});
    ++m_size;
    return true;
}

void CNameIndex::Erase(std::string_view name)
{
    const std::int32_t entry = Locate(name, Hash(name));
    if (entry < 0) {
        return;
    }
    m_entries[entry].text = nullptr;
    --m_size;
}

int CNameIndex::Find(std::string_view name) const
{
    const std::int32_t entry = Locate(name, Hash(name));
    return entry < 0 ? -1 : m_entries[entry].value;
}

void CNameIndex::Rehash(std::size_t capacity)
{
    // Erased entries are dropped here; the live ones keep their order.
    decltype(m_entries) live;
    live.reserve(std::max(m_entries.capacity(), m_size));
    for (const Entry& entry : m_entries) {
        if (!entry.Erased()) {
            live.push_back(entry);
        }
    }
    m_entries = std::move(live);
    m_slots = decltype(m_slots)(capacity);
    const std::size_t mask = capacity - 1;
    for (std::size_t n = 0; n < m_entries.size(); ++n) {
        const std::uint32_t hash = Hash(m_entries[n].Name());
        std::size_t i = hash & mask;
        while (m_slots[i].entry >= 0) {
            i = (i + 1) & mask;
        }
        m_slots[i] = {hash, static_cast<std::int32_t>(n)};
    }
}

}  // namespace ryn3vm
