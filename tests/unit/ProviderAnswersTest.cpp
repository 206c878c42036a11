// What the stand-in identity SDK's provider mode makes of what a provider hands it: answers
// nested deeper than any thread's stack, ID tokens of each signature algorithm, and algorithms
// the provider does not list; and a settings file nested as deep as its size allows. Each
// failure is its code, the host goes on, and the next call is served.
#include <gtest/gtest.h>

#include <string>

#include "JsonReading.h"
#include "SignatureCheck.h"
#include "support/SmallStack.h"
#include "unit/ProviderSignInFixture.h"

namespace tev {

namespace {

using identity_testing::Request;
using oidc_testing::ProviderOptions;
using provider_testing::ProviderSignIn;
using standin::JwsAlgorithm;

// Less than many hosts' threads have, and more than the stand-in needs.
constexpr std::size_t kSmallStack = 512 * 1024;

#ifdef __SANITIZE_THREAD__
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

struct HostileAnswer {
    const char* name;
    const char* deepJson;
    const char* tamper;
    std::int32_t code;
    const char* error;
};

class ProviderHostileAnswer : public ProviderSignIn, public testing::WithParamInterface<HostileAnswer> {};

TEST_P(ProviderHostileAnswer, FailsTheSignInWithItsCodeAndTheNextCallIsServed) {
    const HostileAnswer& c = GetParam();
    ProviderOptions options;
    options.deepJson = c.deepJson;
    options.tamper = c.tamper;
    StartProvider(options);
    // The host's thread and the sign-in's own; ThreadSanitizer starts no thread on so small a
    // default stack, and there the sign-in's thread keeps its own.
    const testing_support::DefaultThreadStack smallThreads(kThreadSanitizer ? 0 : kSmallStack);
    std::int32_t code = 0;
    const std::string started = testing_support::RunOnSmallStack(kSmallStack, [&] {
        LibraryCFunctionCaller* sdk = InitialisedSdk();
        code = sdk->Call<std::int32_t>("idsdk_login");
        std::string user;
        if (code == 1000) code = SignInOutcome(sdk, user);
    });
    EXPECT_EQ(started, "");
    EXPECT_EQ(code, c.code);
    EXPECT_NE(StandInLog().find(std::string("ERROR sign-in: ") + c.error), std::string::npos) << StandInLog();

    LibraryCFunctionCaller* sdk = IDSDKWrapper::GetInstance(false);
    std::string user;
    EXPECT_EQ(SignInOutcome(sdk, user), c.code);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
    JsonValue answer = Request("{'idsdk': true}");
    EXPECT_EQ(Serve(false, answer), 0);
    EXPECT_TRUE(answer.IsNull());
}

INSTANTIATE_TEST_SUITE_P(
    NestedPastAnyStack, ProviderHostileAnswer,
    testing::Values(HostileAnswer{"Discovery", "discovery", "", 1013, "the discovery document at "},
                    HostileAnswer{"KeySet", "keys", "", 1013, "the key set at "},
                    HostileAnswer{"TokenAnswer", "token", "", 1018, "the token endpoint at "},
                    HostileAnswer{"IdToken", "", "deep-claims", 1017,
                                  "the ID token is invalid: it is not a well-formed JWT"}),
    [](const testing::TestParamInfo<HostileAnswer>& test) { return std::string(test.param.name); });

// As a host sends it: the wrapper's "Login", whose guard would be left holding the stand-in's
// lock if the stand-in faulted.
TEST_F(ProviderSignIn, ADiscoveryAnswerNestedPastAnyStackIsItsCodeThroughTheWrapper) {
    ProviderOptions options;
    options.deepJson = "discovery";
    StartProvider(options);
    std::int32_t code = 0;
    const std::string started = testing_support::RunOnSmallStack(kSmallStack, [&] {
        JsonValue answer = Request("{'idsdk': true, 'wait': 1000}");
        code = Serve(true, answer);
    });
    EXPECT_EQ(started, "");
    EXPECT_EQ(code, 1013);
    JsonValue answer = Request("{'idsdk': true}");
    EXPECT_EQ(Serve(false, answer), 0);
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper::GetUserID user is not logged in yet"));
}

// The settings are read on the host's thread at the first idsdk_init.
class StandInSettingsFile : public ProviderSignIn {
protected:
    void SetUp() override { LoadStandInCopy(); }
};

TEST_F(StandInSettingsFile, NestedAsDeepAsItsSizeAllowsIsRefusedAndACorrectedOneIsRead) {
    constexpr std::size_t kDepth = 24576;
    const std::string nested = "{\"_note\":" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
    ASSERT_LE(nested.size(), 64u * 1024);
    WriteSettings(nested);
    LibraryCFunctionCaller* sdk = IDSDKWrapper::GetInstance(false);
    std::int32_t code = 0;
    const std::string started =
        testing_support::RunOnSmallStack(2 * 1024 * 1024, [&] { code = sdk->Call<std::int32_t>("idsdk_init"); });
    EXPECT_EQ(started, "");
    EXPECT_EQ(code, 1008);
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 1));
    WriteSettings("{\"_note\": [[[]]], \"state_folder\": \"state\"}");
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_init"), 1000);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// Signed in with each algorithm the provider signs with and lists, wherever the platform's
// cryptography has it (the ID token fixtures check every one of them).
class ProviderIdTokenAlgorithm : public ProviderSignIn, public testing::WithParamInterface<JwsAlgorithm> {};

TEST_P(ProviderIdTokenAlgorithm, SignsIn) {
    const char* name = standin::FactsOf(GetParam()).name;
    ProviderOptions options;
    options.idTokenAlgorithm = name;
    StartProvider(options);
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    std::string user;
    const std::int32_t code = SignInOutcome(sdk, user);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
    if (!standin::PlatformVerifies(GetParam())) {
        EXPECT_EQ(code, 1017);
        GTEST_SKIP() << "this platform's cryptography has no " << name
                     << " (CNG has no Ed25519 signatures, Wine's bcrypt no P-521): such ID tokens are refused";
    }
    EXPECT_EQ(code, 1000) << StandInLog();
    EXPECT_EQ(user, "alice");
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ProviderIdTokenAlgorithm,
                         testing::Values(JwsAlgorithm::kRs384, JwsAlgorithm::kPs256, JwsAlgorithm::kPs512,
                                         JwsAlgorithm::kEs384, JwsAlgorithm::kEs512, JwsAlgorithm::kEdDsa),
                         [](const testing::TestParamInfo<JwsAlgorithm>& test) {
                             return std::string(standin::FactsOf(test.param).name);
                         });

// Only what the discovery document lists is taken, whatever the token says.
TEST_F(ProviderSignIn, AnAlgorithmTheProviderDoesNotListIsRefused) {
    ProviderOptions options;
    options.idTokenAlgorithm = "PS256";
    options.advertisedAlgorithms = "RS256,ES256";
    StartProvider(options);
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    std::string user;
    EXPECT_EQ(SignInOutcome(sdk, user), 1017);
    EXPECT_NE(StandInLog().find("ERROR sign-in: the ID token is invalid: its algorithm is none that the provider "
                                "lists and this platform checks"),
              std::string::npos)
        << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

TEST_F(ProviderSignIn, AProviderThatListsNoCheckableAlgorithmIsRefusedAtOnce) {
    ProviderOptions options;
    options.advertisedAlgorithms = "none,HS256,HS512";
    StartProvider(options);
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1013);
    EXPECT_NE(StandInLog().find("/.well-known/openid-configuration lists no ID token signature algorithm that "
                                "this platform checks"),
              std::string::npos)
        << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

}  // namespace

}  // namespace tev
