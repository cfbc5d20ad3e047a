// The locked interface pointer through which members, globals and containers hold interfaces.
#pragma once

#include <mutex>
#include <shared_mutex>

#include "base/slim_rw_lock.h"

namespace common {

// Holds one reference to an object, or nothing. Reads take the holder's lock
// shared, changes take it exclusive; the object itself is never locked. Code that
// runs inside a Release made by the holder (the object's destructor) must not use
// the same holder: the lock is not re-entrant.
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
        pointer_ = other.pointer_;
        other.pointer_ = nullptr;
    }

    CInterfacePtr(const CInterfacePtr& other) noexcept
    {
        std::shared_lock lock(other.lock_);
        pointer_ = other.pointer_;
        if (pointer_ != nullptr) {
            pointer_->AddRef();
        }
    }

    ~CInterfacePtr() { Reset(); }

    void Reset() noexcept
    {
        std::unique_lock lock(lock_);
        I* old = pointer_;
        pointer_ = nullptr;
        if (old != nullptr) {
            old->Release();
        }
    }

    // Adopts the pointer after releasing the held object. Given the held pointer
    // itself, the holder's reference is dropped and the caller's is kept.
    void Reset(I* pointer) noexcept
    {
        std::unique_lock lock(lock_);
        I* old = pointer_;
        pointer_ = nullptr;
        if (old != nullptr) {
            old->Release();
        }
        pointer_ = pointer;
    }

    // Shares the pointer. The new reference is taken before the old one is
    // dropped, so an object kept alive only by the old one survives the swap.
    CInterfacePtr& operator=(I* pointer) noexcept
    {
        std::unique_lock lock(lock_);
        if (pointer != pointer_) {
            if (pointer != nullptr) {
                pointer->AddRef();
            }
            I* old = pointer_;
            pointer_ = pointer;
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
        if (other.pointer_ != pointer_) {
            if (other.pointer_ != nullptr) {
                other.pointer_->AddRef();
            }
            I* old = pointer_;
            pointer_ = other.pointer_;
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
        if (other.pointer_ != pointer_) {
            I* old = pointer_;
            pointer_ = other.pointer_;
            other.pointer_ = nullptr;
            if (old != nullptr) {
                old->Release();
            }
        }
        return *this;
    }

    // Borrowed: valid only while the holder (or another reference) keeps the object.
    I* Get() const noexcept
    {
        std::shared_lock lock(lock_);
        return pointer_;
    }

    I* operator->() const noexcept { return Get(); }

    explicit operator bool() const noexcept { return Get() != nullptr; }

    // The caller now owns the reference.
    I* Detach() noexcept
    {
        std::unique_lock lock(lock_);
        I* pointer = pointer_;
        pointer_ = nullptr;
        return pointer;
    }

private:
    I* pointer_ = nullptr;
    mutable CSlimRWLock lock_;
};

}  // namespace common
