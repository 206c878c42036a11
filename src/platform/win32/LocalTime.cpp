/*
 * Takes a single UTC reading and derives the local date, time and offset from it, so that they all
 * describe one instant. If a conversion fails, the stamp is returned with its initial values.
 */
#include "platform/LocalTime.h"

#include <windows.h>

#include "platform/File.h"
#include "platform/win32/FileTimeTicks.h"

namespace platform {

LocalTimestamp CurrentLocalTime() {
    FILETIME utcFile;
    GetSystemTimePreciseAsFileTime(&utcFile);
    SYSTEMTIME utc;
    SYSTEMTIME local;
    FILETIME localFile;
    LocalTimestamp stamp;
    if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !SystemTimeToFileTime(&local, &localFile)) {
        return stamp;
    }
    // The zone's offset is what separates the two readings of the same instant; msvcrt's
    // strftime has no numeric %z.
    constexpr auto kTicksPerSecond = static_cast<std::int64_t>(kFileTimeTicksPerSecond);
    const auto utcTicks = static_cast<std::int64_t>(FileTimeTicks(utcFile));
    const std::int64_t utcSeconds = utcTicks / kTicksPerSecond;
    const std::int64_t localSeconds = static_cast<std::int64_t>(FileTimeTicks(localFile)) / kTicksPerSecond;
    stamp.year = local.wYear;
    stamp.month = local.wMonth;
    stamp.day = local.wDay;
    stamp.hour = local.wHour;
    stamp.minute = local.wMinute;
    stamp.second = local.wSecond;
    // Taken from the UTC ticks because SYSTEMTIME stops at milliseconds. A tick is 100
    // nanoseconds, so 1234567 ticks past the second give 123456.
    stamp.microsecond = (utcTicks % kTicksPerSecond) / 10;
    // Positive when local time is ahead: 7200 seconds give 120, and -18000 give -300.
    stamp.utcOffsetMinutes = static_cast<int>((localSeconds - utcSeconds) / 60);
    return stamp;
}

}  // namespace platform
