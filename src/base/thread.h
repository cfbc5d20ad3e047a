// Locks, events and thread handles shared by the main thread and the workers.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace thread {

// Time-out meaning "wait until it happens".
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A lock one thread holds at a time; the holder may take it again.
class CCriticalSection {
public:
    class CImpl;

    CCriticalSection();
    virtual ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock();
    void Unlock();

private:
    std::unique_ptr<CImpl> m_impl;
};

// Holds a section for the lifetime of the scope, or until Unlock.
class CCriticalLock {
public:
    explicit CCriticalLock(CCriticalSection& section);
    ~CCriticalLock();
    CCriticalLock(const CCriticalLock&) = delete;
    CCriticalLock& operator=(const CCriticalLock&) = delete;

    // Leaves the section before the scope ends; the destructor then does nothing.
    void Unlock();

private:
    bool m_locked = false;
    CCriticalSection& m_section;
};

// A value together with the section that guards it. Callers lock Section()
// around every access to Value().
template <class T>
class CCriticalObject {
public:
    CCriticalObject() = default;
    explicit CCriticalObject(T value) : m_value(std::move(value)) {}
    virtual ~CCriticalObject() = default;
    CCriticalObject(const CCriticalObject&) = delete;
    CCriticalObject& operator=(const CCriticalObject&) = delete;

    T& Value() { return m_value; }
    const T& Value() const { return m_value; }
    CCriticalSection& Section() const { return m_section; }

private:
    T m_value{};
    mutable CCriticalSection m_section;
};

// An unnamed auto-reset event: a successful wait consumes the signal.
class CEvent {
public:
    class CImpl;

    CEvent();
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Replaces any event held with a new, unsignalled one.
    bool Create();
    void Close();
    bool IsCreated() const { return m_impl != nullptr; }

    // Both do nothing when no event is held.
    void Set();
    void Reset();

    // True when the event was signalled within the time-out (the signal is
    // consumed); false on time-out or when no event is held.
    bool Wait(uint32_t timeoutMs = kInfinite);

    // Waits until one of the events is signalled and consumes that signal.
    // Events are tested in list order, so the first signalled one wins. Returns
    // its index, or -1 on time-out. Null or closed events never signal.
    static int WaitAny(std::initializer_list<CEvent*> events, uint32_t timeoutMs = kInfinite);

private:
    std::unique_ptr<CImpl> m_impl;
};

// A thread handle; the thread is joined before a new start and on destruction.
class CThread {
public:
    using Routine = unsigned (*)(void*);
    class CImpl;

    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    bool Start(Routine routine, void* argument);
    bool Start(std::function<unsigned()> body);

    bool IsStarted() const { return m_impl != nullptr; }
    // True while a started thread has not returned.
    bool IsRunning() const;
    // True when the calling thread is the one this handle started.
    bool IsCurrentThread() const;
    // True when the thread has returned within the time-out (or none is held).
    // Called on the thread itself it returns false at once: it cannot end while waiting.
    bool Wait(uint32_t timeoutMs = kInfinite);
    // Waits for the thread without time-out and drops the handle.
    void Join();

private:
    // Shared with the running thread, so a handle dropped on its own thread
    // can let the thread finish detached.
    std::shared_ptr<CImpl> m_impl;
};

// Sleeps the calling thread.
void Sleep(uint32_t milliseconds);

}  // namespace thread

// Waits until the process with the given id has ended, calling pump between
// checks so the caller's window stays responsive. True once the process has
// ended or when it cannot be watched at all (it is already gone); false when
// its state cannot be read.
bool WaitForProcessExit(uint32_t processId, const std::function<void()>& pump = {});
