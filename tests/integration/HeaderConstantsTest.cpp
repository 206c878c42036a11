// The header's named result codes and log levels are what the loaded library answers and logs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "integration/IdentityMessagesFixture.h"

namespace {

using namespace identity_messages;

// Takes the library through situations that end in different result codes and compares each answer
// with the header's constant and its name. Each row picks an SSO back end, may run a script first
// (null runs none), then sends one message. A second test works from the log instead: it provokes
// lines of known text and checks the level each arrives with and that level's name. Both rely on
// the IdentityMessages fixture to host the library and send to it.
struct ResultCodeCase {
    const char* label;
    SsoBackEnd sso;
    const char* script;
    const char* message;
    const char* request;
    TevSDK_ReturnCode code;
    const char* name;
};

// IdentityMessages already brings testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class HeaderResultCodes : public IdentityMessages, public testing::WithParamInterface<ResultCodeCase> {};

TEST_P(HeaderResultCodes, AreTheCodesTheLibraryAnswers) {
    const ResultCodeCase& c = GetParam();
    Host(c.sso);
    if (c.script) Script(c.script);
    const Answer answer = Send(c.message, c.request);
    EXPECT_EQ(answer.Code(), c.code) << answer.Shown();
    ASSERT_NE(TevSDK_ReturnCodeName(c.code), nullptr);
    EXPECT_STREQ(TevSDK_ReturnCodeName(c.code), c.name);
    EXPECT_NE(TevSDK_ReturnCodeMeaning(c.code), nullptr);
}

// Labels become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EachSituation, HeaderResultCodes,
    testing::Values(ResultCodeCase{"signed_in", SsoBackEnd::kDouble, "{'signed_in': true}", "GetUserID",
                                   "{'idsdk': true}", TEVSDK_OK, "OK"},
                    ResultCodeCase{"no_such_message", SsoBackEnd::kDouble, nullptr, "NoSuchMessage", "{}",
                                   TEVSDK_NO_HANDLER, "NO_HANDLER"},
                    ResultCodeCase{"no_sso_services_library", SsoBackEnd::kNone, nullptr, "Login", "{}",
                                   TEVSDK_LIBRARY_FAILURE, "LIBRARY_FAILURE"},
                    ResultCodeCase{"identity_sdk_call_gives_no_code", SsoBackEnd::kDouble,
                                   "{'signed_in': true, 'fail': {'idsdk_get_user_info': 0}}", "GetUserID",
                                   "{'idsdk': true}", TEVSDK_IDSDK_UNAVAILABLE, "IDSDK_UNAVAILABLE"}),
    [](const testing::TestParamInfo<ResultCodeCase>& test) { return std::string(test.param.label); });

TEST_F(IdentityMessages, TheHeadersLogLevelsAreTheLevelsLinesArriveWith) {
    markers_.Touch("tevdev");
    Host(SsoBackEnd::kNone);
    LogCapture lines;
    Send("NoSuchMessage", "{}");
    Send("Login", "{}");
    // Unloading comes before the lines are read, so that the finalisation line the INFO row looks
    // for can be among them.
    UnloadLibrary();
    struct Case {
        TevSDK_LogLevel level;
        const char* name;
        const char* start;
    };
    const Case cases[] = {
        {TEVSDK_LOG_ERROR, "ERROR", "Failed to login"},
        {TEVSDK_LOG_WARN, "WARN", "No message handler for NoSuchMessage"},
        {TEVSDK_LOG_INFO, "INFO", "Finalize_TevSDKIdentityWrapper called"},
        {TEVSDK_LOG_DEV, "DEV", "ProcessMessage_TevSDKIdentityWrapper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        bool seen = false;
        // The level and the opening text must match on the same line; rfind from position 0
        // accepts the text only at the very start.
        for (const auto& line : lines.Lines())
            seen = seen || (line.level == c.level && line.message.rfind(c.start, 0) == 0);
        EXPECT_TRUE(seen);
        EXPECT_STREQ(TevSDK_LogLevelName(c.level), c.name);
    }
    EXPECT_STREQ(TevSDK_LogLevelName(0), "");
    EXPECT_STREQ(TevSDK_LogLevelName(7), "UNKNOWN");
}

}  // namespace
