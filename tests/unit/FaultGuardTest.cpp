#include "util/FaultGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/FaultGuard.h"
#include "support/ChildProcess.h"
#include "support/Faults.h"
#include "support/TestEnvironment.h"

namespace tev {

namespace {

using testing_support::BusErrorAddress;
using tev::CallWithFaultGuard;
using tev::SystemException;

// The code of the SystemException that the call threw; 0 when it threw none.
template <typename F>
std::uint32_t FaultCodeOf(F&& f) {
    try {
        CallWithFaultGuard(std::forward<F>(f));
    } catch (const SystemException& fault) {
        return fault.Code();
    }
    return 0;
}

struct FaultCase {
    const char* name;
    void (*raise)();
    std::uint32_t code;
};

void ReadBusErrorAddress() { static_cast<void>(*BusErrorAddress()); }

const FaultCase kFaults[] = {
    {"access violation", [] { testing_support::WriteThroughNull(); }, 0xC0000005},
    {"illegal instruction", [] { testing_support::ExecuteIllegalInstruction(); }, 0xC000001D},
    {"integer division by zero", [] { testing_support::DivideByZero(); }, 0xC0000094},
    {"bus error", &ReadBusErrorAddress, 0x80000002},
};

bool CanRaise(const FaultCase& fault) { return fault.raise != &ReadBusErrorAddress || BusErrorAddress(); }

TEST(FaultGuard, EachProcessorFaultBecomesASystemExceptionWithItsWindowsCode) {
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        if (!CanRaise(fault)) continue;  // no bus error on x86 Windows
        try {
            CallWithFaultGuard(fault.raise);
            ADD_FAILURE() << "no exception";
        } catch (const SystemException& exception) {
            EXPECT_EQ(exception.Code(), fault.code);
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(fault.code));
            EXPECT_NE(std::string(exception.what()).find(hex), std::string::npos) << exception.what();
        }
    }
}

TEST(FaultGuard, TheThreadGoesOnWorkingAfterManyFaults) {
    for (int round = 0; round < 200; ++round) {
        const auto& fault = kFaults[round % 3];
        ASSERT_EQ(FaultCodeOf(fault.raise), fault.code) << "round " << round;
    }
    EXPECT_EQ(CallWithFaultGuard([] { return 41 + 1; }), 42);
    std::vector<int> grown(1000, 7);  // the heap and the stack are in order
    EXPECT_EQ(grown.back(), 7);
}

TEST(FaultGuard, ScopeBoundCleanUpOutsideTheCallRuns) {
    int cleanedUp = 0;
    struct CleanUp {
        int& count;
        ~CleanUp() { ++count; }
    };
    try {
        CleanUp cleanUp{cleanedUp};
        CallWithFaultGuard([] { testing_support::WriteThroughNull(); });
    } catch (const SystemException&) {
    }
    EXPECT_EQ(cleanedUp, 1);
}

