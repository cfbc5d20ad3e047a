// The locked interface pointer through which members, globals and containers hold interfaces.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "base/slim_rw_lock.h"

namespace common {

// Holds one reference to an object, or nothing. Copies take the holder's lock
// shared, changes take it exclusive; the object itself is never locked. A borrowed
// read (Get) is one atomic load: the lock would only keep the pointer from
// changing while it is read, and the object may go the moment it returns either
// way. Code that runs inside a Release made by the holder (the object's
// destructor) must not use the same holder: the lock is not re-entrant.
//
// The integer parameter only tells otherwise identical holder types apart.
template <class I, int Tag = 0>
class CInterfacePtr {
public:
    constexpr CInterfacePtr() noexcept = default;

    // Adopts: the caller's reference passes to the holder.
    explicit CInterfacePtr(I* pointer) noexcept : pointer_(pointer) {}

    // Shares: the holder takes a reference of its own.
    static CInterfacePtr Share(I* pointer) noexcept
    {
        if (pointer != nullptr) {
            pointer->AddRef();
        }
        return CInterfacePtr(pointer);
    }

    CInterfacePtr(CInterfacePtr&& other) noexcept
    {
        std::unique_lock lock(other.lock_);
        pointer_.store(other.pointer_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.pointer_.store(nullptr, std::memory_order_release);
    }

    CInterfacePtr(const CInterfacePtr& other) noexcept
    {
        // Shared, so no change can release the object between the read and the AddRef.
        std::shared_lock lock(other.lock_);
        I* pointer = other.pointer_.load(std::memory_order_relaxed);
        if (pointer != nullptr) {
            pointer->AddRef();
        }
        pointer_.store(pointer, std::memory_order_relaxed);
    }

    // No lock: nothing may use a holder while it is destroyed.
    ~CInterfacePtr()
    {
        I* old = pointer_.load(std::memory_order_relaxed);
        pointer_.store(nullptr, std::memory_order_relaxed);
        if (old != nullptr) {
            old->Release();
        }
    }

    void Reset() noexcept
    {
        std::unique_lock lock(lock_);
        I* old = pointer_.load(std::memory_order_relaxed);
        pointer_.store(nullptr, std::memory_order_release);
        if (old != nullptr) {
            old->Release();
        }
    }

    // Adopts the pointer after releasing the held object. Given the held pointer
    // itself, the holder's reference is dropped and the caller's is kept.
    void Reset(I* pointer) noexcept
    {
        std::unique_lock lock(lock_);
        I* old = pointer_.load(std::memory_order_relaxed);
        pointer_.store(nullptr, std::memory_order_release);
        if (old != nullptr) {
            old->Release();
        }
        pointer_.store(pointer, std::memory_order_release);
    }

    // Shares the pointer. The new reference is taken before the old one is
    // dropped, so an object kept alive only by the old one survives the swap.
    CInterfacePtr& operator=(I* pointer) noexcept
    {
        std::unique_lock lock(lock_);
        I* old = pointer_.load(std::memory_order_relaxed);
        if (pointer != old) {
            if (pointer != nullptr) {
                pointer->AddRef();
            }
            pointer_.store(pointer, std::memory_order_release);
            if (old != nullptr) {
                old->Release();
            }
        }
        return *this;
    }

    // Both holders are locked together with deadlock avoidance, so two threads
    // assigning two holders to each other cannot block each other for good.
    CInterfacePtr& operator=(const CInterfacePtr& other) noexcept
    {
        if (&other == this) {
            return *this;
        }
        std::scoped_lock lock(other.lock_, lock_);
        I* pointer = other.pointer_.load(std::memory_order_relaxed);
        I* old = pointer_.load(std::memory_order_relaxed);
        if (pointer != old) {
            if (pointer != nullptr) {
                pointer->AddRef();
            }
            pointer_.store(pointer, std::memory_order_release);
            if (old != nullptr) {
                old->Release();
            }
        }
        return *this;
    }

    // When both hold the same object nothing moves and both keep their reference.
    CInterfacePtr& operator=(CInterfacePtr&& other) noexcept
    {
        if (&other == this) {
            return *this;
        }
        std::scoped_lock lock(other.lock_, lock_);
        I* pointer = other.pointer_.load(std::memory_order_relaxed);
        I* old = pointer_.load(std::memory_order_relaxed);
        if (pointer != old) {
            pointer_.store(pointer, std::memory_order_release);
            other.pointer_.store(nullptr, std::memory_order_release);
            if (old != nullptr) {
                old->Release();
            }
        }
        return *this;
    }

    // Borrowed: valid only while the holder (or another reference) keeps the object.
    I* Get() const noexcept { return pointer_.load(std::memory_order_acquire); }

    I* operator->() const noexcept { return Get(); }

    explicit operator bool() const noexcept { return Get() != nullptr; }

    // The caller now owns the reference.
    I* Detach() noexcept
    {
        std::unique_lock lock(lock_);
        I* pointer = pointer_.load(std::memory_order_relaxed);
        pointer_.store(nullptr, std::memory_order_release);
        return pointer;
    }

private:
    std::atomic<I*> pointer_{nullptr};
    mutable CSlimRWLock lock_;
};

}  // namespace common
