// The worker-queue thread: one thread running counted jobs one after another.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "base/thread.h"

// A job of a worker-queue thread. Jobs are counted objects born with a count
// of 1, which the creator hands to the queue.
class IWorkerThread : public IInterface {
public:
    virtual void Run() = 0;

protected:
    ~IWorkerThread() = default;
};

namespace thread {

// A job that calls one member function of a target, keeping the target alive
// with a reference of its own until the job is gone.
template <class T, class R = bool>
class CLockedWorkerThread : public common::SuicideRefCounter<IWorkerThread> {
public:
    using Method = R (T::*)();

    CLockedWorkerThread(T* target, Method method)
        : m_target(common::CInterfacePtr<T>::Share(target)), m_method(method)
    {
    }
    ~CLockedWorkerThread() override { m_target.Reset(); }

    void Run() override
    {
        if (T* target = m_target.Get()) {
            (target->*m_method)();
        }
    }

private:
    common::CInterfacePtr<T> m_target;
    Method m_method;
};

// A job that runs a callable held by value; its captures are the job's fields.
template <class F>
class CWorkerThread : public common::SuicideRefCounter<IWorkerThread> {
public:
    explicit CWorkerThread(F function) : m_function(std::move(function)) {}

    void Run() override { m_function(); }

private:
    F m_function;
};

// Runs pushed jobs first in, first out on one worker thread. Owners start it
// lazily (IsRunning, then Start before a push) and make no job when the start
// fails. A job must not stop the queue that runs it.
class CWorkerQueueThread {
public:
    CWorkerQueueThread() = default;
    ~CWorkerQueueThread();
    CWorkerQueueThread(const CWorkerQueueThread&) = delete;
    CWorkerQueueThread& operator=(const CWorkerQueueThread&) = delete;

    // Stops any running worker first; jobs still queued run on the new one.
    bool Start();
    bool IsRunning() const;

    // Adopt the caller's reference to each job; null jobs are ignored.
    void Push(IWorkerThread* job);
    void PushRange(const std::vector<IWorkerThread*>& jobs);

    // Takes a queued job out without running it; for the running job, returns
    // once it has finished; for any other job, returns at once. Jobs are
    // compared by identity.
    void Cancel(IWorkerThread* job);

    // Returns once no job is queued or running, or at once when no worker
    // runs (queued jobs would never start).
    void WaitIdle();

    // Lets the running job finish and ends the worker; queued jobs stay queued.
    void Stop();
    // Drops every queued job without running it; the running one goes on.
    void ClearQueue();
    // A job is queued or running.
    bool IsWorkPending();

private:
    unsigned Run();

    CCriticalSection m_guard;
    std::list<common::CInterfacePtr<IWorkerThread>> m_queue;
    common::CInterfacePtr<IWorkerThread> m_current;
    CEvent m_stopEvent;
    CEvent m_wakeEvent;
    CThread m_worker;
    std::atomic<int32_t> m_busy{0};
};

}  // namespace thread
