#pragma once

#include <windows.h>

#include <cstdint>

namespace platform {

// A FILETIME as one number: 100-nanosecond ticks since 1601-01-01 UTC.
inline std::uint64_t FileTimeTicks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace platform
