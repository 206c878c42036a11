// Faults injected from the back ends through the scriptable doubles, as a host sees them: a
// processor fault inside every identity SDK function and every SSO services call, an exception
// from every SSO services call, every failure code, a library that is missing or goes away,
// and a thousand failing requests in a row that leave the host as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "integration/IdentityMessagesFixture.h"
#include "support/ProcessResources.h"

namespace {

using namespace identity_messages;
using testing_support::MeasureProcessResources;
using testing_support::ProcessResources;

// These are the starts of the error texts, each giving one Windows exception code in decimal and
// then in hexadecimal. What follows the dash is left open, since the tests compare only the
// beginning of a log line.
constexpr char kAccessViolation[] = "Error code: 3221225477 (0xc0000005) - ";
constexpr char kCppException[] = "Error code: 3765269347 (0xe06d7363) - ";
// The code that the Visual C++ delay-load helper raises when a module is not found; its low part,
// 0x7e, is system error 126.
constexpr char kLibraryMissing[] = "Error code: 3228369022 (0xc06d007e) - ";

// Joins the message's own phrase to a code: "Login" with kLibraryMissing gives "Failed to login
// Error code: 3228369022 (0xc06d007e) - ". Whatever is not "Login" gets the user_id phrase, so a
// third message would need its own branch.
std::string FailureLine(const std::string& message, const char* code) {
    return std::string(message == "Login" ? "Failed to login " : "Failed to get user_id ") + code;
}

// Reads the clean-up off the double's call record: a request passes when the last recorded call is
// one that ends a release. The helpers use sso_, so a test must have the double in place, through
// Host or by hand, before it calls them.
class BackEndFaults : public IdentityMessages {
protected:
    // The SSO services double's last call, without its arguments.
    std::string LastSsoCall() const {
        const std::vector<std::string> calls = sso_->Calls();
        // "WebServicesManager::SetServer(1)" becomes "WebServicesManager::SetServer"; an entry
        // without a parenthesis stays whole, because find then gives npos. An empty record gives
        // an empty string, as back() needs an element.
        return calls.empty() ? std::string() : calls.back().substr(0, calls.back().find('('));
    }

    // Whether the request ended by releasing the SSO user interface, its clean-up.
    bool SsoUserInterfaceReleased() const {
        // Both endings count, because a request whose interface is not up has nothing to
        // uninitialise and can stop at the question.
        const std::string last = LastSsoCall();
        return last == "WebServicesUIManager::IsInitialized" || last == "WebServicesUIManager::Uninitialize";
    }

