/*
 * Reads the wall clock once and splits it into local calendar fields, so the microseconds belong
 * to the same instant; if the conversion fails, a default LocalTimestamp is returned.
 */
#include "platform/LocalTime.h"

#include <time.h>

namespace platform {

LocalTimestamp CurrentLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    LocalTimestamp stamp;
    if (!localtime_r(&now.tv_sec, &local)) return stamp;
    stamp.year = local.tm_year + 1900;
    stamp.month = local.tm_mon + 1;
    stamp.day = local.tm_mday;
    stamp.hour = local.tm_hour;
    stamp.minute = local.tm_min;
    stamp.second = local.tm_sec;
    stamp.microsecond = now.tv_nsec / 1000;
    // tm_gmtoff is seconds east of UTC: 19800 gives 330.
    stamp.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return stamp;
}

}  // namespace platform
