// The name-keyed caches of the 3-D resource manager. An entry lives while
// anyone outside the cache holds it; once the cache alone holds it, its name
// is a release candidate and the next trim drops it.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/interface_ptr.h"
#include "base/thread.h"
#include "engine3d/core/resource_cache_object.h"

namespace lumboengine {

class CResourceCacheBase {
public:
    using EntryPtr = common::CInterfacePtr<CResourceCacheEntry>;
    using EntryFactory = std::function<EntryPtr()>;

    CResourceCacheBase() = default;
    ~CResourceCacheBase();
    CResourceCacheBase(const CResourceCacheBase&) = delete;
    CResourceCacheBase& operator=(const CResourceCacheBase&) = delete;

    // The cached entry, or the factory's new one. The factory runs without the
    // lock (it reads and decodes files); when another thread stored the key in
    // the meantime, its entry wins and the new one is released. An empty
    // result stores nothing. The factory is destroyed before Get returns.
    EntryPtr GetEntry(const std::string& key, EntryFactory factory);
    // Never loads.
    EntryPtr FindEntry(const std::string& key);
    // Every cached entry with its key, held: none leaves while the caller works on them.
    std::vector<std::pair<std::string, EntryPtr>> GetEntries();

    // Drops the entries marked since the last trim that the cache alone still
    // holds. Costs what was marked, not what is cached.
    void Trim();
    // Detaches every entry (their other holders keep them) and erases all.
    void Clear();
    void AddReleaseCandidate(const std::string& name);

    thread::CCriticalSection& GetLock() { return lock_; }
    size_t GetEntryCount();
    size_t GetCandidateCount();

private:
    thread::CCriticalSection lock_;
    std::unordered_map<std::string, EntryPtr> entries_;
    std::set<std::string> candidates_;
};

// The cache of one resource class T (derived from CResourceCacheEntry). The
// typed operations are instantiated only where T is complete, so the manager
// declares its caches of model classes it never sees.
template <class T>
class CResourceCache : public CResourceCacheBase {
public:
    using Ptr = common::CInterfacePtr<T>;

    static Ptr Cast(EntryPtr entry) { return Ptr(static_cast<T*>(entry.Detach())); }
    static EntryPtr Erase(Ptr object) { return EntryPtr(static_cast<CResourceCacheEntry*>(object.Detach())); }

    Ptr Get(const std::string& key, std::function<Ptr()> factory)
    {
        return Cast(GetEntry(key, [&factory]() { return Erase(factory()); }));
    }
    Ptr Find(const std::string& key) { return Cast(FindEntry(key)); }
};

}  // namespace lumboengine