    // A settings file beside the library, so that the support-file search path is set too.
    void PlaceSsoSettings() { std::ofstream(app_.Path() / "SSOClient.config") << "<SSOClient/>\n"; }
};

// Each row picks the request that leads to its function: helvix_env for setting the server,
// access_token for the token, logged_in false for the sign-out. A fault answers 7, except in
// idsdk_deinit, where the answer is already settled and the fault leaves only a warning.
TEST_F(BackEndFaults, AFaultInsideEveryIdentitySdkFunctionAnswersItsCodeAndTheSdkIsCleanedUp) {
    Host(SsoBackEnd::kDouble);
    struct Case {
        const char* function;
        const char* message;
        const char* request;
        const char* script;
        std::int64_t code;
        // The call the clean-up ends with: "idsdk_deinit", or the question whether the SDK is
        // initialised when it is not.
        const char* lastCall;
        // Null where no warning is looked for; only the idsdk_deinit row sets it.
        const char* warning;
    };
    constexpr char kDeinitFailed[] = "Failed to de-initialise the identity SDK Error code: 3221225477";
    const Case cases[] = {
        {"idsdk_init", "GetUserID", "{'idsdk': true}", "{}", 7, "idsdk_get_boolean", nullptr},
        {"idsdk_deinit", "GetUserID", "{'idsdk': true}", "{'signed_in': true}", 0, "idsdk_deinit", kDeinitFailed},
        // The first question faults: nothing was set up, so the clean-up asks nothing.
        {"idsdk_get_boolean", "GetUserID", "{'idsdk': true}", "{}", 7, "idsdk_get_boolean", nullptr},
        {"idsdk_create_product_config", "GetUserID", "{'idsdk': true}", "{}", 7, "idsdk_deinit", nullptr},
        {"idsdk_set_product_line_name", "GetUserID", "{'idsdk': true}", "{}", 7, "idsdk_deinit", nullptr},
        {"idsdk_set_product_release_id", "GetUserID", "{'idsdk': true}", "{}", 7, "idsdk_deinit", nullptr},
        {"idsdk_set_product_build_id", "GetUserID", "{'idsdk': true}", "{}", 7, "idsdk_deinit", nullptr},
        {"idsdk_set_product_config", "GetUserID", "{'idsdk': true}", "{}", 7, "idsdk_deinit", nullptr},
        {"idsdk_set_server", "GetUserID", "{'idsdk': true, 'helvix_env': 'stg'}", "{}", 7, "idsdk_deinit", nullptr},
        {"idsdk_get_user_info", "GetUserID", "{'idsdk': true}", "{'signed_in': true}", 7, "idsdk_deinit", nullptr},
        {"idsdk_get_token", "GetUserID", "{'idsdk': true, 'access_token': true, '_timeout': 100}",
         "{'signed_in': true}", 7, "idsdk_deinit", nullptr},
        {"idsdk_login", "Login", "{'idsdk': true}", "{}", 7, "idsdk_deinit", nullptr},
        {"idsdk_logout", "Login", "{'idsdk': true, 'logged_in': false}", "{'signed_in': true}", 7, "idsdk_deinit",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The reset has to come first, so that the fault of the previous row is gone before this
        // row's state is set. The fault goes in last, on top of that state.
        Script("{'reset': true}");
        Script(c.script);
        Script(std::string("{'fault_in': '") + c.function + "'}");
        LogCapture fresh;
        const Answer answer = Send(c.message, c.request);
        EXPECT_EQ(answer.Code(), c.code) << answer.Shown();
        const std::vector<std::string> calls = IdentitySdkCalls();
        // Without this check a row could pass although its request never reached the function and
        // the fault never struck.
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.function), calls.end()) << "the function was called";
        // An ASSERT, not an EXPECT: it leaves the test before back() is called on an empty vector.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.lastCall) << "the clean-up ran";
        if (c.code == 7) {
            EXPECT_TRUE(LoggedStartingWith(kLogError, FailureLine(c.message, kAccessViolation)));
        }
        if (c.warning) {
            EXPECT_TRUE(LoggedStartingWith(kLogWarn, c.warning));
        }
    }
    // A healthy request after the last fault shows that none of the rows left the library unable
    // to serve. The reset lifts the remaining fault.
    Script("{'reset': true, 'signed_in': true, 'user_id': 'alice@example.com'}");
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").UserInfo("user_id"), "alice@example.com") << "the library lives";
}

// Each code an identity SDK failure gives, and 7 for the library's own.
struct IdentitySdkFailure {
    const char* label;
    const char* message;
    const char* request;
    const char* script;
    // The SDK's own code where it gives one, 2000 where it gives none or the function is missing,
    // 7 for the library's own failure, and 0 where the failure does not spoil the answer.
    std::int64_t code;
    const char* error;  // null: none expected
    // The call the clean-up ends with: "idsdk_deinit", or the question whether the SDK is
    // initialised when it is not.
    const char* lastCall = "idsdk_deinit";
};

class IdentitySdkFailures : public BackEndFaults {
protected:
    // Runs one row: resets the double, applies the row's script, sends the request, then checks
    // the code, the log and the last SDK call. Host must have run before, as the scripts and the
    // call record belong to the double it sets up.
    void Expect(const IdentitySdkFailure& c) {
        SCOPED_TRACE(c.label);
        Script("{'reset': true}");
        Script(c.script);
        LogCapture fresh;
        const Answer answer = Send(c.message, c.request);
        EXPECT_EQ(answer.Code(), c.code) << answer.Shown();
        // Holds for the rows answered 0 as well: when idsdk_get_token fails, the request still
        // succeeds but carries no token.
        EXPECT_FALSE(answer.Has("access_token"));
        if (c.error) {
            EXPECT_TRUE(LoggedStartingWith(kLogError, c.error));
        }
        EXPECT_EQ(IdentitySdkCalls().back(), c.lastCall);
    }
};

