#pragma once

#include <cstdint>

namespace platform {

// A failed POSIX call becomes the thread's last error as this base plus errno. The base is
// the bit that Windows leaves to applications, so no Windows code (126 and the like, which
// the platform layer also uses) can be mistaken for an errno value.
inline constexpr std::uint32_t kErrnoErrorBase = 0x20000000;
inline constexpr std::uint32_t kErrnoErrorMask = 0xFFFF0000;

// Records the current errno as the thread's last error.
void RecordErrnoAsLastError();

}  // namespace platform
