// A process of its own for what a test process cannot undo: it installs a host's crash
// handler before the fault guard's, then faults where no guard applies.
//   fault-guard-probe previous-handler  guarded fault, then an unguarded one: exits 42 from the
//                                       host's handler
//   fault-guard-probe other-thread      a thread faults while the main thread is guarded: 42
//   fault-guard-probe default           (not Windows) no host handler: dies of SIGSEGV
// Exit 3 when the guarded fault was not reported as an access violation, 4 when an unguarded
// fault returned, 2 for a usage error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/FaultGuard.h"
#include "support/HostCrashHandler.h"

namespace {

constexpr int kHostHandlerStatus = 42;

__attribute__((no_sanitize("address", "thread", "undefined"))) void WriteThroughNull(void*) {
    volatile int* volatile target = nullptr;
    *target = 1;
}

void FaultOnAnotherThread(void*) {
    std::thread faulting([] { WriteThroughNull(nullptr); });
    faulting.join();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const bool withHostHandler = std::strcmp(argv[1], "default") != 0;
    if (withHostHandler) testing_support::InstallHostCrashHandler(kHostHandlerStatus);
    if (platform::RunWithFaultGuard(&WriteThroughNull, nullptr) != platform::kFaultAccessViolation) return 3;
    if (std::strcmp(argv[1], "other-thread") == 0) {
        platform::RunWithFaultGuard(&FaultOnAnotherThread, nullptr);
    } else {
        WriteThroughNull(nullptr);
    }
    return 4;
}
