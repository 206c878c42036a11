#include "util/WaitUntil.h"

#include <algorithm>
#include <limits>

#include "platform/Clock.h"

namespace tev {

namespace {

bool Holds(const WaitCondition& condition, void* context) { return condition.HasTarget() && condition(context); }

}  // namespace

bool WaitUntil(const WaitCondition& condition, void* context, std::int64_t limitMilliseconds) {
    if (Holds(condition, context)) return true;
    const std::uint64_t start = platform::MonotonicMilliseconds();
    constexpr std::int64_t kLongWait = 60000;
    std::uint32_t interval = (limitMilliseconds >= 0 && limitMilliseconds < kLongWait)
                                 ? static_cast<std::uint32_t>(limitMilliseconds / 10)
                                 : 1000;
    // A tenth of a limit below 10 ms rounds to nothing, which would spin until the limit.
    if (interval == 0 && limitMilliseconds > 0) interval = 1;
    const std::int64_t deadline = limitMilliseconds < 0 ? std::numeric_limits<std::int64_t>::max() : limitMilliseconds;
    std::int64_t slept = 0;
    for (;;) {
        platform::SleepMilliseconds(interval);
        if (limitMilliseconds >= 0) slept += interval;
        // By the tick counter a sleep can end a little early (Windows, Wine), so the time slept
        // counts too: the condition is asked at most once per interval of the limit.
        const auto ticks = static_cast<std::int64_t>(platform::MonotonicMilliseconds() - start);
        if (std::max(ticks, slept) >= deadline) return false;
        if (Holds(condition, context)) return true;
    }
}

}  // namespace tev
