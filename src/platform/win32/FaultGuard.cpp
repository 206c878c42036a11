// The guard is a frame handler on the guard's own frame (FaultGuardFrame.c): the system asks it
// only about exceptions that the code it called left unhandled, after that code's own frame
// handlers. A vectored handler would run before those and take over faults the callee
// handles itself.
#include "platform/FaultGuard.h"

#include <windows.h>

#include "platform/win32/FaultGuardFrame.h"

namespace platform {

namespace {

// Native thread-local storage: mingw's thread_local may allocate on a thread's first use,
// which the filter, running wherever an exception was raised, must not do.
class Installation {
public:
    Installation() { tevFaultGuardSlot = TlsAlloc(); }
    ~Installation() {
        if (tevFaultGuardSlot != TLS_OUT_OF_INDEXES) TlsFree(tevFaultGuardSlot);
        tevFaultGuardSlot = TLS_OUT_OF_INDEXES;
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    static bool Ready() {
        static Installation installation;
        return tevFaultGuardSlot != TLS_OUT_OF_INDEXES;
    }
};

}  // namespace

void InstallFaultGuard() noexcept {}

std::uint32_t RunWithFaultGuard(void (*body)(void*), void* context) {
    if (!Installation::Ready()) {
        body(context);
        return 0;
    }
    return static_cast<std::uint32_t>(TevRunInFaultGuardFrame(body, context));
}

}  // namespace platform
