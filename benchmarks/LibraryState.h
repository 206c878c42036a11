#pragma once

#include <benchmark/benchmark.h>

namespace tev::bench {

// The message the benchmarks send: its answer starts as a copy of the request, as the identity
// messages' answers do, and carries code 0.
inline constexpr char kEchoMessage[] = "Echo";

// Setup hooks: a fresh library state (Initialize once, the echo handler registered) whose logger
// is at INFO without callback, or at DEV with a host callback that reads every line.
void QuietLibrary(const benchmark::State&);
void DevLogLibrary(const benchmark::State&);

}  // namespace tev::bench
