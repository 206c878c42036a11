#pragma once

#include <cstdint>
#include <string>

namespace platform {

bool IsDebuggerAttached();
std::uint32_t CurrentProcessId();
std::uint64_t CurrentThreadId();

// Full path of the executable that started this process; empty when unknown.
std::u16string HostExecutablePath();

}  // namespace platform
