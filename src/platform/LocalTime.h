#pragma once

#include <cstdint>

namespace platform {

struct LocalTimestamp {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t microsecond = 0;  // within the second
    int utcOffsetMinutes = 0;      // east of UTC is positive
};

// The current local time, read once, with microsecond resolution.
LocalTimestamp CurrentLocalTime();

}  // namespace platform
