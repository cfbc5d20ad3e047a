// Decoded CG surfaces by requested name, least recently used first out once past a byte limit.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

#include "base/interface_ptr.h"
#include "base/thread.h"
#include "graphics/surface.h"

namespace cgmanager {

inline constexpr int64_t kCacheByteLimit = 64 * 1024 * 1024;

class CSurfaceCache {
public:
    explicit CSurfaceCache(int64_t limit = kCacheByteLimit) : m_limit(limit) {}

    // The cached surface of exactly that name, now the most recent; empty when there is none.
    common::CInterfacePtr<ISurface> Get(const std::string& name);
    // The surface now cached under the name: one added earlier wins over the given one, so racing
    // loads of a name end with one object. A surface larger than the limit stays alone until the next Add.
    common::CInterfacePtr<ISurface> Add(const std::string& name,
                                        const common::CInterfacePtr<ISurface>& surface);

    // Removes and answers the least recently used surface that `fits` accepts among those that adding
    // `cost` bytes would evict anyway; empty when there is none. `fits` runs under the cache's lock.
    common::CInterfacePtr<ISurface> TakeEvictable(int64_t cost, const std::function<bool(ISurface&)>& fits);

    int64_t GetTotal();
    size_t GetCount();

    // (pitch + alpha pitch) x height in 64 bits.
    static int64_t Cost(ISurface& surface);

private:
    struct SEntry {
        std::string name;
        common::CInterfacePtr<ISurface> surface;
        int64_t cost = 0;
    };

    thread::CCriticalSection m_guard;
    // Most recently used first.
    std::list<SEntry> m_entries;
    std::unordered_map<std::string, std::list<SEntry>::iterator> m_index;
    int64_t m_total = 0;
    int64_t m_limit;
};

}  // namespace cgmanager
