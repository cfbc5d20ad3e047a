/*
 * Each enabling request restarts the hold, which IsEnabled measures against the clock.
 */
#include "mainsystem/disable_screensaver.h"

namespace mainwindow {

// clock_ is declared before since_, so it is ready for this call.
CDisableScreensaver::CDisableScreensaver(std::function<std::uint32_t()> clock)
    : clock_(std::move(clock)), since_(clock_())
{
}

void CDisableScreensaver::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    if (enabled) {
        since_ = clock_();
    }
}

bool CDisableScreensaver::IsEnabled()
{
    // Unsigned difference: right across the clock's wrap.
    return enabled_ && clock_() - since_ < kHoldTime;
}

}  // namespace mainwindow
