/*
 * Passes a name to a background load and the result back, with m_lock guarding all the fields. A
 * successful Load leaves the pending name set, so IsLoading stays true until TakeOver moves the
 * result out.
 */
#include "parts/animation/flat_pending_load.h"

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/animation/flat_manager.h"

namespace partsengine {

namespace {
}

void CFlatPendingLoad::Request(const std::string& name)
{
    thread::CCriticalLock lock(m_lock);
    m_pendingName = name;
}

bool CFlatPendingLoad::IsLoading() const
{
    thread::CCriticalLock lock(m_lock);
    return !m_pendingName.empty();
}

void CFlatPendingLoad::Clear()
{
    thread::CCriticalLock lock(m_lock);
    m_pendingName.clear();
    m_loadedName.clear();
    m_loadedData.reset();
}

bool CFlatPendingLoad::Load(CFlatManager& manager)
{
    std::string name;
    {
        thread::CCriticalLock lock(m_lock);
        name = m_pendingName;
    }
    if (name.empty()) {
        return false;
    }
    // Loaded without the lock, so Request and IsLoading need not wait for the file.
    std::shared_ptr<CFlatData> data = manager.GetFlatData(name);
    thread::CCriticalLock lock(m_lock);
    if (!data) {
        // If "b" was requested while "a" was loading, the failure of "a" leaves "b" pending.
        if (m_pendingName == name) {
            m_pendingName.clear();
        }
        lock.Unlock();
        common::DebugOutputLine(common::Format(kFlatNotLoaded, name));
        return false;
    }
    m_loadedName = name;
    m_loadedData = std::move(data);
    return true;
}

bool CFlatPendingLoad::TakeOver(std::string& name, std::shared_ptr<CFlatData>& data)
{
    thread::CCriticalLock lock(m_lock);
    if (!m_loadedData) {
        return false;
    }
    name = std::move(m_loadedName);
    data = std::move(m_loadedData);
    // A moved-from string has an unspecified value, so it is cleared explicitly.
    m_loadedName.clear();
    m_loadedData.reset();
    if (m_pendingName == name) {
        m_pendingName.clear();
    }
    return true;
}

}  // namespace partsengine
