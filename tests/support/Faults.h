#pragma once

#include <cstdint>

namespace testing_support {

// Each raises the processor fault it names; none returns normally. Kept out of line so that
// the compiler cannot see the fault coming and replace it, and out of the sanitizers' sight,
// whose checks would stop the program before the fault.
void WriteThroughNull();
void ExecuteIllegalInstruction();
int DivideByZero();
// Recurses until the thread's stack overflows.
void OverflowTheStack();
// Raises a software exception with the code (RaiseException) where there are such (Windows);
// elsewhere returns false at once.
bool RaiseSoftwareException(std::uint32_t code);

// Reads the address the way code that handles its own faults does (IsBadReadPtr on Windows;
// elsewhere with a SIGSEGV handler of its own, installed for the read and removed after it):
// true when it could not be read.
bool ReadsAsUnreadable(const volatile void* address);

// An address whose reading raises a bus error, or null where a user program cannot make one
// (x86 Windows does not check alignment, and has no mapping that ends inside a page).
const volatile char* BusErrorAddress();

}  // namespace testing_support
