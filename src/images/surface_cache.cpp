/*
 * Keeps surfaces in a list ordered by last use, with a map from name to list node. Add puts a
 * surface at the front and drops entries from the back until the summed costs fit the limit;
 * TakeEvictable walks from that same back end to hand one of them out for reuse. List, map and
 * running total change together under one lock, so a map entry points at a live node.
 */
#include "images/surface_cache.h"

#include <iterator>
#include <utility>
#include <vector>

namespace cgmanager {

int64_t CSurfaceCache::Cost(ISurface& surface)
{
    return (static_cast<int64_t>(surface.GetPitch()) + surface.GetAlphaPitch()) * surface.GetHeight();
}

common::CInterfacePtr<ISurface> CSurfaceCache::Get(const std::string& name)
{
    thread::CCriticalLock lock(m_guard);
    const auto found = m_index.find(name);
    if (found == m_index.end()) {
        return {};
    }
    // Splicing relinks the node without moving it, so the iterator stored in m_index stays valid.
    if (found->second != m_entries.begin()) {
        m_entries.splice(m_entries.begin(), m_entries, found->second);
    }
    return found->second->surface;
}

common::CInterfacePtr<ISurface> CSurfaceCache::Add(const std::string& name,
                                                   const common::CInterfacePtr<ISurface>& surface)
{
    ISurface* given = surface.Get();
    if (given == nullptr) {
        return {};
    }
    // Evicted surfaces are released after the lock: freeing a large picture need not hold up the
    // other thread's lookups.
    std::vector<common::CInterfacePtr<ISurface>> evicted;
    common::CInterfacePtr<ISurface> result;
    {
        thread::CCriticalLock lock(m_guard);
        const auto found = m_index.find(name);
        if (found != m_index.end()) {
            return found->second->surface;
        }
        m_entries.push_front(SEntry{name, surface, Cost(*given)});
        m_index.emplace(name, m_entries.begin());
        m_total += m_entries.front().cost;
        while (m_total > m_limit && m_entries.size() > 1) {
            SEntry& last = m_entries.back();
            m_total -= last.cost;
            // The name lives inside the list node, so the map entry goes before pop_back destroys
            // it.
            m_index.erase(last.name);
            evicted.push_back(std::move(last.surface));
            m_entries.pop_back();
        }
        result = surface;
    }
    return result;
}

common::CInterfacePtr<ISurface> CSurfaceCache::TakeEvictable(int64_t cost,
                                                             const std::function<bool(ISurface&)>& fits)
{
    thread::CCriticalLock lock(m_guard);
    // Add evicts from the back until the total is within the limit again, but never the entry it adds.
    int64_t excess = m_total + cost - m_limit;
    // With a limit of 100, a total of 90 and a cost of 30 the excess is 20; if the last entry
    // costs 25 and is refused, the excess falls to -5 and the walk ends.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend() && excess > 0; ++entry) {
        if (fits(*entry->surface.Get())) {
            common::CInterfacePtr<ISurface> taken = std::move(entry->surface);
            m_total -= entry->cost;
            m_index.erase(entry->name);
            // base() of a reverse iterator points one element further on, so the next one's base()
            // names this very entry.
            m_entries.erase(std::next(entry).base());
            return taken;
        }
        excess -= entry->cost;
    }
    return {};
}

int64_t CSurfaceCache::GetTotal()
{
    thread::CCriticalLock lock(m_guard);
    return m_total;
}

size_t CSurfaceCache::GetCount()
{
    thread::CCriticalLock lock(m_guard);
    return m_entries.size();
}

}  // namespace cgmanager
