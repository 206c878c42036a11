/*
 * Probes an address by reading it under a temporary SIGSEGV handler that jumps back out of the
 * fault. The handler and landing place are process-wide, so probes must not overlap.
 */
#include <setjmp.h>
#include <signal.h>

#include "support/Faults.h"

namespace testing_support {

namespace {

sigjmp_buf gLanding;

void LeaveTheRead(int) { siglongjmp(gLanding, 1); }

}  // namespace

bool RaiseSoftwareException(std::uint32_t) { return false; }

__attribute__((no_sanitize("address", "thread", "undefined"))) bool ReadsAsUnreadable(const volatile void* address) {
    struct sigaction own {};
    own.sa_handler = &LeaveTheRead;
    sigemptyset(&own.sa_mask);
    struct sigaction previous {};
    sigaction(SIGSEGV, &own, &previous);
    // Volatile, so that its value is still defined after the jump.
    volatile bool unreadable = true;
    // The 1 saves the signal mask; the jump then unblocks SIGSEGV, which is blocked inside its
    // handler.
    if (sigsetjmp(gLanding, 1) == 0) {
        static_cast<void>(*static_cast<const volatile int*>(address));
        unreadable = false;
    }
    sigaction(SIGSEGV, &previous, nullptr);
    return unreadable;
}

}  // namespace testing_support
