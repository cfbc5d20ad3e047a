#include "base/clock.h"

// <chrono> itself does not build with a Shift_JIS execution character set (its
// duration suffixes hold a micro sign); <thread> brings the clocks without them.
#include <thread>
#include <utility>

namespace thread {

namespace {

uint64_t SteadyMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

CMillisecondClock& EngineClock()
{
    static CMillisecondClock clock(SteadyMilliseconds);
    return clock;
}

std::atomic<bool> g_highResolution{false};

}  // namespace

CMillisecondClock::CMillisecondClock(std::function<uint64_t()> source) : m_source(std::move(source)) {}

uint64_t CMillisecondClock::Now64()
{
    const uint64_t reading = m_source();
    uint64_t largest = m_largest.load();
    while (reading > largest && !m_largest.compare_exchange_weak(largest, reading)) {
    }
    return reading > largest ? reading : largest;
}

uint32_t GetMilliseconds()
{
    return EngineClock().Now();
}

uint64_t GetMilliseconds64()
{
    return EngineClock().Now64();
}

void EnableHighTimerResolution()
{
    g_highResolution = true;
}

void RestoreTimerResolution()
{
    g_highResolution = false;
}

bool IsHighTimerResolutionEnabled()
{
    return g_highResolution;
}

}  // namespace thread
