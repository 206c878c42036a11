// "GetUserID" and "Login" through the exports of the built library, loaded by path as a host
// loads it (IdentityMessagesFixture.h).
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "integration/IdentityMessagesFixture.h"

namespace {

using namespace identity_messages;
namespace fs = std::filesystem;
using testing_support::LogCapture;

// Checks where the answer to "GetUserID" and "Login" comes from, be it the identity SDK, the SSO
// services library or the login cache, and which code and log lines go with it. A test hosts the
// library with a chosen SSO back end, sets the scene through Script or sso_, sends a request and
// examines the Answer. The doubles keep their settings and recorded calls between requests, so
// loops that script them reset them first. A LogCapture made just before a request holds only the
// lines logged from then on.
TEST_F(IdentityMessages, OnTheIdentitySdkPathTheCacheIsNeverRead) {
    REQUIRE_CACHE();
    Host(SsoBackEnd::kDouble);
    // This user exists in the cache alone, so seeing the address in an answer would prove that the
    // cache was read.
    WriteCachedUser("cached@example.com");
    struct Case {
        const char* label;
        const char* script;
        const char* request;
        std::int64_t code;
        // Not compared as a name: empty expects the return code alone, "user" makes the loop
        // script a user of its own, and other text only expects user info to be present.
        const char* user;
    };
    const Case cases[] = {
        {"signed in", "{'signed_in': true, 'user_id': 'alice@example.com'}", "{'idsdk': true}", 0, "alice@example.com"},
        {"nobody signed in", "{}", "{'idsdk': true}", 0, ""},
        {"the user query fails", "{'signed_in': true, 'fail': {'idsdk_get_user_info': 1301}}", "{'idsdk': true}", 1301,
         ""},
        {"no token comes", "{'signed_in': true, 'token_after_polls': -1}",
         "{'idsdk': true, 'access_token': true, '_timeout': 50}", 0, "user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Script("{'reset': true}");
        Script(c.script);
        // Sent without a reset, because signed_in and token_after_polls from the case's own script
        // must stay in force.
        if (std::string(c.user) == "user") Script("{'user_id': 'bob@example.com'}");
        LogCapture fresh;
        const Answer answer = Send("GetUserID", c.request);
        EXPECT_EQ(answer.Code(), c.code);
        // Holds for the last case too, which asks for a token: the wait gives up after its
        // _timeout of 50 and the answer keeps code 0 and the user.
        EXPECT_FALSE(answer.Has("access_token"));
        if (std::string(c.user).empty()) {
            // The one member is _returnCode, so a failed query (1301) leaves no half-filled user
            // info behind.
            EXPECT_EQ(answer.MemberCount(), 1u) << answer.Shown();
        } else {
            EXPECT_EQ(answer.UserInfo("provider_name"), "Identity");
            EXPECT_NE(answer.UserInfo("user_id"), "cached@example.com");
        }
        EXPECT_FALSE(fresh.Contains(kLogDebug, kCacheDebugLine));
        EXPECT_EQ(IdentitySdkCalls().back(), "idsdk_deinit") << "the SDK is de-initialised after the request";
    }
    EXPECT_TRUE(sso_->Calls().empty()) << "the SSO services library is not asked";
}

// The cache completes an SSO answer without a user, whatever the back end's result was.
TEST_F(IdentityMessages, AnSsoAnswerWithoutUserIsCompletedFromTheCache) {
    REQUIRE_CACHE();
    Host(SsoBackEnd::kDouble);
    WriteCachedUser("cached@example.com");
    for (const bool backEndFails : {false, true}) {
        SCOPED_TRACE(backEndFails ? "the SSO back end failed" : "the SSO back end found nobody");
        sso_->Reset();
        // Without the user interface the back end answers 7.
        if (backEndFails) sso_->SetAnswers("WebServicesUIManager::Initialize", {0});
        // Both forms of Initialize answer 0, so the request gets no user interface whichever of
        // them it calls.
        if (backEndFails) sso_->SetAnswers("WebServicesUIManager::InitializeWithTokenSpec", {0});
        LogCapture fresh;
        const Answer answer = Send("GetUserID", "{'helvix_env': 'prod'}");
        // In the second round the back end's 7 gives way to 0, because the cache supplied a user.
        EXPECT_EQ(answer.Code(), 0);
        EXPECT_EQ(answer.UserInfo("provider_name"), "Hx");
        EXPECT_EQ(answer.UserInfo("user_id"), "cached@example.com") << "trimmed";
        EXPECT_EQ(answer.UserInfo("logged_in"), "true");
        // The two members are _returnCode and user_info.
        EXPECT_EQ(answer.MemberCount(), 2u) << "the back end emptied the answer: " << answer.Shown();
        EXPECT_TRUE(fresh.Contains(kLogDebug, kCacheDebugLine));
        // Comparing with backEndFails checks both directions: the error line must appear in the
        // failing round and must be absent in the other.
        EXPECT_EQ(fresh.Contains(kLogError, "Failed to WebServicesUIManager::Initialize"), backEndFails);
    }
}

// A back end that knows the user but yields no token counts as incomplete when a token was asked
// for. The user info is then taken whole from the cache, not mixed from both sources.
TEST_F(IdentityMessages, AMissingTokenSendsTheRequestToTheCache) {
    REQUIRE_CACHE();
    Host(SsoBackEnd::kDouble);
    WriteCachedUser("cached@example.com");
    sso_->SetUserId(u"sso@example.com");
    sso_->SetAnswers("WebServicesManager::IsLoggedIn", {1});
    sso_->SetToken(std::nullopt);
    const Answer answer = Send("GetUserID", "{'access_token': true}");
    EXPECT_EQ(answer.Code(), 0);
    EXPECT_EQ(answer.UserInfo("user_id"), "cached@example.com") << "the cache's user replaces the back end's";
    EXPECT_EQ(answer.UserInfo("provider_name"), "Hx");
    EXPECT_FALSE(answer.Has("access_token")) << "the cache holds no token";
    EXPECT_TRUE(log_.Contains(kLogDebug, kCacheDebugLine));

    // With the token the answer is the back end's own.
    sso_->SetToken(u"token-from-double");
    // log_ already holds the cache line of the first request, so the check that the cache stays
    // unused needs a capture that starts here.
    LogCapture fresh;
    const Answer complete = Send("GetUserID", "{'access_token': true}");
    EXPECT_EQ(complete.UserInfo("user_id"), "sso@example.com");
    EXPECT_TRUE(SameSecret(complete.Text("access_token"), "token-from-double"));
    EXPECT_FALSE(fresh.Contains(kLogDebug, kCacheDebugLine));
}

// The member asks for a token by being there, whatever its value: false, null and 0 each lead to
// one token call, and leaving the member out leads to none.
TEST_F(IdentityMessages, OnlyThePresenceOfAccessTokenCounts) {
    REQUIRE_CACHE();
    Host(SsoBackEnd::kDouble);
    sso_->SetUserId(u"sso@example.com");
    sso_->SetAnswers("WebServicesManager::IsLoggedIn", {1});
    for (const char* request : {"{'access_token': false}", "{'access_token': null}", "{'access_token': 0}"}) {
        SCOPED_TRACE(request);
        // Reset drops the recorded calls, so the count of one below belongs to this request, and
        // it drops the scripted answers, so they are set again. The token needs no setting, as the
        // double hands out "token-from-double" by default.
        sso_->Reset();
        sso_->SetUserId(u"sso@example.com");
        sso_->SetAnswers("WebServicesManager::IsLoggedIn", {1});
        const Answer answer = Send("GetUserID", request);
        EXPECT_EQ(answer.Code(), 0);
        EXPECT_EQ(sso_->CallsOf("WebServicesManager::GetOAuth2AccessToken").size(), 1u);
        EXPECT_TRUE(SameSecret(answer.Text("access_token"), "token-from-double"));
    }
    sso_->Reset();
    sso_->SetUserId(u"sso@example.com");
    const Answer without = Send("GetUserID", "{}");
    EXPECT_TRUE(sso_->CallsOf("WebServicesManager::GetOAuth2AccessToken").empty());
    EXPECT_FALSE(without.Has("access_token"));
}

// Neither the double nor the cache is given a user here, so both sources are asked and both come
// back empty.
TEST_F(IdentityMessages, NobodyAnywhereAnswersTheReturnCodeAlone) {
    REQUIRE_CACHE();
    Host(SsoBackEnd::kDouble);
    const Answer answer = Send("GetUserID", "{'access_token': true, 'other': [1, 2]}");
    // Comparing the raw text also pins the four-space layout and shows that request members such
    // as 'other' are not echoed, unlike in a cancel.
    EXPECT_TRUE(answer.text == "{\n    \"_returnCode\": 0\n}") << answer.Shown();
    EXPECT_TRUE(log_.Contains(kLogDebug, kCacheDebugLine));
    // Every SSO request ends with the user interface shut down.
    EXPECT_EQ(sso_->CallsOf("WebServicesUIManager::Uninitialize").size(), 1u);
    // Clears the recorded calls, so that the count after Login is again one and not two.
    sso_->Reset();
    Send("Login", "{}");
    EXPECT_EQ(sso_->CallsOf("WebServicesUIManager::Uninitialize").size(), 1u);
}

TEST_F(IdentityMessages, AFaultInsideTheIdentitySdkAnswersSevenAndTheHostLives) {
    Host(SsoBackEnd::kDouble);
    struct Case {
        const char* message;
        const char* script;
        // Start of the expected log line, ending in a blank because "Error code:" is appended
        // directly to it.
        const char* failure;
    };
    const Case cases[] = {
        {"GetUserID", "{'signed_in': true, 'fault_in': 'idsdk_get_user_info'}", "Failed to get user_id "},
        {"Login", "{'fault_in': 'idsdk_login'}", "Failed to login "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Without the reset the fault scripted for the first case would still be armed in the
        // second.
        Script("{'reset': true}");
        Script(c.script);
        LogCapture fresh;
        const Answer answer = Send(c.message, "{'idsdk': true}");
        EXPECT_EQ(answer.Code(), 7);
        EXPECT_TRUE(LoggedStartingWith(kLogError, std::string(c.failure) + "Error code: 3221225477 (0xc0000005) - "))
            << "the ERROR line names the access violation";
        EXPECT_EQ(IdentitySdkCalls().back(), "idsdk_deinit") << "the SDK is still de-initialised";
    }
    // The host lives, and so does the library.
    Script("{'reset': true, 'signed_in': true, 'user_id': 'alice@example.com'}");
    // The same script that cleared the fault also set a user, so a full answer shows that the SDK
    // can be used again in the same process.
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").UserInfo("user_id"), "alice@example.com");
}

// A clean-up that fails is logged and dropped: the first failure, or the back end's result,
// gives the answer.
TEST_F(IdentityMessages, AFailingCleanUpNeverReplacesTheAnswer) {
    Host(SsoBackEnd::kDouble);
    // After a good answer.
    Script("{'signed_in': true, 'user_id': 'alice@example.com', 'fault_in': 'idsdk_deinit'}");
    // The fault strikes in idsdk_deinit, after the user has been read, so code and user are
    // already settled and only a WARN line tells of it.
    Answer answer = Send("GetUserID", "{'idsdk': true}");
    EXPECT_EQ(answer.Code(), 0);
    EXPECT_EQ(answer.UserInfo("user_id"), "alice@example.com");
    EXPECT_TRUE(LoggedStartingWith(kLogWarn, "Failed to de-initialise the identity SDK Error code: 3221225477"));

    // While the first failure unwinds: the SSO library faults in every IsInitialized.
    sso_->SetFault("WebServicesUIManager::IsInitialized");
    LogCapture fresh;
    // The request and its clean-up both call IsInitialized, so one fault setting breaks both. The
    // first fault gives code 7 and the ERROR line, the second is only logged as WARN.
    answer = Send("Login", "{}");
    EXPECT_EQ(answer.Code(), 7);
    EXPECT_TRUE(LoggedStartingWith(kLogError, "Failed to login Error code: 3221225477 (0xc0000005)"));
    EXPECT_TRUE(LoggedStartingWith(kLogWarn, "Failed to release the SSO user interface Error code: 3221225477"));
    EXPECT_EQ(sso_->CallsOf("WebServicesUIManager::IsInitialized").size(), 2u) << "once by the request, once after it";
}

// Each request logs its failure once, naming the library that is missing; nothing was set up,
// so nothing is cleaned up.
TEST_F(IdentityMessages, AMissingSsoLibraryAnswersSevenForBothMessages) {
    Host(SsoBackEnd::kNone);
    const std::string library = (app_.Path() / kSsoServices).string();
    for (const char* message : {"GetUserID", "Login"}) {
        SCOPED_TRACE(message);
        LogCapture fresh;
        const Answer answer = Send(message, "{'access_token': true}");
        EXPECT_EQ(answer.Code(), 7);
        const std::string failure = std::string(message) == "Login" ? "Failed to login" : "Failed to get user_id";
        std::vector<std::string> errors;
        for (const auto& line : fresh.Lines()) {
            // A WARN line would mean that a clean-up ran and failed, although there was nothing to
            // clean up.
            EXPECT_NE(line.level, kLogWarn) << line.message;
            if (line.level == kLogError) errors.push_back(line.message);
        }
        // Fatal, because errors[0] is read below and an empty list has no such element.
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        const std::string prefix =
            failure + " Error code: 3228369022 (0xc06d007e) - the SSO services library " + library + " does not load: ";
        // rfind with position 0 can match only at the very start, which makes this a starts-with
        // check.
        EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
        // The reason's wording is the loader's own, so the test asks only that some text follows
        // the prefix.
        EXPECT_GT(errors[0].size(), prefix.size()) << "the loader's reason is missing";
        // Differs from a back end that loads but cannot start its user interface: that result is
        // completed from the cache, while a library that does not load ends the request with 7.
        EXPECT_FALSE(fresh.Contains(kLogDebug, kCacheDebugLine)) << "a failed request is not completed from the cache";
    }
    // The identity SDK path does not need the SSO services library.
    Script("{'signed_in': true, 'user_id': 'alice@example.com'}");
    // The SSO library is still missing here, so code 0 shows that this path never tried to load
    // it.
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").Code(), 0);
}

// A cancel answers with the request itself plus _returnCode. Unknown members, nested lists, null
// and fractions must come back unchanged, and so must idsdk, given here as the number 1.
TEST_F(IdentityMessages, ACancelLeavesTheRequestAsItCame) {
    Host(SsoBackEnd::kDouble);
    const std::string request = "{'idsdk': 1, '_cancel': true, 'unknown': {'list': [1, 'two', null]}, 'n': 2.5}";
    const Answer answer = Send("Login", request);
    EXPECT_EQ(answer.Code(), 0);
    rapidjson::Document sent;
    sent.Parse(Json(request).c_str());
    // The expected answer is built from the request itself. RapidJSON compares objects without
    // regard to member order, so the place where _returnCode is added does not matter.
    sent.AddMember("_returnCode", 0, sent.GetAllocator());
    EXPECT_TRUE(answer.json == sent) << answer.Shown();
    EXPECT_TRUE(log_.Contains(kLogDebug, "IDSDKWrapper: Cancelling wait"));
}

// A host's way to end a sign-in that waits without limit: a cancel from another thread.
TEST_F(IdentityMessages, ConcurrentCancelEndsAWaitingLoginWithItsAnswer) {
    Host(SsoBackEnd::kDouble);
    // With -1 the sign-in never completes, so the login can end only through the cancel.
    Script("{'sign_in_after_polls': -1}");
    // launch::async forces a thread of its own. The future joins that thread when it is destroyed,
    // so the captured fixture outlives the call.
    auto waiting = std::async(std::launch::async, [this] { return Send("Login", "{'idsdk': true}"); });
    // Once the sign-in has started, the wait is on its way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto calls = IdentitySdkCalls();
    // Polls the recorded calls every 5 ms until idsdk_login shows up. The deadline ends the loop
    // even if the login never starts, and the checks below then decide the test.
    while (std::find(calls.begin(), calls.end(), "idsdk_login") == calls.end() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        calls = IdentitySdkCalls();
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send("Login", "{'idsdk': true, '_cancel': true}").Code(), 0);
    // Fatal and ahead of get(), which would block without limit on a login that ignored the
    // cancel.
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(1600)), std::future_status::ready);
    // wait_for counts from its own call, after the cancel was answered. This check counts from
    // before the cancel and so bounds the whole time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1600));
    const Answer answer = waiting.get();
    EXPECT_EQ(answer.Code(), 0);
    EXPECT_FALSE(answer.Has("user_info")) << "nobody signed in";
    EXPECT_TRUE(LoggedStartingWith(kLogDebug, "IDSDKWrapper::Login: login to cancelled in "));
}

// Follows the SDK module through its life: loaded by the first request, dropped by finalize_, left
// alone by a cancel, and loaded again by the next real request without a new initialisation.
TEST_F(IdentityMessages, FinalizeUnloadsTheIdentitySdkAndALaterRequestLoadsItAgain) {
    Host(SsoBackEnd::kDouble);
    const fs::path sdk = app_.Path() / kIdentitySdk;
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").Code(), 0);
    // The test lets go of its own reference: only the library's keeps the SDK now.
    identityControl_ = nullptr;
    // The loader counts references, so while the test held one, finalize_ could not bring the
    // module out of memory and the check after it would fail.
    platform::UnloadModule(identitySdk_);
    identitySdk_ = nullptr;
    // Still loaded without the test's reference, which shows that the library holds one of its own
    // for finalize_ to give back.
    ASSERT_TRUE(testing_support::IsModuleLoaded(sdk));
    EXPECT_EQ(finalize_(), 0);
    EXPECT_FALSE(testing_support::IsModuleLoaded(sdk));
    EXPECT_EQ(Send("Login", "{'idsdk': true, '_cancel': true}").Code(), 0);
    EXPECT_FALSE(testing_support::IsModuleLoaded(sdk)) << "a cancel sets nothing up, so its clean-up loads nothing";
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").Code(), 0);
    EXPECT_TRUE(testing_support::IsModuleLoaded(sdk));
}

// The stand-in SSO services library beside the library, with its state in the real login
// cache folder: the files it writes are the ones the cache reader reads.
class IdentityMessagesWithStandin : public IdentityMessages {
protected:
    // May be called again while the library is hosted: the test below switches to offline between
    // two requests, and the second one follows the new setting.
    void WriteSettings(bool offline) { WriteSsoClientSettings(app_.Path(), "standin@example.com", offline); }
};

TEST_F(IdentityMessagesWithStandin, OfflineTheTokenComesFromTheCacheTheStandinWrote) {
    REQUIRE_CACHE();
    WriteSettings(false);
    Host(SsoBackEnd::kStandin, false);
    Answer answer = Send("Login", "{}");
    // Fatal, because every later step relies on this sign-in and on the cache files it writes.
    ASSERT_EQ(answer.Code(), 0) << answer.Shown();
    EXPECT_EQ(answer.UserInfo("user_id"), "standin@example.com");
    EXPECT_TRUE(fs::exists(Cache().Path() / "LoginState.xml"));
    answer = Send("GetUserID", "{'access_token': true}");
    EXPECT_EQ(answer.Code(), 0);
    // Kept to compare with the token that later comes out of the cache, and to search the logs
    // for.
    const std::string token = answer.Text("access_token");
    ASSERT_FALSE(token.empty());
    EXPECT_FALSE(log_.Contains(kLogDebug, kCacheDebugLine)) << "online the library answers in full";

    WriteSettings(true);
    LogCapture offline;
    // Offline the token call fails, which sends the request to the cache. Unlike a cache that
    // holds only a user, this one also has the token, so the answer is complete with code 0.
    answer = Send("GetUserID", "{'access_token': true}");
    EXPECT_EQ(answer.Code(), 0);
    EXPECT_TRUE(offline.Contains(kLogError, "Failed to WebServicesManager::GetOAuth2AccessToken"));
    EXPECT_TRUE(offline.Contains(kLogDebug, kCacheDebugLine));
    EXPECT_EQ(answer.UserInfo("user_id"), "standin@example.com");
    EXPECT_EQ(answer.UserInfo("provider_name"), "Hx");
    EXPECT_TRUE(SameSecret(answer.Text("access_token"), token)) << "the stored token, deciphered";
    EXPECT_FALSE(offline.Mentions(token));

    // Signed out, the cache holds nobody either.
    EXPECT_EQ(Send("Login", "{'logged_in': false}").Code(), 0);
    // Still offline, so an answer without a user shows that signing out emptied the cache as well
    // as the session.
    const Answer nobody = Send("GetUserID", "{'access_token': true}");
    EXPECT_TRUE(nobody.text == "{\n    \"_returnCode\": 0\n}") << nobody.Shown();
    EXPECT_FALSE(log_.Mentions(token)) << "no token in the log";
}

}  // namespace