TEST(FaultGuard, ResultsAndExceptionsPassThroughUnchanged) {
    int target = 5;
    int& same = CallWithFaultGuard([&]() -> int& { return target; });
    EXPECT_EQ(&same, &target);
    EXPECT_EQ(CallWithFaultGuard([] { return std::string("text"); }), "text");
    bool ran = false;
    CallWithFaultGuard([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_THROW(CallWithFaultGuard([]() -> int { throw std::runtime_error("thrown inside"); }), std::runtime_error);
    // After an exception the guard is gone: the next fault is still caught by a new one.
    EXPECT_EQ(FaultCodeOf([] { testing_support::DivideByZero(); }), 0xC0000094u);
}

TEST(FaultGuard, NestedGuardsEachCatchTheirOwnFault) {
    std::uint32_t inner = 0;
    const std::uint32_t outer = FaultCodeOf([&] {
        inner = FaultCodeOf([] { testing_support::ExecuteIllegalInstruction(); });
        testing_support::WriteThroughNull();
    });
    EXPECT_EQ(inner, 0xC000001Du);
    EXPECT_EQ(outer, 0xC0000005u);
}

TEST(FaultGuard, ConcurrentFaultsEachStayInTheirOwnGuard) {
    std::atomic<int> caught{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (FaultCodeOf([] { testing_support::WriteThroughNull(); }) == 0xC0000005) ++caught;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(caught.load(), 200);
}

TEST(FaultGuard, EveryExceptionRaisedInsideBecomesASystemExceptionWithItsCode) {
    if (!testing_support::OnWindows()) GTEST_SKIP() << "only Windows raises exceptions by code";
    // Any code of an application's own, and what another compiler's C++ throw raises.
    for (const std::uint32_t code : {0xE0000001u, 0xE06D7363u, 0x20000001u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FaultCodeOf([code] { testing_support::RaiseSoftwareException(code); }), code);
    }
}

TEST(FaultGuard, AStackOverflowIsCaughtEveryTime) {
    // A signal reports the overflow as the access violation it is; Windows has a code of its own.
    const std::uint32_t expected =
        testing_support::OnWindows() ? platform::kFaultStackOverflow : platform::kFaultAccessViolation;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(FaultCodeOf([] { testing_support::OverflowTheStack(); }), expected) << "round " << round;
    }
    EXPECT_EQ(FaultCodeOf([] { testing_support::WriteThroughNull(); }), platform::kFaultAccessViolation);
}

TEST(FaultGuard, AFaultTheCalledCodeHandlesItselfStaysItsOwn) {
    platform::InstallFaultGuard();
    bool unreadable = false;
    EXPECT_EQ(FaultCodeOf([&] { unreadable = testing_support::ReadsAsUnreadable(reinterpret_cast<void*>(0x10)); }), 0u);
    EXPECT_TRUE(unreadable) << "the called code saw its own fault";
}

// The library's own C++ exceptions unwind through the guard's frame untouched (on Windows
// GCC raises them as exceptions of its own through the same frame handlers).
TEST(FaultGuard, CxxExceptionsPassThroughTheGuardItself) {
    struct Thrown {
        int value;
    };
    try {
        platform::RunWithFaultGuard([](void*) { throw Thrown{7}; }, nullptr);
        ADD_FAILURE() << "the guard swallowed the exception";
    } catch (const Thrown& thrown) {
        EXPECT_EQ(thrown.value, 7);
    }
    // The guard left no frame behind: the next fault lands in its own guard.
    EXPECT_EQ(FaultCodeOf([] { testing_support::DivideByZero(); }), 0xC0000094u);
}

TEST(SystemExceptionText, NamesKnownCodesAndShowsOthersInHex) {
    EXPECT_STREQ(SystemException(0xC06D007E).what(), "System exception 0xC06D007E (module not found)");
    EXPECT_STREQ(SystemException(0xC0000094).what(), "System exception 0xC0000094 (integer division by zero)");
    EXPECT_STREQ(SystemException(0x1234).what(), "System exception 0x00001234");
}

// A fault outside every guard must reach the handler that was there before the guard's.
class FaultOutsideAGuard : public testing::TestWithParam<const char*> {};

TEST_P(FaultOutsideAGuard, ReachesTheHostsOwnHandler) {
    const auto probe = testing_support::TestProgramFolder() /
                       (std::string("fault-guard-probe") + (testing_support::OnWindows() ? ".exe" : ""));
    EXPECT_EQ(testing_support::RunProgram(probe, {GetParam()}), 42);
}

INSTANTIATE_TEST_SUITE_P(Probe, FaultOutsideAGuard, testing::Values("previous-handler", "other-thread"));

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's own fault handler comes first and ends the program with its report.
constexpr bool kSanitizerHandlesFaults = true;
#else
constexpr bool kSanitizerHandlesFaults = false;
#endif

TEST(FaultOutsideAnyHandler, TakesTheDefaultCourse) {
    if (testing_support::OnWindows()) GTEST_SKIP() << "an unhandled fault starts Wine's debugger";
    const auto probe = testing_support::TestProgramFolder() / "fault-guard-probe";
    const int status = testing_support::RunProgram(probe, {"default"});
    if (kSanitizerHandlesFaults) {
        EXPECT_TRUE(status > 0 && status != 2 && status != 3 && status != 4) << status;
    } else {
        EXPECT_EQ(status, 128 + 11);  // SIGSEGV
    }
}

}  // namespace

}  // namespace tev
