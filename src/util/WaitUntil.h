#pragma once

#include <cstdint>

#include "util/Callable.h"

namespace tev {

// Called with the caller's context pointer; true ends the wait.
using WaitCondition = Callable<void*, bool>;

// Polls the condition until it holds (true) or the limit in milliseconds passes (false); a
// negative limit waits for ever. The poll interval is a tenth of a limit below a minute (at
// least a millisecond) and one second otherwise; an empty condition never holds.
bool WaitUntil(const WaitCondition& condition, void* context, std::int64_t limitMilliseconds);

}  // namespace tev
