/*
 * Checks how user information and an access token are written into a JSON answer, and what each
 * write leaves in the log. Every test gets a logger whose callback feeds the capture, installed in
 * SetUp before a writer runs, so log lines can be compared with the JSON that was stored.
 */
#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "identity/AnswerWriters.h"
#include "support/LogCapture.h"

namespace tev {

namespace {

using testing_support::LogCapture;

class AnswerWriters : public testing::Test {
protected:
    void SetUp() override { Logger::GetLogger(SingletonAccess::kGetOrCreate)->SetCallback(LogCapture::Callback()); }
    // Runs before capture_ is destroyed, since gtest calls TearDown ahead of the fixture's
    // destructor.
    void TearDown() override { SingletonManager::GetManager(SingletonAccess::kDestroy); }

    LogCapture capture_;
};

TEST_F(AnswerWriters, UserInfoHoldsTheThreeMembersInNameOrder) {
    JsonValue answer;
    ASSERT_TRUE(answer.Parse("{\"idsdk\": true}"));
    SetUserInfo(answer, "abc", true, "Hx");
    // The order is by member name, not by argument: the id is passed first but printed last.
    const char* userInfo = "{\n    \"logged_in\": true,\n    \"provider_name\": \"Hx\",\n    \"user_id\": \"abc\"\n}";
    EXPECT_EQ(answer.Get("user_info").ToString().Text(), userInfo);
    EXPECT_TRUE(answer.Get("idsdk").AsBool()) << "the rest of the answer stays";
    EXPECT_TRUE(capture_.Contains(kLogInfo, std::string("Got user_id ") + userInfo));
}

TEST_F(AnswerWriters, UserInfoIsReplacedAndANullAnswerBecomesAnObject) {
    JsonValue answer;
    SetUserInfo(answer, "first", true, "Identity");
    SetUserInfo(answer, "second", false, "Hx");
    EXPECT_EQ(answer.ToString().Text(),
              "{\n    \"user_info\": {\n        \"logged_in\": false,\n        \"provider_name\": \"Hx\",\n"
              "        \"user_id\": \"second\"\n    }\n}");
}

TEST_F(AnswerWriters, EmptyValuesLeaveTheAnswerAndTheLogAlone) {
    JsonValue answer;
    ASSERT_TRUE(answer.Parse("{\"a\": 1}"));
    const TextValue before = answer.ToString();
    // Covers a default-constructed value as well as one built from a zero-length string.
    for (const TextValue& empty : {TextValue(), TextValue("")}) {
        SetUserInfo(answer, empty, true, "Hx");
        SetAccessToken(answer, empty);
    }
    EXPECT_EQ(answer.ToString(), before);
    EXPECT_TRUE(capture_.Lines().empty());
}

TEST_F(AnswerWriters, TheTokenIsWrittenButNeverLogged) {
    JsonValue answer;
    SetAccessToken(answer, "old");
    SetAccessToken(answer, "eyJ-secret-token");
    EXPECT_EQ(answer.Get("access_token").GetString(), "eyJ-secret-token");
    EXPECT_TRUE(capture_.Contains(kLogInfo, "Got access_token"));
    // The searched fragment occurs only inside the token's value, so a partly logged token is
    // caught too, while the line naming access_token stays allowed.
    EXPECT_FALSE(capture_.Mentions("secret"));
    EXPECT_FALSE(capture_.Mentions("old"));
}

}  // namespace

}  // namespace tev
