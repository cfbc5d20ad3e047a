/*
 * Paces frames by sleeping out the rest of each one, or thins them by letting updates pass without
 * a picture. Both share the clock reading in last_. While skipping is in force, Wait returns at
 * once and NextUpdateBuilds restarts the timing.
 */
#include "graphics/frame_skipper.h"

#include "base/clock.h"
#include "base/main_system_services.h"
#include "base/thread.h"

namespace vosket {

uint32_t CFrameSkipper::Now() const
{
    return timer_ != nullptr ? timer_->GetTime() : thread::GetMilliseconds();
}

void CFrameSkipper::Restart()
{
    last_ = Now();
    carried_ = 0.0f;
}

void CFrameSkipper::Start(ITimer* timer, SleepFunction sleep)
{
    timer_ = timer;
    sleep_ = std::move(sleep);
    Restart();
}

void CFrameSkipper::Sleep(uint32_t milliseconds)
{
    if (sleep_) {
        sleep_(milliseconds);
    } else {
        thread::Sleep(milliseconds);
    }
}

bool CFrameSkipper::Wait()
{
    if (!limiter_ || IsSkipping()) {
        return false;
    }
    const float x = static_cast<float>(Now() - last_) + carried_;
    carried_ = x;
    if (x < kFrameMilliseconds) {
        const auto ms = static_cast<uint32_t>(kFrameMilliseconds - x);
        Sleep(ms);
        carried_ = kFrameMilliseconds - (static_cast<float>(ms) + x);
        // Read after the sleep, so the next frame's elapsed time leaves the sleep out.
        last_ = Now();
        return true;
    }
    carried_ = 0.0f;
    last_ = Now();
    return false;
}

bool CFrameSkipper::NextUpdateBuilds()
{
    if (!IsSkipping()) {
        return true;
    }
    ++skipCounter_;
    // With an interval of 10, nine calls return false and the tenth builds.
    if (skipCounter_ < skipInterval_) {
        Restart();
        return false;
    }
    skipCounter_ = 0;
    return true;
}

void CFrameSkipper::SetLimiter(bool on)
{
    // Setting the same state again must not restart a frame already being timed.
    if (on == limiter_) {
        return;
    }
    limiter_ = on;
    if (on) {
        Restart();
    }
}

}  // namespace vosket
