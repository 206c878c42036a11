// How the stand-in identity SDK's provider mode keeps the access token and its renewals: on a
// full disk, with the host's threads asking at once, with processes killed at any moment around
// renewals, after the clock ran fast, and with a provider that does not say how long its tokens
// live.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AccessTokenLifetime.h"
#include "Base64Url.h"
#include "support/ChildProcess.h"
#include "support/Secrets.h"
#include "support/StateFaults.h"
#include "unit/ProviderSignInFixture.h"

namespace tev {

namespace {

using oidc_testing::ProviderOptions;
using provider_testing::ProgramName;
using provider_testing::ProviderSignIn;
using Clock = std::chrono::steady_clock;

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class ProviderTokenRenewal : public ProviderSignIn {
protected:
    // Signs in through the stand-in's exports; the SDK stays initialised.
    LibraryCFunctionCaller* SignIn() {
        LibraryCFunctionCaller* sdk = InitialisedSdk();
        EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
        std::string user;
        EXPECT_EQ(SignInOutcome(sdk, user), 1000) << StandInLog();
        return sdk;
    }

    // Until the access token obtained at obtainedAtMs, of that lifetime, is due for renewal.
    static void SleepUntilDue(std::int64_t obtainedAtMs, std::int64_t lifetimeMs) {
        std::this_thread::sleep_until(std::chrono::system_clock::time_point(
            std::chrono::milliseconds(obtainedAtMs + standin::RenewalAgeMs(lifetimeMs) + 100)));
    }

    bool Active(const std::string& token) const {
        const rapidjson::Document seen = provider_->Introspect(token);
        return seen.HasMember("active") && seen["active"].IsBool() && seen["active"].GetBool();
    }

    // The identity probe's arguments for that copy of the stand-in and its token requests.
    std::vector<std::string> ProbeArguments(int requests) const {
        std::vector<std::string> arguments{(sdk_.Path() / "probe.json").string(), "--sdk", SdkPath().string()};
        for (int i = 0; i < requests; ++i)
            arguments.insert(
                arguments.end(),
                {"GetUserID", identity_testing::Json("{'idsdk': true, 'access_token': true, '_timeout': 1500}")});
        return arguments;
    }

    static std::filesystem::path Probe() {
        return testing_support::TestProgramFolder() / ProgramName("identity-probe");
    }
};

TEST_F(ProviderTokenRenewal, ARenewalOnAFullDiskKeepsTheSignInAndIsWrittenOnceThereIsRoomAgain) {
    ProviderOptions options;
    options.accessTokenTtlSeconds = 2;
    StartProvider(options);
    std::string why;
    const auto disk = testing_support::MountSmallDisk(StateFolder(), 1024 * 1024, why);
    if (!disk) GTEST_SKIP() << why;
    LibraryCFunctionCaller* sdk = SignIn();
    const standin::OidcSession signedIn = Session();
    std::int32_t code = 0;
    const std::string first = Token(sdk, code);
    ASSERT_EQ(code, 1000);

    // Renewed while nothing can be written: the provider has rotated the refresh token, and
    // the renewed token is handed out all the same.
    std::filesystem::create_directories(StateFolder() / "filling");
    testing_support::FillDisk(StateFolder() / "filling");
    SleepUntilDue(signedIn.accessTokenObtainedAtMs, signedIn.accessTokenLifetimeMs);
    const auto renewedAt = WallMs();
    const std::string renewed = Token(sdk, code);
    ASSERT_EQ(code, 1000);
    EXPECT_TRUE(testing_support::DifferentSecrets(renewed, first));
    EXPECT_TRUE(Active(renewed));
    EXPECT_FALSE(Active(signedIn.refreshToken));
    EXPECT_TRUE(testing_support::SameSecret(Session().refreshToken, signedIn.refreshToken));

    // The next initialisation still has it, and renews it again when it is due, never with the
    // spent refresh token.
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
    sdk = InitialisedSdk();
    EXPECT_TRUE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_TRUE(testing_support::SameSecret(Token(sdk, code), renewed));
    EXPECT_EQ(code, 1000);
    SleepUntilDue(renewedAt, 2000);
    const std::string again = Token(sdk, code);
    ASSERT_EQ(code, 1000);
    EXPECT_TRUE(testing_support::DifferentSecrets(again, renewed));
    EXPECT_TRUE(Active(again));

    // Room again: the next call writes the session, and another process takes it from there.
    std::filesystem::remove_all(StateFolder() / "filling");
    EXPECT_TRUE(sdk->Call<bool>("idsdk_get_boolean", 2));
    const standin::OidcSession written = Session();
    EXPECT_TRUE(testing_support::SameSecret(written.accessToken, again));
    EXPECT_TRUE(Active(written.refreshToken));
    EXPECT_NE(StandInLog().find("INFO token: the renewed session was written to the state folder"), std::string::npos)
        << StandInLog();
    EXPECT_EQ(StandInLog().find("refused the refresh"), std::string::npos) << StandInLog();
    const rapidjson::Document probe = RunSecondProcess({"GetUserID", "{'idsdk': true, 'access_token': true}"});
    ASSERT_TRUE(probe.IsObject() && probe["answers"].IsArray() && probe["answers"].Size() == 1);
    EXPECT_TRUE(testing_support::SameSecret(probe["answers"][0]["answer"]["access_token"].GetString(), again));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// The host's threads call in outside the exports' lock: several asking at once for a token that
// is due renew it once between them and never present the refresh token one of them has spent,
// while another thread keeps reading the sign-in.
TEST_F(ProviderTokenRenewal, HostThreadsAskingAtOnceForADueTokenRenewItOnceBetweenThem) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2;
    ProviderOptions options;
    options.accessTokenTtlSeconds = 3;
    StartProvider(options);
    LibraryCFunctionCaller* sdk = SignIn();
    std::atomic<bool> reading{true};
    std::atomic<int> seenSignedOut{0};
    std::thread reader([&] {
        while (reading) {
            if (!sdk->Call<bool>("idsdk_get_boolean", 2)) ++seenSignedOut;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const standin::OidcSession before = Session();
        SleepUntilDue(before.accessTokenObtainedAtMs, before.accessTokenLifetimeMs);
        std::vector<std::string> tokens(kThreads);
        std::vector<std::int32_t> codes(kThreads, 0);
        std::atomic<int> toStart{kThreads};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                --toStart;
                while (toStart > 0) std::this_thread::yield();
                tokens[static_cast<std::size_t>(i)] = Token(sdk, codes[static_cast<std::size_t>(i)]);
            });
        for (std::thread& thread : threads) thread.join();
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(codes[static_cast<std::size_t>(i)], 1000) << "thread " << i;
            // Compared, never printed.
            EXPECT_TRUE(tokens[static_cast<std::size_t>(i)] == tokens[0]) << "thread " << i << " got another token";
        }
        EXPECT_TRUE(tokens[0] != before.accessToken) << "not renewed";
        EXPECT_TRUE(Active(tokens[0]));
        const standin::OidcSession after = Session();
        EXPECT_TRUE(after.accessToken == tokens[0]) << "the file holds another token";
        EXPECT_TRUE(Active(after.refreshToken));
    }
    reading = false;
    reader.join();
    EXPECT_EQ(seenSignedOut, 0);
    const std::string log = StandInLog();
    std::size_t renewals = 0;
    for (std::size_t at = log.find("renewed with the refresh token"); at != std::string::npos;
         at = log.find("renewed with the refresh token", at + 1))
        ++renewals;
    EXPECT_EQ(renewals, static_cast<std::size_t>(kRounds)) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// A kill in the moment between the provider's rotation of the refresh token and the new one
// reaching the file loses that sign-in whatever a client does: the provider ends the whole
// sign-in when the old one comes back. Such a kill shows as the file's refresh token being
// spent before the next run, and the test signs in anew; a sign-in lost any other way fails it.
TEST_F(ProviderTokenRenewal, KilledAtAnyMomentAroundRenewalsNoSignInIsLost) {
    ProviderOptions options;
    options.accessTokenTtlSeconds = 1;
    StartProvider(options);
    EXPECT_EQ(SignIn()->Call<std::int32_t>("idsdk_deinit"), 1000);
    // How long a run with a renewal takes here, unkilled.
    auto due = [&] {
        const standin::OidcSession session = Session();
        SleepUntilDue(session.accessTokenObtainedAtMs, session.accessTokenLifetimeMs);
        return session;
    };
    due();
    auto start = Clock::now();
    ASSERT_EQ(testing_support::RunProgram(Probe(), ProbeArguments(2)), 0);
    const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    ASSERT_NE(StandInLog().find("INFO token: the access token was renewed"), std::string::npos) << StandInLog();

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delayMs(0, runMs);
    int runs = 0;
    int renewed = 0;
    int killedMidRenewal = 0;
    // The sign-in must be there; one whose refresh token the provider has spent while its
    // successor died with the process is signed in anew.
    auto usable = [&] {
        standin::OidcSession session;
        EXPECT_EQ(standin::ReadOidcSession(SessionFile(), session), standin::FileRead::kRead)
            << "the sign-in was lost\n"
            << StandInLog();
        if (Active(session.refreshToken)) return true;
        ++killedMidRenewal;
        std::filesystem::remove(SessionFile());
        EXPECT_EQ(SignIn()->Call<std::int32_t>("idsdk_deinit"), 1000);
        return false;
    };
    const auto end = Clock::now() + std::chrono::seconds(15);
    for (; runs < 20 && Clock::now() < end && !HasFailure(); ++runs) {
        SCOPED_TRACE("run " + std::to_string(runs) + ", seed " + std::to_string(seed));
        if (!usable()) continue;
        const standin::OidcSession before = due();
        const auto probe = testing_support::StartProgram(Probe(), ProbeArguments(2));
        ASSERT_TRUE(probe);
        if (probe->WaitFor(static_cast<int>(delayMs(random))) < 0) probe->Kill();
        if (Session().accessToken != before.accessToken) ++renewed;
    }
    usable();
    RecordProperty("runs", runs);
    RecordProperty("renewed", renewed);
    RecordProperty("killed_mid_renewal", killedMidRenewal);
    EXPECT_GT(renewed, 0);
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    std::int32_t code = 0;
    const std::string token = Token(sdk, code);
    EXPECT_EQ(code, 1000) << StandInLog();
    EXPECT_TRUE(Active(token));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// A renewal made while the clock ran two minutes fast stores when it was made by that clock;
// once the clock is right again, the token's age is negative, which no token that is still
// valid can have: it is renewed, not handed out.
TEST_F(ProviderTokenRenewal, ATokenRenewedWhileTheClockRanFastIsRenewedOnceTheClockIsRight) {
    const std::filesystem::path faketime = "/usr/bin/faketime";
    if (testing_support::OnWindows())
        GTEST_SKIP() << "the clock is faked for a Linux probe only (libfaketime preloaded by the faketime command)";
    if (!std::filesystem::exists(faketime)) GTEST_SKIP() << "faketime is missing: run scripts/install-dependencies.sh";
    ProviderOptions options;
    options.accessTokenTtlSeconds = 60;
    StartProvider(options);
    LibraryCFunctionCaller* sdk = SignIn();
    std::int32_t code = 0;
    const std::string first = Token(sdk, code);
    ASSERT_EQ(code, 1000);

    std::vector<std::string> arguments{"-f", "+120s", Probe().string()};
    const std::vector<std::string> probe = ProbeArguments(1);
    arguments.insert(arguments.end(), probe.begin(), probe.end());
    {
        // Under AddressSanitizer the preloaded libfaketime comes before its run-time library.
        const testing_support::ScopedEnvironment sanitizer(
            "ASAN_OPTIONS", testing_support::GetEnvironment("ASAN_OPTIONS").value_or("") + ":verify_asan_link_order=0");
        ASSERT_EQ(testing_support::RunProgram(faketime, arguments), 0);
    }
    const standin::OidcSession fast = Session();
    ASSERT_TRUE(testing_support::DifferentSecrets(fast.accessToken, first)) << StandInLog();
    ASSERT_GT(fast.accessTokenObtainedAtMs, WallMs() + 100000);

    const std::string corrected = Token(sdk, code);
    EXPECT_EQ(code, 1000);
    EXPECT_TRUE(testing_support::DifferentSecrets(corrected, fast.accessToken));
    EXPECT_TRUE(Active(corrected));
    EXPECT_LE(Session().accessTokenObtainedAtMs, WallMs());
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// RFC 6749 only recommends expires_in: without it the lifetime is the JWT's own, else the
// configured default, and the token is renewed when that passes.
struct UnstatedLifetime {
    const char* name;
    bool jwtAccessTokens;
    int providerTtlSeconds;
    const char* extra;
    std::int64_t lifetimeMs;
};

class ProviderUnstatedLifetime : public ProviderTokenRenewal, public testing::WithParamInterface<UnstatedLifetime> {};

TEST_P(ProviderUnstatedLifetime, IsTakenFromTheTokenOrTheSettingAndTheTokenIsRenewedWhenItPasses) {
    const UnstatedLifetime& c = GetParam();
    ProviderOptions options;
    options.omitExpiresIn = true;
    options.jwtAccessTokens = c.jwtAccessTokens;
    options.accessTokenTtlSeconds = c.providerTtlSeconds;
    StartProvider(options, "consent", c.extra);
    LibraryCFunctionCaller* sdk = SignIn();
    std::int32_t code = 0;
    const std::string first = Token(sdk, code);
    ASSERT_EQ(code, 1000);
    const standin::OidcSession session = Session();
    EXPECT_EQ(session.accessTokenLifetimeMs, c.lifetimeMs);
    SleepUntilDue(session.accessTokenObtainedAtMs, c.lifetimeMs);
    const std::string renewed = Token(sdk, code);
    EXPECT_EQ(code, 1000);
    EXPECT_TRUE(testing_support::DifferentSecrets(renewed, first));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderUnstatedLifetime,
    testing::Values(UnstatedLifetime{"OpaqueTokenTheSetting", false, 60, ", \"default_token_lifetime_s\": 2", 2000},
                    UnstatedLifetime{"JwtItsExpiry", true, 3, ", \"default_token_lifetime_s\": 3600", 3000}),
    [](const testing::TestParamInfo<UnstatedLifetime>& test) { return std::string(test.param.name); });

TEST(AccessTokenLifetime, ComesFromTheAnswerTheJwtOrTheDefaultAndNeverOverflows) {
    const std::int64_t now = 1700000000000;
    auto jwt = [](const std::string& claims) {
        return standin::Base64UrlEncode("{\"alg\":\"RS256\"}") + "." + standin::Base64UrlEncode(claims) + ".c2ln";
    };
    struct Case {
        const char* name;
        std::string token;
        std::int64_t expiresIn;
        std::int64_t lifetimeMs;
    };
    const Case cases[] = {
        {"expires_in", jwt("{\"exp\":1700000100,\"iat\":1700000000}"), 30, 30000},
        {"expires_in beyond the longest", "opaque", 400LL * 24 * 3600, standin::kLongestTokenLifetimeSeconds * 1000},
        {"a JWT's exp less its iat", jwt("{\"iat\":1699990000,\"exp\":1699990600}"), 0, 600000},
        {"a JWT's exp less now", jwt("{\"exp\":1700000090}"), 0, 90000},
        {"a JWT that has expired", jwt("{\"exp\":1699999000}"), 0, 0},
        {"a JWT whose iat is after its exp", jwt("{\"exp\":1700000090,\"iat\":1800000000}"), 0, 90000},
        {"a JWT's exp of 2^63-1", jwt("{\"exp\":9223372036854775807,\"iat\":-9223372036854775808}"), 0,
         standin::kLongestTokenLifetimeSeconds * 1000},
        {"a JWT without exp", jwt("{\"iat\":1700000000}"), 0, 300000},
        {"a JWT whose exp is no number", jwt("{\"exp\":\"soon\"}"), 0, 300000},
        {"opaque", "2YotnFZFEjr1zCsicMWpAA", 0, 300000},
        {"dots but no JSON", "a.b.c", 0, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(standin::AccessTokenLifetimeMs(c.token, c.expiresIn, now, 300000), c.lifetimeMs);
    }
}

TEST(AccessTokenLifetime, ATokenHasReachedAnAgeByEitherClockAndWhenObtainedLaterThanNow) {
    const std::int64_t now = 1700000000000;
    EXPECT_FALSE(standin::HasReachedAge(now - 1000, now, std::nullopt, 2000));
    EXPECT_TRUE(standin::HasReachedAge(now - 2000, now, std::nullopt, 2000));
    EXPECT_TRUE(standin::HasReachedAge(now + 1, now, std::nullopt, 2000));
    EXPECT_TRUE(standin::HasReachedAge(now - 1000, now, 2500, 2000));  // the wall clock was set back
    EXPECT_TRUE(standin::HasReachedAge(INT64_MIN, now, std::nullopt, 2000));
    EXPECT_TRUE(standin::HasReachedAge(INT64_MAX, now, std::nullopt, 2000));
    EXPECT_EQ(standin::RenewalAgeMs(4000), 3000);
    EXPECT_EQ(standin::RenewalAgeMs(3600000), 3570000);
}

}  // namespace

}  // namespace tev
