#pragma once

namespace testing_support {

// Installs what a host's crash reporter would: a process-wide handler of access violations
// that ends the process with the status.
void InstallHostCrashHandler(int status);

}  // namespace testing_support