TEST_F(IdentitySdkFailures, EveryFailureCodeOfTheIdentitySdkIsAnsweredAsDocumented) {
    Host(SsoBackEnd::kDouble);
    // A code from the SDK passes through unchanged, 1001 in and 1001 out, while a failure that
    // reports 0 becomes 2000, since 0 would read as success. The idsdk_init rows end at
    // idsdk_get_boolean because there is nothing to de-initialise. The idsdk_get_token row is
    // logged as an error and yet answers 0.
    const IdentitySdkFailure cases[] = {
        {"idsdk_init fails", "GetUserID", "{'idsdk': true}", "{'fail': {'idsdk_init': 1001}}", 1001,
         "IDSDKWrapper: idsdk_init failed with 1001", "idsdk_get_boolean"},
        {"idsdk_init gives no code", "GetUserID", "{'idsdk': true}", "{'fail': {'idsdk_init': 0}}", 2000,
         "IDSDKWrapper: idsdk_init failed with 2000", "idsdk_get_boolean"},
        {"no product configuration", "Login", "{'idsdk': true}", "{'null_config_call': 2}", 7,
         "IDSDKWrapper: idsdk_create_product_config failed"},
        {"idsdk_set_product_config fails", "GetUserID", "{'idsdk': true}",
         "{'fail': {'idsdk_set_product_config': 1006}}", 1006,
         "IDSDKWrapper: idsdk_set_product_config failed with 1006"},
        {"idsdk_set_server fails", "GetUserID", "{'idsdk': true, 'helvix_env': 'prod'}",
         "{'fail': {'idsdk_set_server': 1002}}", 1002, "IDSDKWrapper: idsdk_set_server failed with 1002"},
        {"idsdk_get_user_info fails", "GetUserID", "{'idsdk': true}",
         "{'signed_in': true, 'fail': {'idsdk_get_user_info': 1003}}", 1003,
         "IDSDKWrapper: idsdk_get_user_info failed with 1003"},
        {"idsdk_get_user_info gives no code", "GetUserID", "{'idsdk': true}",
         "{'signed_in': true, 'fail': {'idsdk_get_user_info': 0}}", 2000,
         "IDSDKWrapper: idsdk_get_user_info failed with 2000"},
        {"idsdk_get_token fails", "GetUserID", "{'idsdk': true, 'access_token': true, '_timeout': 50}",
         "{'signed_in': true, 'fail': {'idsdk_get_token': 1006}}", 0, "IDSDKWrapper: idsdk_get_token failed with 1006"},
        {"idsdk_login fails", "Login", "{'idsdk': true}", "{'fail': {'idsdk_login': 1009}}", 1009,
         "IDSDKWrapper: idsdk_login failed with 1009"},
        {"idsdk_logout fails", "Login", "{'idsdk': true, 'logged_in': false}",
         "{'signed_in': true, 'fail': {'idsdk_logout': 1002}}", 1002, "IDSDKWrapper: idsdk_logout failed with 1002"},
    };
    for (const IdentitySdkFailure& c : cases) Expect(c);
}

TEST_F(IdentitySdkFailures, AFunctionMissingFromTheIdentitySdkAnswers2000WhereItsCodeCounts) {
    Host(SsoBackEnd::kDouble, true, "identity-sdk-partial");
    // The partial double lacks these functions. How much that matters depends on the caller: a
    // missing idsdk_set_server fails the request with 2000, a missing idsdk_get_token is logged
    // and costs only the token, and a missing idsdk_set_product_release_id leaves no trace in the
    // answer.
    const IdentitySdkFailure cases[] = {
        {"idsdk_set_server", "GetUserID", "{'idsdk': true, 'helvix_env': 'stg'}", "{}", 2000,
         "IDSDKWrapper: idsdk_set_server failed with 2000"},
        {"idsdk_get_token", "GetUserID", "{'idsdk': true, 'access_token': true, '_timeout': 50}", "{'signed_in': true}",
         0, "IDSDKWrapper: idsdk_get_token failed with 2000"},
        // Its result is not looked at.
        {"idsdk_set_product_release_id", "GetUserID", "{'idsdk': true}", "{'signed_in': true}", 0, nullptr},
    };
    for (const IdentitySdkFailure& c : cases) Expect(c);
}

