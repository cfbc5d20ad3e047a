/*
 * Counts frames on a millisecond clock and turns them into a rate once 1000 ms have passed; Start
 * sets the first interval's beginning.
 */
#include "graphics/fps.h"

#include "base/clock.h"
#include "base/main_system_services.h"

namespace vosket {

uint32_t CFPS::Now() const
{
    return timer_ != nullptr ? timer_->GetTime() : thread::GetMilliseconds();
}

void CFPS::Start(ITimer* timer)
{
    timer_ = timer;
    count_ = 0;
    fps_ = 0.0f;
    start_ = Now();
}

void CFPS::Count()
{
    ++count_;
    const uint32_t now = Now();
    const uint32_t elapsed = now - start_;
    if (elapsed > 999) {
        // 61 frames in 1016 ms give about 60.04.
        fps_ = static_cast<float>(static_cast<double>(count_) * 1000.0 / static_cast<double>(elapsed));
        count_ = 0;
        start_ = now;
    }
}

}  // namespace vosket
