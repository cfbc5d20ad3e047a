// The engine's millisecond clock and the timer-resolution switch.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace thread {

// Milliseconds that never decrease, also across threads. The 32-bit reading
// wraps after about 49.7 days like the system's millisecond timer; callers
// take unsigned differences of two readings, which stay right across the wrap.
uint32_t GetMilliseconds();
// The same clock without the wrap.
uint64_t GetMilliseconds64();

// Linux timers and sleeps already run at millisecond resolution, so these only
// keep the on/off state that start-up and shut-down switch.
void EnableHighTimerResolution();
void RestoreTimerResolution();
bool IsHighTimerResolutionEnabled();

// The clock behind GetMilliseconds over any millisecond source, so tests can
// drive it past the 32-bit wrap or feed it a source that steps back.
class CMillisecondClock {
public:
    explicit CMillisecondClock(std::function<uint64_t()> source);
    CMillisecondClock(const CMillisecondClock&) = delete;
    CMillisecondClock& operator=(const CMillisecondClock&) = delete;

    // The largest source reading seen so far, taken after this call's reading.
    uint64_t Now64();
    uint32_t Now() { return static_cast<uint32_t>(Now64()); }

private:
    std::function<uint64_t()> m_source;
    std::atomic<uint64_t> m_largest{0};
};

}  // namespace thread