// The SSO services library's own refusals: a sign-in answers 7, a "GetUserID" is completed from
// the (empty) login cache and answers 0.
TEST_F(BackEndFaults, EverySsoServicesRefusalAnswersItsDocumentedCode) {
    REQUIRE_CACHE();
    Host(SsoBackEnd::kDouble);
    struct Case {
        const char* label;
        // Applied after the double's Reset, so a row states only what differs from the double's
        // defaults.
        std::function<void(testing_support::SsoServicesDouble&)> script;
        // Counts for "Login" alone; "GetUserID" is expected to answer 0 in every row.
        std::int64_t loginCode;
        const char* error;
    };
    const Case cases[] = {
        {"the user interface does not start",
         [](auto& sso) {
             // Both forms have to be refused. If only the one with a token spec were, the library
             // would go on to the plain Initialize, which is how the kNoOAuth2 row of the next
             // test reaches that call.
             sso.SetAnswers("WebServicesUIManager::InitializeWithTokenSpec", {0});
             sso.SetAnswers("WebServicesUIManager::Initialize", {0});
         },
         7, "Failed to WebServicesUIManager::Initialize"},
        {"the configuration is refused", [](auto& sso) { sso.SetAnswers("WebServicesManager::SetConfiguration", {0}); },
         7, "Failed to WebServicesManager::SetConfiguration"},
        {"there is no manager", [](auto& sso) { sso.SetInstances(false, true); }, 7,
         "WebServicesManager::GetInstance() returned null"},
        {"there is no user interface manager", [](auto& sso) { sso.SetInstances(true, false); }, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* message : {"Login", "GetUserID"}) {
            SCOPED_TRACE(message);
            // Reset for each message, not only for each row, so that "GetUserID" does not start
            // from what "Login" left in the double.
            sso_->Reset();
            c.script(*sso_);
            LogCapture fresh;
            const Answer answer = Send(message, "{'access_token': true}");
            EXPECT_EQ(answer.Code(), std::string(message) == "Login" ? c.loginCode : 0);
            // Code 0 does not mean a user was found here: the login cache is empty, so the answer
            // has no user_info.
            EXPECT_FALSE(answer.Has("user_info")) << answer.Shown();
            if (c.error) {
                EXPECT_TRUE(LoggedStartingWith(kLogError, c.error));
            }
            EXPECT_TRUE(SsoUserInterfaceReleased());
        }
    }
}

