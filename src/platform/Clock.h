#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an unspecified start; never jumps with the wall clock.
std::uint64_t MonotonicMilliseconds();

// Blocks the calling thread; 0 gives up the rest of the time slice.
void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace platform
