// The wall clock in the user's time zone.
#pragma once

#include <cstdint>

#include "platform/host_fs.h"

namespace platform {

// Now, in local time (a leap second reads as second 60); false when the system
// cannot tell.
bool GetLocalTimeNow(HostLocalTime& time);
// Seconds since the epoch in local time; false when the system cannot tell.
bool ToLocalTime(int64_t seconds, HostLocalTime& time);

}  // namespace platform