// A processor fault inside, or an exception from, each call into the SSO services library.
TEST_F(BackEndFaults, AFaultOrAnExceptionInEverySsoServicesCallAnswersSevenAndTheUserInterfaceIsReleased) {
    Host(SsoBackEnd::kDouble);
    PlaceSsoSettings();
    // The states that open the way to particular calls: an expired login leads "Login" to
    // IsLoginExpired and RefreshOAuth2Token, a signed-out one leads it to the interactive sign-in,
    // and kNoOAuth2 refuses the token-spec form so that the plain Initialize is called.
    enum class Setup { kSignedIn, kSignedInExpired, kSignedOut, kNoOAuth2 };
    struct Case {
        const char* member;
        const char* message;
        const char* request;
        Setup setup;
    };
    // Asks for a token and names an environment, so that this one request also passes through the
    // token and server calls that a bare "{}" need not make.
    constexpr char kFullGetUserId[] = "{'access_token': true, 'helvix_env': 'stg'}";
    const Case cases[] = {
        {"WebServicesManager::GetInstance", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesManager::SetSupportFileSearchPaths", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesManager::SetConfiguration", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesManager::SetServer", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesManager::RestoreLogin", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesManager::IsLoggedIn", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesManager::IsLoginExpired", "Login", "{}", Setup::kSignedInExpired},
        {"WebServicesManager::GetUserId", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesManager::GetOAuth2AccessToken", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesManager::RefreshOAuth2Token", "Login", "{}", Setup::kSignedInExpired},
        {"WebServicesManager::Logout", "Login", "{'logged_in': false}", Setup::kSignedIn},
        {"WebServicesConfiguration::Create", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesConfiguration::SetServer", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesConfiguration::SetConsumerKey", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesConfiguration::SetConsumerSecret", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesConfiguration::SetOAuth2ConsumerKey", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesConfiguration::SetOAuth2ConsumerSecret", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"OAuth2TokenSpec::Create", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"OAuth2Token::Create", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"OAuth2Token::IsValid", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"OAuth2Token::GetToken", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesUIManager::InitializeWithTokenSpec", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesUIManager::Initialize", "GetUserID", kFullGetUserId, Setup::kNoOAuth2},
        {"WebServicesUIManager::IsInitialized", "GetUserID", kFullGetUserId, Setup::kSignedIn},
        {"WebServicesUIManager::GetInstance", "Login", "{}", Setup::kSignedOut},
        {"WebServicesUIManager::Login", "Login", "{}", Setup::kSignedOut},
    };
    // The whole table runs twice, first with processor faults and then with exceptions. Both must
    // answer 7; only the code in the log line differs.
    for (const bool raise : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.member) + (raise ? " throws" : " faults"));
            sso_->Reset();
            sso_->SetUserId(u"sso@example.com");
            // Everything but kSignedOut reports a login, kNoOAuth2 included. A signed-in request
            // has no need of the interactive sign-in, so the two rows for that part use
            // kSignedOut.
            sso_->SetAnswers("WebServicesManager::IsLoggedIn", {c.setup == Setup::kSignedOut ? 0 : 1});
            if (c.setup == Setup::kSignedInExpired) sso_->SetAnswers("WebServicesManager::IsLoginExpired", {1});
            if (c.setup == Setup::kNoOAuth2) sso_->SetAnswers("WebServicesUIManager::InitializeWithTokenSpec", {0});
            // Set after the answers. In the IsLoggedIn row the same member has both an answer and
            // a failure, and the test relies on the failure taking effect.
            if (raise)
                sso_->SetThrow(c.member);
            else
                sso_->SetFault(c.member);
            LogCapture fresh;
            const Answer answer = Send(c.message, c.request);
            EXPECT_EQ(answer.Code(), 7) << answer.Shown();
            EXPECT_TRUE(
                LoggedStartingWith(kLogError, FailureLine(c.message, raise ? kCppException : kAccessViolation)));
            // Guards the table itself: if the library stopped calling a member on this path, the
            // row would fail here instead of testing nothing.
            EXPECT_FALSE(sso_->CallsOf(c.member).empty()) << "the member was called";
            EXPECT_TRUE(SsoUserInterfaceReleased()) << "last call: " << LastSsoCall();
            // This is where a failure differs from a refusal: a refused "GetUserID" falls back on
            // the cache and answers 0, while one that faulted or threw must keep its 7.
            EXPECT_FALSE(fresh.Contains(kLogDebug, kCacheDebugLine))
                << "a failed request is not completed from the cache";
        }
    }
    // Lifts the last row's exception, so that the request below is an ordinary one.
    sso_->Reset();
    sso_->SetUserId(u"sso@example.com");
    EXPECT_EQ(Send("GetUserID", "{}").UserInfo("user_id"), "sso@example.com") << "the library lives";
}

// A release that fails is logged and dropped: the answer stands.
TEST_F(BackEndFaults, AFaultOrAnExceptionInAnSsoServicesReleaseLeavesTheAnswer) {
    Host(SsoBackEnd::kDouble);
    struct Case {
        const char* member;
        // The start of the warning up to the code, which is added further down because it depends
        // on whether the member faults or throws.
        const char* warning;
    };
    const Case cases[] = {
        {"WebServicesConfiguration::Destroy", "WebServicesConfiguration::Destroy failed with "},
        {"OAuth2TokenSpec::Destroy", "OAuth2TokenSpec::Destroy failed with "},
        {"OAuth2Token::Destroy", "OAuth2Token::Destroy failed with "},
        {"WebServicesUIManager::Uninitialize", "Failed to release the SSO user interface Error code: "},
    };
    for (const bool raise : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.member) + (raise ? " throws" : " faults"));
            sso_->Reset();
            sso_->SetUserId(u"sso@example.com");
            sso_->SetAnswers("WebServicesManager::IsLoggedIn", {1});
            if (raise)
                sso_->SetThrow(c.member);
            else
                sso_->SetFault(c.member);
            LogCapture fresh;
            // The token is asked for so that an OAuth2Token is created; otherwise its Destroy
            // would have nothing to release and that row would not be tested.
            const Answer answer = Send("GetUserID", "{'access_token': true}");
            EXPECT_EQ(answer.Code(), 0);
            EXPECT_EQ(answer.UserInfo("user_id"), "sso@example.com");
            EXPECT_TRUE(SameSecret(answer.Text("access_token"), "token-from-double"));
            // The same code is written in two ways. Uninitialize logs it in decimal, the Destroy
            // members in upper-case hexadecimal: an exception gives "3765269347" for the one and
            // "0xE06D7363" for the others.
            const bool named = std::string(c.member) == "WebServicesUIManager::Uninitialize";
            const std::string code =
                named ? (raise ? "3765269347" : "3221225477") : (raise ? "0xE06D7363" : "0xC0000005");
            EXPECT_TRUE(LoggedStartingWith(kLogWarn, c.warning + code));
        }
    }
}

