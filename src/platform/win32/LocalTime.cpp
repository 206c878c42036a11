#include "platform/LocalTime.h"

#include <windows.h>

namespace platform {

namespace {

std::int64_t ToTicks(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<std::int64_t>(value.QuadPart);
}

}  // namespace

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
    constexpr std::int64_t kTicksPerSecond = 10000000;
    const std::int64_t utcTicks = ToTicks(utcFile);
    const std::int64_t utcSeconds = utcTicks / kTicksPerSecond;
    const std::int64_t localSeconds = ToTicks(localFile) / kTicksPerSecond;
    stamp.year = local.wYear;
    stamp.month = local.wMonth;
    stamp.day = local.wDay;
    stamp.hour = local.wHour;
    stamp.minute = local.wMinute;
    stamp.second = local.wSecond;
    stamp.microsecond = (utcTicks % kTicksPerSecond) / 10;
    stamp.utcOffsetMinutes = static_cast<int>((localSeconds - utcSeconds) / 60);
    return stamp;
}

}  // namespace platform
