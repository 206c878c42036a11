#pragma once

#include <cstdint>
#include <string>

namespace platform {

bool IsDebuggerAttached();
std::uint32_t CurrentProcessId();
std::uint64_t CurrentThreadId();

// True once the process has begun to exit and other threads may have been ended mid-work
// (Windows ends them before libraries are told to unload); never true elsewhere, where threads
// run on while the process exits.
bool ProcessIsExiting();

// Full path of the executable that started this process; empty when unknown.
std::u16string HostExecutablePath();

}  // namespace platform
