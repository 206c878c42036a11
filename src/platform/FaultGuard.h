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
constexpr std::uint32_t kFaultStackOverflow = 0xC00000FD;

// Runs body(context) and returns 0, or the code of what body left unhandled: on Windows every
// exception raised inside it (a processor fault, RaiseException with any code, another
// compiler's C++ exception, a stack overflow), elsewhere a processor fault on this thread. The
// guard acts only on what the code it called did not handle itself, as structured exception
// handling does: a fault that code catches with a handler of its own (a frame handler on
// Windows, a signal handler installed after the guard's elsewhere) stays its own.
//
// The thread resumes here without running anything between this call and the fault: body
// must hold no object with a destructor across the faulting call, and locks taken in between
// stay taken. A C++ exception thrown by body passes through. Guards nest; a fault outside any
// guard, or on another thread, goes to whatever handler was installed before the guard's (a
// host's own crash reporter keeps working).
std::uint32_t RunWithFaultGuard(void (*body)(void*), void* context);

// Puts the guard's process-wide handlers in place if they are not yet (off Windows its signal
// handlers; Windows needs none). Called before a library whose calls are guarded is loaded, so
// that a handler that library installs for its own faults comes before the guard's. The
// handlers are removed when the module that holds the guard is unloaded.
void InstallFaultGuard() noexcept;

}  // namespace platform
