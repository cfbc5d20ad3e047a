// A reader/writer lock of one word that needs no set-up: all zero is unlocked.
#pragma once

#include <atomic>
#include <cstdint>

namespace common {

// Meets the standard Lockable and SharedLockable requirements, so it works with
// std::unique_lock, std::shared_lock and std::scoped_lock. Not re-entrant and not
// fair: a steady stream of readers can hold off a writer, as with the system lock
// it stands in for.
class CSlimRWLock {
public:
    constexpr CSlimRWLock() noexcept = default;
    CSlimRWLock(const CSlimRWLock&) = delete;
    CSlimRWLock& operator=(const CSlimRWLock&) = delete;

    void lock() noexcept;
    bool try_lock() noexcept;
    void unlock() noexcept;

    void lock_shared() noexcept;
    bool try_lock_shared() noexcept;
    void unlock_shared() noexcept;

private:
    static constexpr uint32_t kWriter = 0x80000000u;

    // kWriter when held exclusively, otherwise the number of shared holders.
    std::atomic<uint32_t> state_{0};
};

}  // namespace common
