/*
 * Implements the release side of cached entries and, independently of it, a table-driven CRC-32.
 * Release works without a lock except where the cache may become the sole holder; OnCountChanged
 * then either marks the name for trimming or deletes the object.
 */
#include "engine3d/core/resource_cache_object.h"

#include <utility>

#include "engine3d/core/resource_cache.h"

namespace lumboengine {

CResourceCacheEntry::CResourceCacheEntry(std::string name, CResourceCacheBase* cache)
    : name_(std::move(name)), cache_(cache)
{
}

int32_t CResourceCacheEntry::Release()
{
    int32_t count = count_.load(std::memory_order_relaxed);
    for (;;) {
        if (count == 2) {
            if (CResourceCacheBase* cache = GetCache()) {
                int32_t left = 0;
                {
                    // Under this lock Trim cannot delete the entry between the decrement and the
                    // marking of its name. AddReleaseCandidate takes the same lock again, so it
                    // has to be re-entrant.
                    thread::CCriticalLock lock(cache->GetLock());
                    left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
                    // The count may have moved before the lock was gained, so the new value
                    // decides, not the 2 read earlier.
                    if (left == 1) {
                        OnCountChanged(1);
                    }
                }
                if (left == 0) {
                    OnCountChanged(0);
                }
                return left;
            }
        }
        // A failed exchange reloads count, and the loop checks for 2 afresh.
        if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                         std::memory_order_relaxed)) {
            // Past this point only the last release may touch the object: a count
            // left above 0 may be released to 0 by another thread at once.
            if (count == 1) {
                OnCountChanged(0);
            }
            return count - 1;
        }
    }
}

void CResourceCacheEntry::OnCountChanged(int32_t count)
{
    if (count == 0) {
        delete this;
        return;
    }
    if (count == 1) {
        if (CResourceCacheBase* cache = GetCache()) {
            cache->AddReleaseCandidate(name_);
        }
    }
}

const Crc32Table& BuildCrc32Table(Crc32Table& table)
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Works from the lowest bit up: 128 shifts down to 1 in seven steps, and the eighth
            // turns it into 0xEDB88320.
            value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

uint32_t ComputeCrc32(const Crc32Table& table, const void* data, size_t size)
{
    // The loop would also give 0 here, as ~0xFFFFFFFF.
    if (size == 0) {
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

}  // namespace lumboengine
