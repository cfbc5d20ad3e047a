// The hand-over of a flat sprite's background load between the main thread,
// which asks for a name and takes the result over, and the flat manager's
// worker, which loads it. Name and data travel together under one lock, so the
// flat taken over always carries the name it was loaded under.
#pragma once

#include <memory>
#include <string>

#include "base/thread.h"
#include "parts/animation/flat_data.h"

namespace partsengine {

class CFlatManager;

class CFlatPendingLoad {
public:
    // Main thread: the name the next background load is to read.
    void Request(const std::string& name);
    // True from a request until its flat is taken over or its load fails.
    bool IsLoading() const;
    void Clear();

    // Worker: loads the name asked for when it runs. A failure clears that
    // request and writes the debug line, so nobody waits for it.
    bool Load(CFlatManager& manager);

    // Main thread: a finished load's name and data, once; the request stays
    // open when a newer name was asked for meanwhile.
    bool TakeOver(std::string& name, std::shared_ptr<CFlatData>& data);

private:
    mutable thread::CCriticalSection m_lock;
    std::string m_pendingName;
    std::string m_loadedName;
    std::shared_ptr<CFlatData> m_loadedData;
};

}  // namespace partsengine
