/*
 * Raises a chosen exception and probes whether an int can be read at an address.
 */
#include <windows.h>

#include "support/Faults.h"

namespace testing_support {

bool RaiseSoftwareException(std::uint32_t code) {
    RaiseException(code, 0, 0, nullptr);
    // Reached only if a handler continues the execution.
    return true;
}

bool ReadsAsUnreadable(const volatile void* address) {
    return IsBadReadPtr(const_cast<const void*>(address), sizeof(int)) != 0;
}

}  // namespace testing_support