// Loaded, the identity SDK serves until the host finalises, even when its file has gone; the
// next request then takes the next copy in line, here the one beside the host program. (With
// none anywhere the answer is 2000: HostToolHostileInputTest.cpp.)
TEST_F(BackEndFaults, AnIdentitySdkRemovedBetweenCallsServesUntilTheHostFinalizes) {
    // The copy beside the test program keeps its state in local application data.
    REQUIRE_CACHE();
    Host(SsoBackEnd::kDouble);
    Script("{'signed_in': true, 'user_id': 'alice@example.com'}");
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").UserInfo("user_id"), "alice@example.com");
    // Only the library's reference keeps it loaded now.
    identityControl_ = nullptr;
    platform::UnloadModule(identitySdk_);
    // Cleared because the handle has just been given back and must not be released a second time.
    identitySdk_ = nullptr;
    const fs::path moved = app_.Path() / "moved" / kIdentitySdk;
    fs::create_directory(moved.parent_path());
    // Moved, not deleted: Windows lets the file of a loaded library be renamed but not removed.
    // The new folder lies inside the old one, so the rename stays on one volume.
    fs::rename(app_.Path() / kIdentitySdk, moved);
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").UserInfo("user_id"), "alice@example.com") << "still loaded";
    // Drops the library's reference, the last one left, which is why the moved file must no longer
    // be loaded afterwards.
    EXPECT_EQ(finalize_(), 0);
    EXPECT_FALSE(testing_support::IsModuleLoaded(moved));
    const Answer next = Send("GetUserID", "{'idsdk': true}");
    // Asks only for a code, not for a certain one: the script above went to the first copy, and
    // what this one answers depends on the state it finds. Which copy was taken is checked below.
    EXPECT_TRUE(next.Has("_returnCode")) << next.Shown();
    EXPECT_TRUE(testing_support::IsModuleLoaded(TestProgramFolder() / kIdentitySdk));
}

TEST_F(BackEndFaults, AMissingSsoServicesLibraryIsLookedForAgainAtEveryRequest) {
    Host(SsoBackEnd::kNone);
    EXPECT_EQ(Send("Login", "{}").Code(), 7);
    EXPECT_TRUE(LoggedStartingWith(kLogError, FailureLine("Login", kLibraryMissing)));
    // Puts the library in place while the host keeps running. The next "Login" can succeed only if
    // the earlier failure to find it was not remembered.
    fs::copy_file(TestProgramFolder() / "doubles" / "sso-services" / kSsoServices, app_.Path() / kSsoServices);
    // Made by hand, and only after the copy, because Host was told to provide no SSO services
    // library and there was no file to open until now.
    sso_ = std::make_unique<testing_support::SsoServicesDouble>(app_.Path() / kSsoServices);
    ASSERT_TRUE(sso_->Loaded()) << sso_->Failure();
    sso_->SetUserId(u"sso@example.com");
    EXPECT_EQ(Send("Login", "{}").UserInfo("user_id"), "sso@example.com");
}

