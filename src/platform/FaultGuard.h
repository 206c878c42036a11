#pragma once

#include <cstdint>

namespace platform {

// Windows exception codes of the processor faults the guard turns into results. Other targets
// report their signals with these codes too.
constexpr std::uint32_t kFaultAccessViolation = 0xC0000005;
constexpr std::uint32_t kFaultInPageError = 0xC0000006;
constexpr std::uint32_t kFaultIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kFaultPrivilegedInstruction = 0xC0000096;
constexpr std::uint32_t kFaultIntegerDivideByZero = 0xC0000094;
constexpr std::uint32_t kFaultIntegerOverflow = 0xC0000095;
constexpr std::uint32_t kFaultDatatypeMisalignment = 0x80000002;

// Runs body(context) and returns 0, or the fault's code when a processor fault happened inside
// it on this thread. The thread then resumes here by a long jump: nothing between this call and
// the fault is unwound, so body must hold no object with a destructor across the faulting
// call, and locks taken in between stay taken. Guards nest; a fault outside any guard, or on
// another thread, goes to whatever handler was installed before the guard's (a host's own
// crash reporter keeps working). The guard's handler is installed on first use and removed
// when the module that holds it is unloaded. A handler installed later in front of it sees the
// guarded faults first.
std::uint32_t RunWithFaultGuard(void (*body)(void*), void* context) noexcept;

}  // namespace platform
