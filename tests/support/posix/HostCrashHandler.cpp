/*
 * Makes a segmentation fault end the process with a chosen status, stored before the handler is
 * installed. _exit may be called in a signal handler and runs no exit handlers.
 */
#include "support/HostCrashHandler.h"

#include <signal.h>
#include <unistd.h>

namespace testing_support {

namespace {

volatile sig_atomic_t gStatus = 1;

void OnSegmentationFault(int) { _exit(gStatus); }

}  // namespace

void InstallHostCrashHandler(int status) {
    gStatus = status;
    struct sigaction action {};
    action.sa_handler = &OnSegmentationFault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}

}  // namespace testing_support
