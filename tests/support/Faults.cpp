#include "support/Faults.h"

namespace testing_support {

__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) void WriteThroughNull() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

__attribute__((noinline)) void ExecuteIllegalInstruction() { __builtin_trap(); }

__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) int DivideByZero() {
    volatile int zero = 0;
    volatile int one = 1;
    return one / zero;
}

}  // namespace testing_support
