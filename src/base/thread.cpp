/*
 * Builds the lock, the auto-reset event and the thread handle on the standard mutexes, condition
 * variables and threads. Events and threads keep their state behind m_impl, and a null m_impl
 * means that nothing is held, which their methods test first. Set raises a flag under the event's
 * mutex and wakes both the plain waiters and the waiters that WaitAny has registered; whoever
 * clears the flag first has the signal. A started thread shares its state with its handle and
 * marks it finished after the body returns, which is what Wait looks for, while Join waits for the
 * thread itself.
 */
#include "base/thread.h"

#include <algorithm>
// std::chrono comes with <condition_variable> and <thread>: <chrono> itself does
// not build with a Shift_JIS execution character set.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process_wait.h"

namespace thread {

namespace {

using Clock = std::chrono::steady_clock;

// Turns a time-out into a fixed end time, so waking early and waiting again does not lengthen the
// total wait. No value means to wait without limit.
std::optional<Clock::time_point> DeadlineAfter(uint32_t timeoutMs)
{
    if (timeoutMs == kInfinite) {
        return std::nullopt;
    }
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

}  // namespace

// One thread waiting on several events at once; each event wakes it on Set. Outside the anonymous
// namespace because the event's implementation, a class of the header's, holds a list of them.
struct SEventWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex. It only says that some event was set; the signal itself may already have
    // gone to another waiter.
    bool woken = false;
};

class CCriticalSection::CImpl {
public:
    virtual ~CImpl() = default;
    std::recursive_mutex mutex;
};

CCriticalSection::CCriticalSection() : m_impl(std::make_unique<CImpl>()) {}

CCriticalSection::~CCriticalSection() = default;

void CCriticalSection::Lock()
{
    m_impl->mutex.lock();
}

void CCriticalSection::Unlock()
{
    m_impl->mutex.unlock();
}

CCriticalLock::CCriticalLock(CCriticalSection& section) : m_section(section)
{
    m_section.Lock();
    m_locked = true;
}

CCriticalLock::~CCriticalLock()
{
    Unlock();
}

void CCriticalLock::Unlock()
{
    if (m_locked) {
        // Cleared first, so the destructor does not unlock a second time after an early Unlock.
        // With a recursive mutex a surplus unlock could release a hold taken by an outer scope.
        m_locked = false;
        m_section.Unlock();
    }
}

// Lock order: an event's mutex, then a waiter's mutex; never the reverse.
class CEvent::CImpl {
public:
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
    // Borrowed pointers to objects on the stacks of running WaitAny calls, guarded by mutex. Each
    // must be taken out before its WaitAny returns.
    std::vector<SEventWaiter*> waiters;

