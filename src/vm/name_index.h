// Finds a number by a name that the caller keeps alive: the program's function
// names and signatures, a hundred thousand of them in a large game, are indexed
// without a node or a key copy per entry. The probed table holds only hashes and
// entry numbers, so that it stays small enough for the caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/large_pages.h"

namespace ryn3vm {

class CNameIndex {
public:
    static std::uint32_t Hash(std::string_view name);

    void Reserve(std::size_t count);
    // False, leaving the entry as it was, when the name is present.
    bool Insert(std::string_view name, int value) { return Insert(name, Hash(name), value); }
    // With the name's Hash, for callers that prefetch ahead of a run of inserts.
    bool Insert(std::string_view name, std::uint32_t hash, int value);
    // Brings the slot a later insert of this hash will probe first towards the processor.
    void Prefetch(std::uint32_t hash) const;
    void Erase(std::string_view name);
    // -1 when absent.
    int Find(std::string_view name) const;
    std::size_t GetSize() const { return m_size; }

private:
    // Sixteen bytes: the name's text and length apart, and no flag; an erased entry has no text.
    struct Entry {
        const char* text = nullptr;
        std::uint32_t size = 0;
        std::int32_t value = -1;

        bool Erased() const { return text == nullptr; }
        std::string_view Name() const { return {text, size}; }
    };
    struct Slot {
        std::uint32_t hash = 0;
        // Into m_entries; -1 for an empty slot.
        std::int32_t entry = -1;
    };

    // The live entry of the name, or -1.
    std::int32_t Locate(std::string_view name, std::uint32_t hash) const;
    void Rehash(std::size_t capacity);

    // A large program's tables are whole huge pages.
    std::vector<Entry, platform::LargeBlockAllocator<Entry>> m_entries;
    std::vector<Slot, platform::LargeBlockAllocator<Slot>> m_slots;
    std::size_t m_size = 0;
};

}  // namespace ryn3vm
