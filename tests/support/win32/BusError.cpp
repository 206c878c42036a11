/*
 * Offers no bus-error address on Windows: the pointer returned is always null.
 */
#include "support/Faults.h"

namespace testing_support {

const volatile char* BusErrorAddress() { return nullptr; }

}  // namespace testing_support