    // Reads and clears the flag under one lock, so two waiters cannot both take the same signal.
    bool TryConsume()
    {
        std::lock_guard lock(mutex);
        const bool was = signalled;
        signalled = false;
        return was;
    }
};

CEvent::CEvent() = default;

CEvent::~CEvent()
{
    Close();
}

bool CEvent::Create()
{
    Close();
    m_impl = std::make_unique<CImpl>();
    return true;
}

void CEvent::Close()
{
    // Frees the mutex and the waiter list, so no thread may still be waiting on this event.
    m_impl.reset();
}

void CEvent::Set()
{
    if (!m_impl) {
        return;
    }
    std::lock_guard lock(m_impl->mutex);
    m_impl->signalled = true;
    // Wakes all waiters, but each tests the flag again under the mutex and the first one clears
    // it, so a single Set lets one wait succeed.
    m_impl->cv.notify_all();
    for (SEventWaiter* waiter : m_impl->waiters) {
        std::lock_guard waiterLock(waiter->mutex);
        waiter->woken = true;
        waiter->cv.notify_all();
    }
}

void CEvent::Reset()
{
    if (m_impl) {
        std::lock_guard lock(m_impl->mutex);
        m_impl->signalled = false;
    }
}

bool CEvent::Wait(uint32_t timeoutMs)
{
    if (!m_impl) {
        return false;
    }
    std::unique_lock lock(m_impl->mutex);
    const auto isSignalled = [this] { return m_impl->signalled; };
    if (const auto deadline = DeadlineAfter(timeoutMs)) {
        if (!m_impl->cv.wait_until(lock, *deadline, isSignalled)) {
            return false;
        }
    } else {
        m_impl->cv.wait(lock, isSignalled);
    }
    // The lock is still held since the test, so the signal cannot be taken by someone else in
    // between.
    m_impl->signalled = false;
    return true;
}

int CEvent::WaitAny(std::initializer_list<CEvent*> events, uint32_t timeoutMs)
{
    SEventWaiter waiter;
    std::vector<CImpl*> impls;
    for (CEvent* event : events) {
        // Null entries keep their place, so the returned index matches the caller's list.
        impls.push_back(event != nullptr ? event->m_impl.get() : nullptr);
    }
    // Registration comes before the first test: a Set that arrives between the test and the wait
    // then still finds the waiter.
    for (CImpl* impl : impls) {
        if (impl != nullptr) {
            std::lock_guard lock(impl->mutex);
            impl->waiters.push_back(&waiter);
        }
    }

    const auto deadline = DeadlineAfter(timeoutMs);
    int result = -1;
    for (;;) {
        {
            std::lock_guard lock(waiter.mutex);
            // Cleared before the events are tested. Clearing it afterwards could wipe out a Set
            // that came during the test and leave the thread asleep.
            waiter.woken = false;
        }
        for (size_t i = 0; i < impls.size() && result < 0; ++i) {
            if (impls[i] != nullptr && impls[i]->TryConsume()) {
                result = static_cast<int>(i);
            }
        }
        if (result >= 0) {
            break;
        }
        std::unique_lock lock(waiter.mutex);
        const auto isWoken = [&waiter] { return waiter.woken; };
        if (deadline) {
            // With a time-out of 0 the events are tested once and the wait then ends at once
            // unless a Set came meanwhile. A wake whose signal went to another thread loops round
            // with the same deadline.
            if (!waiter.cv.wait_until(lock, *deadline, isWoken)) {
                break;
            }
        } else {
            waiter.cv.wait(lock, isWoken);
        }
    }

    for (CImpl* impl : impls) {
        if (impl != nullptr) {
            std::lock_guard lock(impl->mutex);
            // Removes every entry for this waiter, so an event listed twice leaves no dangling
            // pointer behind.
            std::erase(impl->waiters, &waiter);
        }
    }
    return result;
}

class CThread::CImpl {
public:
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
};

CThread::CThread() = default;

CThread::~CThread()
{
    Join();
}

bool CThread::Start(Routine routine, void* argument)
{
    if (routine == nullptr) {
        // Ends the previous thread here too, so both overloads leave the handle empty after a
        // missing routine.
        Join();
        return false;
    }
    return Start([routine, argument] { return routine(argument); });
}

bool CThread::Start(std::function<unsigned()> body)
{
    Join();
    if (!body) {
        return false;
    }
    auto impl = std::make_shared<CImpl>();
    m_impl = impl;
    // The new thread waits for this lock, so by the time its body runs the
    // handle is complete and the body may ask whether it is the current thread.
    std::lock_guard startLock(impl->mutex);
    try {
        impl->thread = std::thread([impl, body = std::move(body)]() mutable {
            {
                std::lock_guard lock(impl->mutex);
            }
            // The body's return value is dropped; only the fact that it returned is recorded.
            body();
            std::lock_guard lock(impl->mutex);
            impl->finished = true;
            impl->cv.notify_all();
        });
    } catch (const std::system_error&) {
        // The local impl still owns the state, so the mutex outlives startLock although the handle
        // is emptied here.
        m_impl.reset();
        return false;
    }
    return true;
}

bool CThread::IsRunning() const
{
    if (!m_impl) {
        return false;
    }
    std::lock_guard lock(m_impl->mutex);
    return !m_impl->finished;
}

bool CThread::IsCurrentThread() const
{
    return m_impl && m_impl->thread.get_id() == std::this_thread::get_id();
}

// Leaves the handle in place even on success; Join or the next Start drops it.
bool CThread::Wait(uint32_t timeoutMs)
{
    if (!m_impl) {
        return true;
    }
    if (IsCurrentThread()) {
        return false;
    }
    std::unique_lock lock(m_impl->mutex);
    const auto isFinished = [this] { return m_impl->finished; };
    if (const auto deadline = DeadlineAfter(timeoutMs)) {
        return m_impl->cv.wait_until(lock, *deadline, isFinished);
    }
    m_impl->cv.wait(lock, isFinished);
    return true;
}

void CThread::Join()
{
    if (!m_impl) {
        return;
    }
    // A thread cannot wait for itself; the running body keeps its own
    // reference to the shared state, so letting it go is safe.
    if (IsCurrentThread()) {
        m_impl->thread.detach();
    } else if (m_impl->thread.joinable()) {
        m_impl->thread.join();
    }
    m_impl.reset();
}

void Sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace thread

bool WaitForProcessExit(uint32_t processId, const std::function<void()>& pump)
{
    return platform::WaitForProcessExit(processId, pump);
}
