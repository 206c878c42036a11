/*
 * Checks how durations are written, how UTC stamps are parsed and how WaitUntil polls a condition.
 * The waiting tests count the calls of a condition and measure the time passed. Elapsed time is
 * only bounded from below, since a busy machine may sleep longer than asked but not shorter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "support/TestEnvironment.h"
#include "util/Time.h"
#include "util/WaitUntil.h"

namespace tev {

namespace {

TEST(FormatDuration, WritesTheTwoLargestUnits) {
    // Units that are zero are passed over, so 172800005 gives days and milliseconds. Anything
    // after the second unit is dropped, not rounded: 3723000 is 1 hour, 2 minutes and 3 seconds,
    // and the seconds vanish. A month counts as 30 days and a year as 365. All but "infinite"
    // begin with a space.
    const std::pair<std::int64_t, const char*> cases[] = {
        {-1, "infinite"},
        {-86400000, "infinite"},
        {0, " 0 millisecond"},
        {1, " 1 millisecond"},
        {999, " 999 milliseconds"},
        {1500, " 1 second 500 milliseconds"},
        {15000, " 15 seconds"},
        {60000, " 1 minute"},
        {3723000, " 1 hour 2 minutes"},
        {86400000, " 1 day"},
        {172800005, " 2 days 5 milliseconds"},
        {2592000000, " 1 month"},
        {31536000000 + 2 * 2592000000 + 5000, " 1 year 2 months"},
        {31536000000 * 3 + 86400000, " 3 years 1 day"},
    };
    for (const auto& [milliseconds, text] : cases) EXPECT_EQ(FormatDuration(milliseconds), text) << milliseconds;
}

TEST(ParseUtcTimestamp, ReadsTheIsoFormWithZuluOnly) {
    // 0 is the answer for text that does not parse. What follows the "Z" is ignored, but a
    // fraction or an offset in its place is not accepted. The stamp from 2038 is one second past
    // what a signed 32-bit count can hold.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"2024-02-29T12:00:00Z", 1709208000},
        {"1970-01-01T00:00:01Z", 1},
        {"2038-01-19T03:14:08Z", 2147483648},
        {"2024-02-29T12:00:00Zanything", 1709208000},
        {"2024-02-29 12:00:00Z", 0},
        {"2024-02-29T12:00:00.5Z", 0},
        {"2024-02-29T12:00:00+01:00", 0},
        {"2024-02-29T12:00:00", 0},
        {"2024-02-29T12:00Z", 0},
        {"", 0},
        {"garbage", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseUtcTimestamp(text), expected) << text;
}

TEST(ParseUtcTimestamp, IsTheSameInEveryTimeZoneAndSeason) {
    // A zone with daylight saving: stamps on both sides of the change keep their UTC meaning.
    testing_support::ScopedEnvironment zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C library take up the changed TZ. A parser that went by local time would then be
    // off by 3600 seconds in January and 7200 in July.
    tzset();
    EXPECT_EQ(ParseUtcTimestamp("2024-01-15T08:30:00Z"), 1705307400);
    EXPECT_EQ(ParseUtcTimestamp("2024-07-15T08:30:00Z"), 1721032200);
}

// Counts its calls and holds from the given call on (never with 0).
struct Condition {
    // The tests fill this by position, so the order of the two fields matters: {0, 3} means no
    // calls yet and holding from the third.
    int calls = 0;
    int holdsFrom = 0;
    static bool Check(void*& context, void*) {
        auto* self = static_cast<Condition*>(context);
        // The call is counted before the comparison, so a holdsFrom of 1 holds at the very first
        // check.
        ++self->calls;
        return self->holdsFrom != 0 && self->calls >= self->holdsFrom;
    }
};

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(WaitUntil, AConditionThatHoldsEndsTheWaitAtOnce) {
    Condition condition{0, 1};
    // The limit of a minute would make a needless wait plain to see.
    EXPECT_TRUE(WaitUntil(WaitCondition(&Condition::Check, nullptr), &condition, 60000));
    EXPECT_EQ(condition.calls, 1);
}

TEST(WaitUntil, PollsATenthOfTheLimitUntilTheConditionHolds) {
    // The checks fall at about 0, 200 and 400 ms, a tenth of 2000 apart, so the third call cannot
    // come before 400 ms.
    Condition condition{0, 3};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil(WaitCondition(&Condition::Check, nullptr), &condition, 2000));
    EXPECT_EQ(condition.calls, 3);
    EXPECT_GE(MillisecondsSince(start), 400) << "two polls of 200 ms";
}

TEST(WaitUntil, GivesUpAtTheLimitWithoutAskingAgain) {
    Condition condition;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitUntil(WaitCondition(&Condition::Check, nullptr), &condition, 300));
    EXPECT_GE(MillisecondsSince(start), 300);
    // The lower bound is loose because slow polls of 30 ms each may leave room for fewer checks
    // than the full count.
    EXPECT_GE(condition.calls, 2);
    EXPECT_LE(condition.calls, 10) << "once at the start and after at most nine of the ten polls";
}

TEST(WaitUntil, ZeroLimitAsksOnceAndEmptyConditionNeverHolds) {
    Condition condition;
    EXPECT_FALSE(WaitUntil(WaitCondition(&Condition::Check, nullptr), &condition, 0));
    EXPECT_EQ(condition.calls, 1);
    const auto start = std::chrono::steady_clock::now();
    // An empty condition does not cut the wait short: the full limit still passes before the
    // answer is false.
    EXPECT_FALSE(WaitUntil(WaitCondition(), nullptr, 200));
    EXPECT_GE(MillisecondsSince(start), 200);
}

TEST(WaitUntil, LimitsBelowTenMillisecondsPollAMillisecondApart) {
    // A tenth of these limits is 0 in whole milliseconds, which would make the loop spin without a
    // pause; the upper bound on the calls catches that.
    for (const std::int64_t limit : {1, 2, 5, 9}) {
        Condition condition;
        EXPECT_FALSE(WaitUntil(WaitCondition(&Condition::Check, nullptr), &condition, limit));
        EXPECT_GE(condition.calls, 1) << limit;
        EXPECT_LE(condition.calls, 1 + limit) << "once at the start and at most once per millisecond of " << limit;
    }
}

TEST(WaitUntil, NoLimitPollsEverySecond) {
    std::atomic<int> calls{0};
    const auto start = std::chrono::steady_clock::now();
    // The condition must come to hold, as a limit of -1 would otherwise never let the test end.
    // The first check comes at once and the second a full poll later, hence the 1000 ms below.
    const WaitCondition condition(WaitCondition::FunctionObject([&calls](void*&) { return ++calls == 2; }));
    EXPECT_TRUE(WaitUntil(condition, nullptr, -1));
    EXPECT_EQ(calls, 2);
    EXPECT_GE(MillisecondsSince(start), 1000);
}

}  // namespace

}  // namespace tev
