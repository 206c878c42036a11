/*
 * Raises processor faults on purpose, using volatile objects or a trap builtin so that the
 * faulting operation stays in the program.
 */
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

namespace {

// Deeper than any stack: the limit only keeps the compiler from calling the recursion endless.
volatile unsigned long gDepthLimit = ~0ul;

__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) unsigned long Recurse(unsigned long depth) {
    // Being volatile, the frame must really be written, so each level uses up stack. The addition
    // after the inner call returns keeps the recursion from being a plain tail call.
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == gDepthLimit) return static_cast<unsigned long>(frame[0]);
    return Recurse(depth + 1) + static_cast<unsigned long>(frame[0]);
}

}  // namespace

void OverflowTheStack() { Recurse(0); }

}  // namespace testing_support
