/*
 * One worker thread takes counted jobs from a list guarded by m_guard and runs them outside that
 * lock. A push adds to the list and sets the wake event; Run sleeps until that or the stop event
 * is set. m_current and m_busy mark the job in progress, and Cancel and WaitIdle poll them to
 * learn that it has ended. Stopping leaves the list alone, so the next Start carries on with it.
 */
#include "base/worker_thread.h"

namespace thread {

CWorkerQueueThread::~CWorkerQueueThread()
{
    Stop();
    CCriticalLock lock(m_guard);
    // Moved out first so that a job whose destructor pushes again does not
    // change the list while it is being emptied.
    auto queued = std::move(m_queue);
    queued.clear();
    m_queue.clear();
    m_current.Reset();
}

bool CWorkerQueueThread::Start()
{
    Stop();
    // Run may wait on both events in its first pass, so they must exist before the thread does.
    if (!m_stopEvent.Create() || !m_wakeEvent.Create()) {
        m_wakeEvent.Close();
        m_stopEvent.Close();
        return false;
    }
    if (!m_worker.Start([this] { return Run(); })) {
        m_wakeEvent.Close();
        m_stopEvent.Close();
        return false;
    }
    return true;
}

bool CWorkerQueueThread::IsRunning() const
{
    return m_worker.IsRunning();
}

void CWorkerQueueThread::Push(IWorkerThread* job)
{
    if (job == nullptr) {
        return;
    }
    {
        CCriticalLock lock(m_guard);
        m_queue.emplace_back(job);
    }
    m_wakeEvent.Set();
}

void CWorkerQueueThread::PushRange(const std::vector<IWorkerThread*>& jobs)
{
    {
        CCriticalLock lock(m_guard);
        for (IWorkerThread* job : jobs) {
            if (job != nullptr) {
                m_queue.emplace_back(job);
            }
        }
    }
    m_wakeEvent.Set();
}

void CWorkerQueueThread::Cancel(IWorkerThread* job)
{
    {
        CCriticalLock lock(m_guard);
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->Get() == job) {
                m_queue.erase(it);
                return;
            }
        }
    }
    // A job cancelling itself would wait for its own end.
    if (m_worker.IsCurrentThread()) {
        return;
    }
    for (;;) {
        {
            CCriticalLock lock(m_guard);
            // An idle worker has an empty m_current, which a null job would match for ever.
            if (job == nullptr || m_current.Get() != job) {
                return;
            }
        }
        Sleep(1);
    }
}

void CWorkerQueueThread::WaitIdle()
{
    // m_busy stays 1 while a job runs, so a job waiting here would never see it drop.
    if (m_worker.IsCurrentThread()) {
        return;
    }
    for (;;) {
        {
            CCriticalLock lock(m_guard);
            if (m_queue.empty() && m_busy == 0) {
                return;
            }
        }
        if (!IsRunning()) {
            return;
        }
        Sleep(1);
    }
}

void CWorkerQueueThread::Stop()
{
    if (m_worker.IsRunning()) {
        m_stopEvent.Set();
        m_worker.Wait();
    }
    m_worker.Join();
    m_wakeEvent.Close();
    m_stopEvent.Close();
}

void CWorkerQueueThread::ClearQueue()
{
    std::list<common::CInterfacePtr<IWorkerThread>> dropped;
    {
        CCriticalLock lock(m_guard);
        dropped.swap(m_queue);
    }
    // Released outside the lock: a job's destructor may push again.
}

bool CWorkerQueueThread::IsWorkPending()
{
    CCriticalLock lock(m_guard);
    return !m_queue.empty() || m_busy != 0;
}

unsigned CWorkerQueueThread::Run()
{
    for (;;) {
        // The list is looked at before sleeping, so jobs left from before Start need no new wake.
        // Index 0 is the stop event.
        if (!IsWorkPending() && CEvent::WaitAny({&m_stopEvent, &m_wakeEvent}) == 0) {
            return 0;
        }
        // Checked before every job, so a stop is honoured even with jobs queued.
        if (m_stopEvent.Wait(0)) {
            return 0;
        }
        {
            CCriticalLock lock(m_guard);
            // A wake can come without a job, as after a PushRange of nulls.
            if (m_queue.empty()) {
                continue;
            }
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            // Set under the lock that popped the job, or WaitIdle could see an empty list and no
            // busy worker in between.
            m_busy.exchange(1);
        }
        m_current.Get()->Run();
        {
            CCriticalLock lock(m_guard);
            m_current.Reset();
        }
        // Cleared after the release, so WaitIdle does not report idle while the queue still holds
        // the job.
        m_busy.exchange(0);
    }
}

}  // namespace thread
