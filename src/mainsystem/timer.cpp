/*
 * Elapsed milliseconds, taken as the clock's reading minus a movable start.
 */
#include "mainsystem/timer.h"

#include "base/clock.h"

namespace mainsystem {

CTimer::CTimer() : start_(thread::GetMilliseconds()) {}

std::uint32_t CTimer::GetTime()
{
    // The unsigned difference survives a wrap: start 0xFFFFFFF0 and now 0x10 give 32.
    return thread::GetMilliseconds() - start_;
}

void CTimer::Start()
{
    start_ = thread::GetMilliseconds();
}

}  // namespace mainsystem
