#pragma once

#include <cstdint>

namespace tev::bench {

// The C heap of this program counts what is in use while a count runs (operator new, the
// library's blocks and rapidjson's pools all end up there). Outside a count it costs one
// relaxed load per call, so the threaded benchmarks are not slowed by shared counters.
// One count at a time, on one thread.
void StartHeapCount();
// The highest number of bytes in use, above what was in use at the start, since StartHeapCount.
std::int64_t StopHeapCount();

}  // namespace tev::bench
