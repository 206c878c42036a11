#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What a failed load or lookup leaves as the thread's last error, in Windows numbering on every
// target, so that callers treat it alike everywhere.
inline constexpr std::uint32_t kModuleNotFound = 126;
inline constexpr std::uint32_t kProcedureNotFound = 127;

// The calling thread's last error. On Windows the system's own; elsewhere a per-thread code
// (Windows numbering) that the platform layer sets, with the platform's reason text if any.
std::uint32_t GetThreadLastError();
void SetThreadLastError(std::uint32_t code, const std::string& reason = {});

// The system's message for a code, as the platform gives it (on Windows with its trailing
// line break); empty when there is none. Windows honours ignoreInserts; elsewhere it is moot.
std::u16string SystemMessage(std::uint32_t code, bool ignoreInserts);

}  // namespace platform
