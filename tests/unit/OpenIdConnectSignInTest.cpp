// The stand-in identity SDK's provider mode against a real OpenID Connect provider on
// 127.0.0.1, with the scripted user agent as the browser: through the identity SDK operations
// as the handler serves them, and at the stand-in's own exports. Each test has its own provider
// and a copy of the stand-in with its settings and state in a scratch folder.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AccessTokenLifetime.h"
#include "HttpClient.h"
#include "OidcSession.h"
#include "Settings.h"
#include "StandInPlatform.h"
#include "TevSDKIdentityWrapper.h"
#include "identity/IDSDKWrapper.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/Secrets.h"
#include "unit/IdentitySdkTesting.h"
#include "unit/OidcTestProvider.h"
#include "unit/ProviderSignInFixture.h"

namespace tev {

namespace {

using identity_testing::Json;
using identity_testing::Request;
using oidc_testing::OidcTestProvider;
using oidc_testing::ProviderOptions;
using provider_testing::Clock;
using provider_testing::ProviderSignIn;
using provider_testing::ReadAll;
using testing_support::ScratchFolder;
using tev::IDSDKWrapper;

// The whole life of a sign-in, with either signature algorithm: sign-in, the user and a token
// the provider accepts, another process, a renewal after expiry, the sign-out and revocation.
class ProviderSignInLife : public ProviderSignIn, public testing::WithParamInterface<const char*> {};

TEST_P(ProviderSignInLife, SignsInRenewsTheTokenIsSeenByAnotherProcessAndSignsOutRevoking) {
    ProviderOptions options;
    options.idTokenAlgorithm = GetParam();
    options.accessTokenTtlSeconds = 5;
    StartProvider(options);

    JsonValue answer = Request("{'idsdk': true, 'wait': 5000, 'access_token': true, '_timeout': 3000}");
    ASSERT_EQ(Serve(true, answer), 0);
    ASSERT_TRUE(answer.HasMember("user_info")) << StandInLog();
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "alice");
    EXPECT_EQ(answer.Get("user_info").Get("provider_name").GetString(), "Identity");
    const std::string first = answer.Get("access_token").GetString();
    rapidjson::Document seen = provider_->Introspect(first);
    ASSERT_TRUE(seen.HasMember("active") && seen["active"].GetBool());
    EXPECT_STREQ(seen["sub"].GetString(), "alice");
    EXPECT_STREQ(seen["client_id"].GetString(), provider_->ClientId().c_str());
    // The wrapper's scope was asked for along with the configured ones.
    EXPECT_NE(std::string(seen["scope"].GetString()).find("data:read"), std::string::npos);

    // Another process sees the sign-in and gets the same, still valid token.
    rapidjson::Document probe = RunSecondProcess({"GetUserID", "{'idsdk': true, 'access_token': true}"});
    ASSERT_TRUE(probe.IsObject() && probe["answers"].IsArray() && probe["answers"].Size() == 1);
    EXPECT_STREQ(probe["answers"][0]["answer"]["user_info"]["user_id"].GetString(), "alice");
    EXPECT_TRUE(testing_support::SameSecret(probe["answers"][0]["answer"]["access_token"].GetString(), first));

    // In the last quarter of its life the token is renewed with the refresh token, which the
    // provider rotates.
    const standin::OidcSession before = Session();
    const std::string firstRefresh = before.refreshToken;
    const auto renewalDue = std::chrono::system_clock::time_point(std::chrono::milliseconds(
        before.accessTokenObtainedAtMs + standin::RenewalAgeMs(before.accessTokenLifetimeMs)));
    std::this_thread::sleep_until(renewalDue + std::chrono::milliseconds(100));
    answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 3000}");
    ASSERT_EQ(Serve(false, answer), 0);
    ASSERT_TRUE(answer.HasMember("access_token")) << StandInLog();
    const std::string renewed = answer.Get("access_token").GetString();
    EXPECT_TRUE(testing_support::DifferentSecrets(renewed, first));
    EXPECT_TRUE(provider_->Introspect(renewed)["active"].GetBool());
    const std::string refresh = Session().refreshToken;
    EXPECT_TRUE(testing_support::DifferentSecrets(refresh, firstRefresh));
    EXPECT_NE(StandInLog().find("INFO token: the access token was renewed with the refresh token"), std::string::npos);

