/*
 * Routes each error text either straight to a notice or into a shared queue. A single
 * function-local report object holds the state: the flag and the thread id are atomics, and the
 * section guards only the queue. A deferred scope clears the flag, and its end restores it and
 * drains the queue.
 */
#include "engine3d/core/engine_error.h"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "base/thread.h"
#include "base/user_notice.h"

namespace lumboengine {

namespace {

struct SErrorReport {
    std::atomic<bool> immediate{true};
    std::atomic<std::thread::id> mainThread{};
    thread::CCriticalSection section;
    std::vector<std::string> pending;
};

SErrorReport& Report()
{
    static SErrorReport report;
    return report;
}

}  // namespace

bool ReportEngineError(const std::string& text)
{
    SErrorReport& report = Report();
    if (report.immediate.load() && report.mainThread.load() == std::this_thread::get_id()) {
        usernotice::Error(text);
        return false;
    }
    thread::CCriticalLock lock(report.section);
    report.pending.push_back(text);
    return false;
}

void RecordMainThread()
{
    Report().mainThread.store(std::this_thread::get_id());
}

void ForgetMainThread()
{
    Report().mainThread.store(std::thread::id());
}

// The exchange reads and clears the flag in one step, so an inner scope saves false and its end
// keeps the outer one queueing.
CDeferredErrorScope::CDeferredErrorScope() : m_savedImmediate(Report().immediate.exchange(false)) {}

CDeferredErrorScope::~CDeferredErrorScope()
{
    SErrorReport& report = Report();
    report.immediate.store(m_savedImmediate);
    std::vector<std::string> taken;
    {
        // Taken under the lock but shown after it, so reporting threads do not wait for the
        // notice.
        thread::CCriticalLock lock(report.section);
        taken = std::exchange(report.pending, {});
    }
    if (taken.empty()) {
        return;
    }
    std::string joined;
    for (const std::string& text : taken) {
        joined += text;
        joined += '\n';
    }
    usernotice::Error(joined);
}

}  // namespace lumboengine
