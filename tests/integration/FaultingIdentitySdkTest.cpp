// Identity SDKs that raise or fault inside a call and handle nothing (tests/doubles/fault-sdk),
// and one that handles its own faults, loaded by the library as a deployment has them: what
// the SDK leaves unhandled answers 7 and the host goes on; what it handles itself stays its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "integration/IdentityMessagesFixture.h"

namespace {

using namespace identity_messages;

class FaultingIdentitySdk : public IdentityMessages {
protected:
    // The library with the SDK variant beside it; the library loads the SDK itself, on the
    // first identity SDK request.
    void HostWith(const char* variant) {
        fs::copy_file(TestProgramFolder() / "doubles" / variant / kIdentitySdk, app_.Path() / kIdentitySdk);
        Host(SsoBackEnd::kNone, false);
    }

    // What the SDK does in its next calls: the same module as the library's, for its control.
    void Act(const char* action) {
        if (!control_) {
            std::string reason;
            identitySdk_ = platform::LoadModule((app_.Path() / kIdentitySdk).u16string(), &reason);
            ASSERT_NE(identitySdk_, nullptr) << reason;
            control_ = reinterpret_cast<const char* (*)(const char*)>(
                platform::FindModuleSymbol(identitySdk_, "fault_sdk_control"));
            ASSERT_NE(control_, nullptr);
        }
        ASSERT_NE(control_(action), nullptr) << action;
    }

    const char* (*control_)(const char*) = nullptr;
};

std::string FailureLine(std::uint32_t code) {
    char text[96];
    std::snprintf(text, sizeof text, "Failed to get user_id Error code: %u (0x%08x) - ", static_cast<unsigned>(code),
                  static_cast<unsigned>(code));
    return text;
}

TEST_F(FaultingIdentitySdk, WhatItLeavesUnhandledAnswers7AndTheNextRequestIsServed) {
    HostWith("fault-sdk");
    const bool windows = testing_support::OnWindows();
    const std::uint32_t overflow = windows ? 0xC00000FDu : 0xC0000005u;
    struct Case {
        const char* action;
        std::uint32_t code;
        bool onlyWindows;
    };
    const Case cases[] = {
        {"access-violation", 0xC0000005u, false},
        {"stack-overflow", overflow, false},
        {"stack-overflow", overflow, false},  // the guard page is back after the first
        {"raise", 0xE0000001u, true},
        {"foreign-c++", 0xE06D7363u, true},
    };
    for (const Case& c : cases) {
        if (c.onlyWindows && !windows) continue;  // only Windows raises exceptions by code
        SCOPED_TRACE(c.action);
        Act(c.action);
        LogCapture fresh;
        const Answer failed = Send("GetUserID", "{'idsdk': true}");
        EXPECT_EQ(failed.Code(), 7) << failed.Shown();
        EXPECT_TRUE(LoggedStartingWith(kLogError, FailureLine(c.code)));
        Act("none");
        const Answer served = Send("GetUserID", "{'idsdk': true}");
        EXPECT_EQ(served.Code(), 0) << served.Shown();
        EXPECT_EQ(served.UserInfo("user_id"), "fault-sdk-user");
    }
}

TEST_F(FaultingIdentitySdk, AFaultItHandlesItselfGivesItsOwnAnswer) {
    // On Windows it probes with IsBadReadPtr; elsewhere with a SIGSEGV handler it installs when
    // it is loaded, after the library's guard.
    HostWith("fault-sdk-self-handling");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Answer answer = Send("GetUserID", "{'idsdk': true}");
        EXPECT_EQ(answer.Code(), 0) << answer.Shown();
        EXPECT_EQ(answer.UserInfo("user_id"), "probe-survived");
    }
}

}  // namespace
