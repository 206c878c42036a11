#pragma once

namespace testing_support {

// Each raises the processor fault it names; none returns normally. Kept out of line so that
// the compiler cannot see the fault coming and replace it, and out of the sanitizers' sight,
// whose checks would stop the program before the fault.
void WriteThroughNull();
void ExecuteIllegalInstruction();
int DivideByZero();

// An address whose reading raises a bus error, or null where a user program cannot make one
// (x86 Windows does not check alignment, and has no mapping that ends inside a page).
const volatile char* BusErrorAddress();

}  // namespace testing_support
