// The counted base of every resource the 3-D resource manager keeps once per
// name (poly data, motion data, const mesh lists, resource surfaces), and the
// CRC-32 table the texture definitions are keyed with.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace lumboengine {

class CResourceCacheBase;

// Reference count, name and owning cache of one cached resource. The count
// starts at 1 (the creator's reference). A release that leaves the count at 1
// marks the name in the owning cache, so that the cache's next trim drops the
// resource unless somebody takes it again; at 0 the resource deletes itself.
//
// The release from 2 to 1 and the mark happen together under the owning
// cache's lock: a trim (or a clear) that ran between them could otherwise see
// the count 1, erase and delete the resource while the releasing thread still
// has to read its name and cache.
class CResourceCacheEntry {
public:
    CResourceCacheEntry(std::string name, CResourceCacheBase* cache);
    CResourceCacheEntry(const CResourceCacheEntry&) = delete;
    CResourceCacheEntry& operator=(const CResourceCacheEntry&) = delete;

    int32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t Release();

    // Called with the count each release left: 0 deletes the resource, 1 marks
    // its name in the owning cache (when it still has one).
    virtual void OnCountChanged(int32_t count);

    const std::string& GetName() const { return name_; }
    int32_t GetRefCount() const { return count_.load(std::memory_order_acquire); }
    CResourceCacheBase* GetCache() const { return cache_.load(std::memory_order_acquire); }
    // Only the owning cache calls this, under its lock, when it is cleared.
    void DetachFromCache() { cache_.store(nullptr, std::memory_order_release); }

protected:
    virtual ~CResourceCacheEntry() = default;

private:
    std::atomic<int32_t> count_{1};
    const std::string name_;
    std::atomic<CResourceCacheBase*> cache_;
};

// The base every cached resource class derives from, named after the class
// itself (CPolyData : CResourceCacheObject<CPolyData>).
template <class T>
class CResourceCacheObject : public CResourceCacheEntry {
public:
    CResourceCacheObject(std::string name, CResourceCacheBase* cache)
        : CResourceCacheEntry(std::move(name), cache)
    {
    }
};

// The standard CRC-32 table of the reflected polynomial 0xEDB88320 (zlib's, PNG's).
using Crc32Table = std::array<uint32_t, 256>;
const Crc32Table& BuildCrc32Table(Crc32Table& table);
// The standard CRC-32 of the bytes (start 0xFFFFFFFF, final complement); 0 for none.
uint32_t ComputeCrc32(const Crc32Table& table, const void* data, size_t size);

}  // namespace lumboengine