// Bound at its first call, the SSO services library stays loaded, as a delay-loaded import
// does: its file may go, and requests are still served, also after finalisation.
TEST_F(BackEndFaults, AnSsoServicesLibraryRemovedBetweenCallsStillServes) {
    Host(SsoBackEnd::kDouble);
    sso_->SetUserId(u"sso@example.com");
    // The first call binds the library; moving the file before it would test a missing library
    // instead.
    EXPECT_EQ(Send("Login", "{}").UserInfo("user_id"), "sso@example.com");
    const fs::path library = app_.Path() / kSsoServices;
    const fs::path moved = app_.Path() / "moved" / kSsoServices;
    fs::create_directory(moved.parent_path());
    fs::rename(library, moved);
    EXPECT_EQ(Send("Login", "{}").UserInfo("user_id"), "sso@example.com");
    EXPECT_EQ(finalize_(), 0);
    // Had finalising let go of the library, this request would have to find it again in a folder
    // it has left. Here the SSO services differ from the identity SDK, which is unloaded on
    // finalisation.
    EXPECT_EQ(Send("GetUserID", "{}").UserInfo("user_id"), "sso@example.com");
    // Where the fixture's clean-up looks for it.
    fs::rename(moved, library);
}

// A thousand failing requests in a row: each answers 7 and ends with its clean-up, and the
// host's memory and handles stay where they were.
TEST_F(BackEndFaults, AThousandFaultingRequestsInARowLeaveTheHostAsItWas) {
    Host(SsoBackEnd::kDouble);
    struct Case {
        const char* label;
        const char* message;
        const char* request;
        // Run before every request, so that each one meets a freshly reset double with the same
        // single fault.
        std::function<void()> script;
        // Asked right after the request, while its calls are still the last ones in the record.
        std::function<bool()> cleanedUp;
    };
    const auto deinitialised = [this] { return IdentitySdkCalls().back() == "idsdk_deinit"; };
    // Stricter than SsoUserInterfaceReleased: in these cases the interface is up when the fault
    // strikes, so stopping at the question would leave it open.
    const auto released = [this] { return LastSsoCall() == "WebServicesUIManager::Uninitialize"; };
    const Case cases[] = {
        {"GetUserID, identity SDK", "GetUserID", "{'idsdk': true}",
         [this] { Script("{'reset': true, 'signed_in': true, 'fault_in': 'idsdk_get_user_info'}"); }, deinitialised},
        {"Login, identity SDK", "Login", "{'idsdk': true}",
         [this] { Script("{'reset': true, 'fault_in': 'idsdk_login'}"); }, deinitialised},
        {"GetUserID, SSO services", "GetUserID", "{}",
         [this] {
             sso_->Reset();
             sso_->SetFault("WebServicesManager::GetUserId");
         },
         released},
        {"Login, SSO services", "Login", "{}",
         [this] {
             sso_->Reset();
             sso_->SetFault("WebServicesUIManager::Login");
         },
         released},
    };
    // Lets the first requests load libraries and fill caches before anything is measured, as such
    // one-time costs would look like a leak.
    constexpr int kWarmUp = 50;
    constexpr int kRequests = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Counted, not checked inside the loop, so that a lasting error gives one failure with its
        // number instead of a thousand messages.
        int wrongCodes = 0;
        int withoutCleanUp = 0;
        ProcessResources before;
        for (int i = 0; i < kWarmUp + kRequests; ++i) {
            // Taken before request 50, after the 50 warm-up requests numbered 0 to 49, so the
            // difference covers exactly the 1000 that follow.
            if (i == kWarmUp) before = MeasureProcessResources();
            c.script();
            LogCapture fresh;
            if (Send(c.message, c.request).Code() != 7) ++wrongCodes;
            if (!c.cleanedUp()) ++withoutCleanUp;
        }
        const ProcessResources after = MeasureProcessResources();
        EXPECT_EQ(wrongCodes, 0);
        EXPECT_EQ(withoutCleanUp, 0);
        // No slack here: a single handle more than before fails the case, even if only one request
        // in the thousand kept it.
        EXPECT_LE(after.handles, before.handles) << "handles before " << before.handles << ", after " << after.handles;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // Their allocators hold freed memory back; the leak checker takes this part.
#else
        // What a steady process may still take for itself meanwhile (the allocator's caches).
        constexpr std::uint64_t kMemorySlack = 4u << 20;
        // The slack is 4 << 20, or 4194304 bytes, about 4194 for each of the 1000 requests. Growth
        // of 5000 bytes a request, 5000000 in all, would go past it.
        EXPECT_LE(after.residentBytes, before.residentBytes + kMemorySlack)
            << "resident bytes before " << before.residentBytes << ", after " << after.residentBytes;
#endif
    }
}

}  // namespace
