/*
 * Reads the milliseconds since system start, which clock changes leave alone, and sleeps.
 */
#include "platform/Clock.h"

#include <windows.h>

namespace platform {

std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace platform