    answer = Request("{'idsdk': true, 'logged_in': false, 'wait': 3000}");
    ASSERT_EQ(Serve(true, answer), 0);
    EXPECT_FALSE(std::filesystem::exists(SessionFile()));
    EXPECT_FALSE(provider_->Introspect(refresh)["active"].GetBool());
    EXPECT_FALSE(provider_->Introspect(renewed)["active"].GetBool());
    answer = Request("{'idsdk': true}");
    ASSERT_EQ(Serve(false, answer), 0);
    EXPECT_TRUE(answer.IsNull());

    // No token or code reached a log line or the test's output.
    const std::string log = StandInLog() + ReadAll(UserAgentReport());
    for (const std::string& secret : {first, renewed, refresh, firstRefresh}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
        EXPECT_FALSE(capture_.Mentions(secret));
    }
    EXPECT_EQ(log.find("code="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ProviderSignInLife, testing::Values("RS256", "ES256"));

TEST_F(ProviderSignIn, TheSessionIsTheUsersAloneAndAConfiguredClaimNamesTheUser) {
    StartProvider({}, "consent", ", \"user_claim\": \"preferred_username\", \"scope\": \"openid profile\"");
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    std::string user;
    ASSERT_EQ(SignInOutcome(sdk, user), 1000) << StandInLog();
    EXPECT_EQ(user, "alice.user");
    EXPECT_TRUE(sdk->Call<bool>("idsdk_get_boolean", 2));
    std::int32_t code = 0;
    const std::string token = Token(sdk, code);
    ASSERT_EQ(code, 1000);
    // No offline access asked: no refresh token, the sign-in lasts as long as the access token.
    EXPECT_TRUE(Session().refreshToken.empty());
    EXPECT_EQ(Session().subject, "alice");

    EXPECT_TRUE(standin::IsPrivateFile(SessionFile()));
    if (testing_support::OnWindows()) {
        // Enciphered for the user: the token is nowhere in the file.
        EXPECT_EQ(ReadAll(SessionFile()).find(token), std::string::npos);
    } else {
        // A session that others could read may have leaked: it is not used.
        std::filesystem::permissions(SessionFile(), std::filesystem::perms::group_read,
                                     std::filesystem::perm_options::add);
        EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
        Token(sdk, code);
        EXPECT_EQ(code, 1007);
    }
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// An answer of the wrapper's exports, parsed.
rapidjson::Document Send(const char* message, const std::string& data) {
    char* text = ProcessMessage_TevSDKIdentityWrapper(message, Json(data).c_str());
    rapidjson::Document answer;
    answer.Parse(text ? text : "null");
    FreeMessage_TevSDKIdentityWrapper(text);
    return answer;
}

std::string Member(const rapidjson::Value& answer, const char* name, const char* inner = nullptr) {
    if (!answer.IsObject() || !answer.HasMember(name)) return {};
    const rapidjson::Value& value = inner ? answer[name] : answer;
    const char* key = inner ? inner : name;
    return value.IsObject() && value.HasMember(key) && value[key].IsString() ? value[key].GetString() : "";
}

// As a host drives it: "Login" and "GetUserID" with "idsdk" through the wrapper's exports.
TEST_F(ProviderSignIn, ThroughTheWrappersExportsAHostSignsInGetsTheTokenAndSignsOut) {
    StartProvider();
    ASSERT_EQ(InitializeEx_TevSDKIdentityWrapper(testing_support::LogCapture::Configuration().c_str()), 0);

    rapidjson::Document answer =
        Send("Login", "{'idsdk': true, 'wait': 10000, 'access_token': true, '_timeout': 3000}");
    ASSERT_TRUE(answer.IsObject());
    EXPECT_EQ(answer["_returnCode"].GetInt(), 0);
    EXPECT_EQ(Member(answer, "user_info", "user_id"), "alice") << StandInLog();
    EXPECT_EQ(Member(answer, "user_info", "provider_name"), "Identity");
    const std::string token = Member(answer, "access_token");
    EXPECT_TRUE(provider_->Introspect(token)["active"].GetBool());

    answer = Send("GetUserID", "{'idsdk': true, 'access_token': true, '_timeout': 3000}");
    EXPECT_EQ(answer["_returnCode"].GetInt(), 0);
    EXPECT_EQ(Member(answer, "user_info", "user_id"), "alice");
    EXPECT_TRUE(testing_support::SameSecret(Member(answer, "access_token"), token));

    answer = Send("Login", "{'idsdk': true, 'logged_in': false, 'wait': 3000}");
    EXPECT_EQ(answer["_returnCode"].GetInt(), 0);
    EXPECT_FALSE(answer.HasMember("user_info"));
    EXPECT_FALSE(provider_->Introspect(token)["active"].GetBool());

    // A refused consent leaves nobody signed in: the wait ends with the stand-in's code, and
    // its log says why.
    WriteProviderSettings(provider_->Issuer(), "refuse", "");
    answer = Send("Login", "{'idsdk': true, 'wait': 10000}");
    EXPECT_EQ(answer["_returnCode"].GetInt(), 1014);
    EXPECT_FALSE(answer.HasMember("user_info"));
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_login failed with 1014"));
    EXPECT_NE(StandInLog().find("ERROR sign-in: the user refused consent (access_denied)"), std::string::npos);

    // A provider that is gone fails the sign-in at once, and the host gets the code.
    provider_->Stop();
    answer = Send("Login", "{'idsdk': true, 'wait': 1000}");
    EXPECT_EQ(answer["_returnCode"].GetInt(), 1011);
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_login failed with 1011"));
    EXPECT_FALSE(capture_.Mentions(token));
    Finalize_TevSDKIdentityWrapper();
}

// A sign-in refused after the browser step (an ID token signed with HS256, which the stand-in
// refuses), as a host sees it: with a limit far off, and with none (where a wait that missed
// the failure would never end), "Login" answers the stand-in's code soon after the redirect,
// with nobody signed in.
TEST_F(ProviderSignIn, ThroughTheWrappersExportsASignInRefusedAfterTheBrowserAnswersItsCode) {
    ProviderOptions options;
    options.tamper = "hs256";
    StartProvider(options);
    ASSERT_EQ(InitializeEx_TevSDKIdentityWrapper(testing_support::LogCapture::Configuration().c_str()), 0);
    for (const char* request : {"{'idsdk': true, 'wait': 30000}", "{'idsdk': true}"}) {
        SCOPED_TRACE(request);
        ClearLog();
        const auto start = Clock::now();
        const rapidjson::Document answer = Send("Login", request);
        ASSERT_TRUE(answer.IsObject());
        EXPECT_EQ(answer["_returnCode"].GetInt(), 1017) << StandInLog();
        EXPECT_FALSE(answer.HasMember("user_info"));
        // The provider and its user agent take a moment; the wait looks once a second at most.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
        EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_login failed with 1017"));
        EXPECT_TRUE(capture_.Mentions("IDSDKWrapper::Login: login to failed in "));
        EXPECT_NE(StandInLog().find("ERROR sign-in: the ID token is invalid"), std::string::npos);
    }
    const rapidjson::Document answer = Send("GetUserID", "{'idsdk': true}");
    EXPECT_EQ(answer["_returnCode"].GetInt(), 0);
    EXPECT_FALSE(answer.HasMember("user_info"));
    Finalize_TevSDKIdentityWrapper();
}

// Each way a sign-in can fail after idsdk_login: its code from idsdk_get_user_info and
// idsdk_get_token, nobody signed in, and an ERROR line that names what went wrong.
struct FailureCase {
    const char* name;
    const char* tamper;
    const char* mode;
    const char* extra;
    std::int32_t code;
    const char* error;
};

class ProviderSignInFailure : public ProviderSignIn, public testing::WithParamInterface<FailureCase> {};

TEST_P(ProviderSignInFailure, GivesItsCodeAndNamesWhatWentWrong) {
    const FailureCase& c = GetParam();
    if (std::string(c.mode) == "fail" && testing_support::RunsUnderWine())
        GTEST_SKIP() << "Wine cannot tell when a program it started on the Unix side ends";
    ProviderOptions options;
    options.tamper = c.tamper;
    StartProvider(options, c.mode, c.extra);
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    std::string user;
    EXPECT_EQ(SignInOutcome(sdk, user), c.code);
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
    std::int32_t code = 0;
    Token(sdk, code);
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(std::filesystem::exists(SessionFile()));
    EXPECT_NE(StandInLog().find(std::string("ERROR sign-in: ") + c.error), std::string::npos) << StandInLog();
    // The next sign-in starts afresh.
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderSignInFailure,
    testing::Values(
        FailureCase{"ConsentRefused", "", "refuse", "", 1014, "the user refused consent (access_denied)"},
        FailureCase{"WrongAudience", "audience", "consent", "", 1017,
                    "the ID token is invalid: its audience is not this client"},
        FailureCase{"WrongNonce", "nonce", "consent", "", 1017,
                    "the ID token is invalid: its nonce is not the sign-in's"},
        FailureCase{"WrongSignature", "signature", "consent", "", 1017,
                    "the ID token is invalid: its signature does not verify"},
        FailureCase{"WrongIssuer", "issuer", "consent", "", 1017,
                    "the ID token is invalid: its issuer is not the provider"},
        FailureCase{"Expired", "expired", "consent", "", 1017, "the ID token is invalid: it has expired"},
        FailureCase{"Unsigned", "none-alg", "consent", "", 1017,
                    "the ID token is invalid: its algorithm is none that the provider lists and this platform checks"},
        FailureCase{"NoRedirect", "", "ignore", ", \"sign_in_timeout_s\": 1", 1020, "no redirect arrived within 1 s"},
        FailureCase{"BrowserFails", "", "fail", "", 1019,
                    "the browser command ended with status 3 before the redirect arrived"}),
    [](const testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

TEST_F(ProviderSignIn, AStoppedProviderIsUnreachableAndAnotherIssuersDocumentIsRefused) {
    ProviderOptions options;
    options.accessTokenTtlSeconds = 1;
    StartProvider(options);
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    std::string user;
    ASSERT_EQ(SignInOutcome(sdk, user), 1000) << StandInLog();
    const std::string issuer = provider_->Issuer();
    provider_->Stop();

    // The token cannot be renewed, but the sign-in stands: the provider may be back later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::int32_t code = 0;
    Token(sdk, code);
    EXPECT_EQ(code, 1011);
    EXPECT_TRUE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_NE(StandInLog().find("ERROR token: the provider cannot be reached at " + issuer), std::string::npos)
        << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);

    // A new sign-in fails at once, and the wrapper reports it.
    std::filesystem::remove(SessionFile());
    JsonValue answer = Request("{'idsdk': true, 'wait': 2000}");
    EXPECT_EQ(Serve(true, answer), 1011);
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_login failed with 1011"));
    EXPECT_NE(StandInLog().find("ERROR sign-in: the provider cannot be reached at " + issuer +
                                "/.well-known/openid-configuration"),
              std::string::npos);

    // A discovery document must name exactly the issuer configured.
    StartProvider();
    WriteProviderSettings(provider_->Issuer() + "/", "consent", "");
    sdk = InitialisedSdk();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1013);
    EXPECT_EQ(SignInOutcome(sdk, user), 1013);
    EXPECT_NE(StandInLog().find("ERROR sign-in: the discovery document at " + provider_->Issuer() +
                                "/.well-known/openid-configuration names the issuer \"" + provider_->Issuer() +
                                "\" instead of the configured one"),
              std::string::npos)
        << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

TEST_F(ProviderSignIn, ARefreshTheProviderRefusesEndsTheSignIn) {
    ProviderOptions options;
    options.accessTokenTtlSeconds = 1;
    StartProvider(options);
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    std::string user;
    ASSERT_EQ(SignInOutcome(sdk, user), 1000) << StandInLog();
    // The refresh token is revoked elsewhere (an administrator, another device).
    standin::HttpRequest revoke;
    revoke.url = provider_->Issuer() + "/token/revocation";
    revoke.formBody = "token=" + Session().refreshToken + "&client_id=" + provider_->ClientId();
    ASSERT_EQ(standin::SendHttpRequest(revoke).status, 200);

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::int32_t code = 0;
    Token(sdk, code);
    EXPECT_EQ(code, 1018);
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_NE(StandInLog().find("ERROR token: the token endpoint refused the refresh (invalid_grant, status 400); "
                                "signed out"),
              std::string::npos)
        << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// The de-initialisation after a request leaves a sign-in under way going (the user may take
// longer than the request's wait); a new sign-in or a sign-out ends it, and each end is logged.
TEST_F(ProviderSignIn, ASignInUnderWayEndsWithANewSignInOrASignOutNotWithTheDeinitialisation) {
    // Well below the sign-in's 20 s wait for a redirect, and wide enough for a busy Wine.
    constexpr auto kEndsPromptly = std::chrono::seconds(5);
    StartProvider({}, "ignore");
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    auto start = Clock::now();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
    EXPECT_LT(Clock::now() - start, kEndsPromptly);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(StandInLog().find("sign-in: abandoned"), std::string::npos) << StandInLog();

    // The next request's sign-in takes its place.
    sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    EXPECT_TRUE(WaitForLogLine("INFO sign-in: abandoned for a new sign-in", kEndsPromptly)) << StandInLog();
    start = Clock::now();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_logout", 0x10000000), 1000);
    EXPECT_LT(Clock::now() - start, kEndsPromptly);
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
    // Abandoned, not failed: nobody is signed in, and that is all.
    char bytes[64] = {};
    tev::IdsdkUserInfo info;
    info.userId = {bytes, sizeof bytes, 0};
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_user_info", &info), 1004);
    EXPECT_TRUE(WaitForLogLine("INFO sign-in: abandoned for a sign-out", kEndsPromptly)) << StandInLog();
    EXPECT_EQ(StandInLog().find("ERROR"), std::string::npos) << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// Settings of the provider mode that cannot work are refused at the initialisation.
TEST(ProviderSignInSettings, RefusesWhatCannotWork) {
    ScratchFolder folder;
    const char* cases[] = {
        "{'issuer': 'http://login.example.com', 'client_id': 'c'}",                       // plain http off this machine
        "{'issuer': 'https://login.example.com'}",                                        // no client
        "{'issuer': 'https://login.example.com', 'client_id': 'c', 'scope': 'profile'}",  // no openid
        "{'issuer': 'https://login.example.com', 'client_id': 'c', 'browser': []}",
        "{'issuer': 'https://login.example.com', 'client_id': 'c', 'redirect_path': 'callback'}",
        "{'issuer': 'https://login.example.com', 'client_id': 'c', 'sign_in_timeout_s': 0}",
        "{'issuer': 'https://login.example.com?x=1', 'client_id': 'c'}",
        "{'issuer': 'https://login.example.com', 'client_id': 'c', 'secret': 's'}",
        "'not an object'",
    };
    for (const char* oidc : cases) {
        SCOPED_TRACE(oidc);
        std::ofstream(folder.Path() / "QndlIdentitySDK.settings.json", std::ios::trunc)
            << Json("{'state_folder': 'state', 'openid_connect': " + std::string(oidc) + "}");
        standin::Settings settings;
        EXPECT_FALSE(standin::LoadSettings(folder.Path(), settings));
    }
    std::ofstream(folder.Path() / "QndlIdentitySDK.settings.json", std::ios::trunc) << Json(
        "{'state_folder': 'state', 'openid_connect': {'issuer': 'http://127.0.0.1:9/', 'client_id': 'c', "
        "'browser': ['open', '--new', '{url}'], '_note': 'test'}}");
    standin::Settings settings;
    ASSERT_TRUE(standin::LoadSettings(folder.Path(), settings));
    ASSERT_TRUE(settings.openIdConnect.has_value());
    EXPECT_EQ(settings.openIdConnect->scope, "openid profile offline_access");
    EXPECT_EQ(settings.openIdConnect->userClaim, "sub");
    EXPECT_EQ(settings.openIdConnect->browser.size(), 3u);
    EXPECT_EQ(settings.logFile, folder.Path() / "state" / "QndlIdentitySDK.log");
}

}  // namespace

}  // namespace tev
