/*
 * Keeps counted entries by name, beside a set of names for the next trim to examine. One lock
 * guards both, and CResourceCacheEntry::Release takes it too when a count of 2 drops, so marking
 * an entry and trimming it cannot interleave.
 */
#include "engine3d/core/resource_cache.h"

#include <utility>

namespace lumboengine {

CResourceCacheBase::~CResourceCacheBase()
{
    Clear();
}

CResourceCacheBase::EntryPtr CResourceCacheBase::GetEntry(const std::string& key, EntryFactory factory)
{
    {
        thread::CCriticalLock lock(lock_);
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            return found->second;
        }
    }
    EntryPtr made = factory();
    // Frees whatever the factory captured before the lock is taken again.
    factory = nullptr;
    if (!made) {
        return EntryPtr();
    }
    EntryPtr result;
    {
        thread::CCriticalLock lock(lock_);
        // Leaves an entry already stored under the key untouched; place points at the winner
        // either way.
        const auto [place, inserted] = entries_.try_emplace(key, made);
        result = place->second;
    }
    // A loser of the race is released here, outside the lock.
    return result;
}

CResourceCacheBase::EntryPtr CResourceCacheBase::FindEntry(const std::string& key)
{
    thread::CCriticalLock lock(lock_);
    const auto found = entries_.find(key);
    return found != entries_.end() ? found->second : EntryPtr();
}

std::vector<std::pair<std::string, CResourceCacheBase::EntryPtr>> CResourceCacheBase::GetEntries()
{
    thread::CCriticalLock lock(lock_);
    std::vector<std::pair<std::string, EntryPtr>> entries;
    entries.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) {
        entries.emplace_back(key, entry);
    }
    return entries;
}

void CResourceCacheBase::Trim()
{
    thread::CCriticalLock lock(lock_);
    std::set<std::string> names;
    // Takes the whole batch, so names marked while entries are erased below go into the emptied
    // set and wait for the next trim.
    names.swap(candidates_);
    for (const std::string& name : names) {
        const auto found = entries_.find(name);
        // An entry picked up again since it was marked has a count above 1 and stays.
        if (found != entries_.end() && found->second->GetRefCount() == 1) {
            entries_.erase(found);
        }
    }
}

void CResourceCacheBase::Clear()
{
    thread::CCriticalLock lock(lock_);
    // Detaching comes before erasing because entries held elsewhere outlive this loop, and
    // possibly the cache.
    for (auto& [name, entry] : entries_) {
        entry->DetachFromCache();
    }
    entries_.clear();
}

void CResourceCacheBase::AddReleaseCandidate(const std::string& name)
{
    thread::CCriticalLock lock(lock_);
    candidates_.insert(name);
}

size_t CResourceCacheBase::GetEntryCount()
{
    thread::CCriticalLock lock(lock_);
    return entries_.size();
}

size_t CResourceCacheBase::GetCandidateCount()
{
    thread::CCriticalLock lock(lock_);
    return candidates_.size();
}

}  // namespace lumboengine
