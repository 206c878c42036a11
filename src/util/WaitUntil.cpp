#include "util/WaitUntil.h"

#include <limits>

#include "platform/Clock.h"

namespace {

bool Holds(const WaitCondition& condition, void* context) { return condition.HasTarget() && condition(context); }

}  // namespace

bool WaitUntil(const WaitCondition& condition, void* context, std::int64_t limitMilliseconds) {
    if (Holds(condition, context)) return true;
    const std::uint64_t start = platform::MonotonicMilliseconds();
    constexpr std::int64_t kLongWait = 60000;
    const std::uint32_t interval = (limitMilliseconds >= 0 && limitMilliseconds < kLongWait)
                                       ? static_cast<std::uint32_t>(limitMilliseconds / 10)
                                       : 1000;
    const std::int64_t deadline = limitMilliseconds < 0 ? std::numeric_limits<std::int64_t>::max() : limitMilliseconds;
    for (;;) {
        platform::SleepMilliseconds(interval);
        const auto elapsed = static_cast<std::int64_t>(platform::MonotonicMilliseconds() - start);
        if (elapsed >= deadline) return false;
        if (Holds(condition, context)) return true;
    }
}
