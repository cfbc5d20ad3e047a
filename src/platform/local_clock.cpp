#include "platform/local_clock.h"

#include <time.h>

namespace platform {

bool GetLocalTimeNow(HostLocalTime& time)
{
    const time_t now = ::time(nullptr);
    return now != static_cast<time_t>(-1) && ToLocalTime(now, time);
}

bool ToLocalTime(int64_t seconds, HostLocalTime& time)
{
    const time_t value = static_cast<time_t>(seconds);
    struct tm local {};
    // The re-entrant form: the static buffer of localtime is shared by every thread.
    if (localtime_r(&value, &local) == nullptr) {
        return false;
    }
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.dayOfWeek = local.tm_wday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    return true;
}

}  // namespace platform
