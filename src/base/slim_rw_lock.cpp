/*
 * Keeps the whole lock in one atomic word that both writers and readers sleep on. A writer swaps
 * zero for kWriter, and readers add one each while that bit is clear. Taking the lock uses acquire
 * order and releasing it uses release order, so a new holder sees the previous holder's writes.
 */
#include "base/slim_rw_lock.h"

namespace common {

void CSlimRWLock::lock() noexcept
{
    uint32_t expected = 0;
    while (!state_.compare_exchange_weak(expected, kWriter, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
        // A weak exchange may fail even at zero; waiting on zero then could sleep with the lock
        // free, so that case just retries.
        if (expected != 0) {
            state_.wait(expected, std::memory_order_relaxed);
        }
        // The failed exchange wrote the seen value here, and only zero may be swapped.
        expected = 0;
    }
}

bool CSlimRWLock::try_lock() noexcept
{
    uint32_t expected = 0;
    return state_.compare_exchange_strong(expected, kWriter, std::memory_order_acquire,
                                          std::memory_order_relaxed);
}

void CSlimRWLock::unlock() noexcept
{
    state_.store(0, std::memory_order_release);
    // Readers and writers share the word, so all are woken to compete again.
    state_.notify_all();
}

void CSlimRWLock::lock_shared() noexcept
{
    uint32_t state = state_.load(std::memory_order_relaxed);
    for (;;) {
        if ((state & kWriter) != 0) {
            state_.wait(state, std::memory_order_relaxed);
            state = state_.load(std::memory_order_relaxed);
            continue;
        }
        // Failure reloads state, so the writer bit is tested again.
        if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
            return;
        }
    }
}

bool CSlimRWLock::try_lock_shared() noexcept
{
    uint32_t state = state_.load(std::memory_order_relaxed);
    while ((state & kWriter) == 0) {
        if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void CSlimRWLock::unlock_shared() noexcept
{
    // Only a writer waits for the count to fall, and it can only enter at zero.
    if (state_.fetch_sub(1, std::memory_order_release) == 1) {
        state_.notify_all();
    }
}

}  // namespace common
