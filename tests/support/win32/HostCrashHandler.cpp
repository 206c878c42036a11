/*
 * Makes an exception that nothing handles end the process with a status chosen beforehand.
 */
#include "support/HostCrashHandler.h"

#include <windows.h>

namespace testing_support {

namespace {

volatile LONG gStatus = 1;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS*) {
    ExitProcess(static_cast<UINT>(gStatus));
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallHostCrashHandler(int status) {
    // Set before the filter is installed, so the filter finds the caller's status.
    gStatus = status;
    SetUnhandledExceptionFilter(&OnUnhandledException);
}

}  // namespace testing_support
