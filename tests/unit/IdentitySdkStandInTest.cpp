// The stand-in identity SDK end to end through the binding, each test with a copy of the
// stand-in and its own settings and state in a scratch folder.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Base64Url.h"
#include "StandInPlatform.h"
#include "identity/IDSDKWrapper.h"
#include "support/ChildProcess.h"
#include "support/StateFaults.h"
#include "support/TestEnvironment.h"
#include "support/UnixSideProgram.h"
#include "unit/IdentitySdkTesting.h"

namespace tev {

namespace {

using identity_testing::DeinitialiseAfterRequest;
using identity_testing::Json;
using identity_testing::Request;
using testing_support::ScratchFolder;
using tev::IDSDKWrapper;
using Clock = std::chrono::steady_clock;

// The client whose tokens are expected here: the "aud" claim must name it, and the direct calls
// hand it to idsdk_create_product_config.
const char kFirstClient[] = "Tq7Lw3RzX9cVn2HbJ8sPd4KfYm6Ge1Ua";
const char kDefaultUser[] = "dev.user@example.com";

std::string ProgramName(const std::string& base) { return base + (testing_support::OnWindows() ? ".exe" : ""); }

// Collects six bits per character in group and gives out a byte as soon as eight are waiting. For
// "YWI" the values are 24, 22 and 8: after two characters 12 bits wait and the upper eight are 97,
// 'a'; after the third 10 wait and give 98, 'b', and two bits are left over.
std::string Base64UrlDecode(const std::string& text) {
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        if (c >= '0' && c <= '9') value = c - '0' + 52;
        if (c == '-') value = 62;
        if (c == '_') value = 63;
        // Any character outside the alphabet, the padding '=' included, empties the whole result,
        // so that a token with padding fails the comparisons that follow.
        if (value < 0) return {};
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bits already given out stay in group and are shifted off its top in time; the mask
            // keeps them out of this byte.
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    // Leftover bits, fewer than eight, are dropped without a look at their value.
    return bytes;
}

// Starts with one empty part, so the number of parts is the number of dots plus one: "a..b" gives
// "a", "" and "b", and an empty token gives one empty part. Three parts therefore mean exactly two
// dots.
std::vector<std::string> Split(const std::string& token) {
    std::vector<std::string> parts{""};
    for (char c : token) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Binary, because the signing key is raw bytes that a text mode could change. A file that cannot
// be opened reads as empty, which does not parse as JSON; the callers that poll or check IsObject
// rely on that.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Libfaketime moves the wall clock of the probe alone, ten minutes back. Under Wine it has to
// be loaded into the Wine process from the Unix side, whose end cannot be waited for: the
// probe's answers are waited for instead.
constexpr char kFakeTimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// Arguments for /usr/bin/env, which takes NAME=value words up to the first word that is not one as
// the environment, and that word as the program. The program must therefore come after these.
const std::vector<std::string> kClockTenMinutesBack = {std::string("LD_PRELOAD=") + kFakeTimeLibrary, "FAKETIME=-10m",
                                                       // The wrapper's waits run on the monotonic clock, kept true.
                                                       "DONT_FAKE_MONOTONIC=1",
                                                       // A sanitized probe takes a library loaded before its run-time.
                                                       "ASAN_OPTIONS=verify_asan_link_order=0"};

// Gives the reason to skip, or an empty string when the clock can be moved.
std::string FakeClockUnavailable() {
    if (testing_support::OnWindows()) {
        if (const auto why = testing_support::UnixSideUnavailable()) return *why;
        // The library's path is one of the Unix side, so it is translated before this process can
        // look for it.
        if (!std::filesystem::exists(testing_support::LocalPathOfUnixProgram(kFakeTimeLibrary)))
            return "libfaketime is not installed (Debian package faketime)";
        return {};
    }
    if (!std::filesystem::exists(kFakeTimeLibrary)) return "libfaketime is not installed (Debian package faketime)";
    return {};
}

class StandInIdentitySdk : public identity_testing::IdentitySdkDouble {
protected:
    // Does not call the base class's SetUp: the logger is set up here instead. The order matters:
    // the old singletons go first, then the marker file and the temporary folder are put in place,
    // and then the logger is asked for.
    void SetUp() override {
        SingletonManager::GetManager(SingletonAccess::kDestroy);
        folder_.Touch("tevdebug");
        testing_support::TemporaryFolderOverride temp(folder_.Path());
        Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
        ASSERT_NE(logger, nullptr);
        logger->SetCallback(testing_support::LogCapture::Callback());
        std::filesystem::create_directories(SdkFolder());
        const std::string fileName = identity_testing::IdentitySdkFileName();
        std::filesystem::copy_file(testing_support::TestProgramFolder() / fileName, SdkPath());
        // Written before the first initialisation, which is when the settings are read. The tests'
        // time limits are chosen around these two delays: 150 ms until a sign-in is complete and
        // 600 ms until its token is ready.
        WriteSettings("{'state_folder': 'state', 'sign_in_delay_ms': 150, 'token_delay_ms': 600}");
        // The wrapper's instance outlives a test, so the copy an earlier test loaded is let go
        // before this test's own is loaded.
        IDSDKWrapper::GetInstance(false)->Unload();
        ASSERT_EQ(IDSDKWrapper::GetInstance(false)->Load(SdkPath().string().c_str()), 0);
        ClearLog();
    }

    std::filesystem::path SdkFolder() const { return sdk_.Path() / "sdk"; }
    std::filesystem::path SdkPath() const { return SdkFolder() / identity_testing::IdentitySdkFileName(); }
    std::filesystem::path StateFolder() const { return SdkFolder() / "state"; }
    // Replaces the whole settings file. The stream is a temporary that closes at the end of the
    // statement, so the text is on disk when this returns.
    void WriteSettings(const std::string& text) const {
        std::ofstream(SdkFolder() / "QndlIdentitySDK.settings.json", std::ios::binary | std::ios::trunc) << Json(text);
    }

    std::int32_t Serve(bool login, JsonValue& answer) {
        DeinitialiseAfterRequest cleanUp;
        return login ? IDSDKWrapper::Login(answer) : IDSDKWrapper::GetUserID(answer);
    }

    // The probe's command line: the file for its answers, the library to load, then the requests
    // as pairs of a message name and its JSON text. One answer is expected for each pair, in the
    // same order.
    std::vector<std::string> ProbeArguments(const std::filesystem::path& output,
                                            const std::vector<std::string>& requests) const {
        std::vector<std::string> arguments{output.string(), "--sdk", SdkPath().string()};
        for (const auto& request : requests) arguments.push_back(Json(request));
        return arguments;
    }
    static std::filesystem::path Probe() {
        return testing_support::TestProgramFolder() / ProgramName("identity-probe");
    }

    // The probe in another process, with the same copy of the stand-in: its answers. A probe
    // that has not ended within the time is killed and answers nothing.
    rapidjson::Document RunSecondProcess(const std::vector<std::string>& requests) const {
        return RunSecondProcess(Probe(), ProbeArguments(sdk_.Path() / "probe.json", requests), 60000);
    }
    // The arguments must name probe.json in the scratch folder as the output, because that is the
    // file read here whatever they say.
    rapidjson::Document RunSecondProcess(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments, int limitMs) const {
        const std::filesystem::path output = sdk_.Path() / "probe.json";
        // An earlier run's answers are removed, or a probe that wrote nothing would seem to have
        // given them.
        std::filesystem::remove(output);
        rapidjson::Document document;
        const auto probe = testing_support::StartProgram(program, arguments);
        EXPECT_TRUE(probe);
        if (!probe) return document;
        EXPECT_EQ(probe->WaitFor(limitMs), 0) << "the probe did not end in time";
        probe->Kill();
        // With no output, or half of one, the document stays null. Callers must check IsObject
        // before they index it, since rapidjson asserts on a wrong type.
        document.Parse(ReadAll(output).c_str());
        return document;
    }

    // The probe with its wall clock ten minutes back.
    rapidjson::Document RunSecondProcessWithClockBack(const std::vector<std::string>& requests) const {
        std::vector<std::string> command = kClockTenMinutesBack;
        // On Linux env replaces itself with the probe, so the process started is the one to wait
        // for, and the ordinary way with its limit and kill will do.
        if (!testing_support::OnWindows()) {
            command.push_back(Probe().string());
            for (const auto& argument : ProbeArguments(sdk_.Path() / "probe.json", requests))
                command.push_back(argument);
            return RunSecondProcess("/usr/bin/env", command, 20000);
        }
        const std::filesystem::path output = sdk_.Path() / "probe.json";
        std::filesystem::remove(output);
        // The command is built from the middle outwards. Finished, it reads: timeout, -s KILL 30,
        // /usr/bin/env, the four assignments, /usr/bin/wine, the probe, its arguments. The
        // assignments take effect behind env, so timeout itself still counts by the true clock.
        command.insert(command.end(), {"/usr/bin/wine", testing_support::UnixSidePath(Probe())});
        // Its end cannot be waited for: a probe that hangs is ended by the clock.
        command.insert(command.begin(), {"-s", "KILL", "30", "/usr/bin/env"});
        for (const auto& argument : ProbeArguments(output, requests)) command.push_back(argument);
        rapidjson::Document document;
        EXPECT_TRUE(testing_support::StartUnixSideProgram("/usr/bin/timeout", command));
        // Up to 400 looks, 50 ms apart, make about 20 seconds, which is less than the 30 after
        // which timeout kills the probe.
        for (int waited = 0; waited < 20000; waited += 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            document.Parse(ReadAll(output).c_str());
            // A file caught half-written does not parse to an object and is simply read again at
            // the next look.
            if (document.IsObject() && document.HasMember("log")) return document;
        }
        ADD_FAILURE() << "the probe did not answer in time";
        return document;
    }

    // The names in the state folder that are temporary files.
    std::vector<std::string> TemporaryFiles() const {
        // Names such as "signing.key.new-1234-0" count, wherever in the name the mark stands. The
        // state folder must exist already, or the iterator throws.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(StateFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".new-") != std::string::npos || name.find(".old-") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }

    // A failed ASSERT here leaves this helper but not the test that called it, which then goes on
    // without a signed-in user.
    void SignInHere() {
        JsonValue answer = Request("{'idsdk': true, 'wait': 3000}");
        ASSERT_EQ(Serve(true, answer), 0);
        ASSERT_EQ(answer.Get("user_info").Get("user_id").GetString(), kDefaultUser);
    }
    std::string UserSeenHere() {
        JsonValue answer = Request("{'idsdk': true}");
        EXPECT_EQ(Serve(false, answer), 0);
        return answer.IsNull() ? std::string() : answer.Get("user_info").Get("user_id").GetString();
    }

    // Holds the library's copy, its settings and state, and the probes' output files. The logger's
    // folder_ is a separate one, so log files do not mix with the state.
    ScratchFolder sdk_;
};

TEST_F(StandInIdentitySdk, SignsInGivesTheUserAndATokenThatIsReadyLaterThenSignsOut) {
    JsonValue answer = Request("{'idsdk': true}");
    // Nobody being signed in is no failure: the code is 0 and the answer is null.
    ASSERT_EQ(Serve(false, answer), 0);
    EXPECT_TRUE(answer.IsNull());

    answer = Request("{'idsdk': true, 'wait': 2000}");
    const auto start = Clock::now();
    ASSERT_EQ(Serve(true, answer), 0);
    // Shows that Login returns when the sign-in is complete, after some 150 ms, and does not sit
    // out its limit of 2000 ms.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), kDefaultUser);
    EXPECT_EQ(answer.Get("user_info").Get("provider_name").GetString(), "Identity");
    // The default profile was made with the default user.
    EXPECT_NE(ReadAll(StateFolder() / "profile.json").find(kDefaultUser), std::string::npos);

    // Right after the sign-in the token is not ready...
    answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 1}");
    // The time limit of 1 ms runs out long before the token's 600 ms. The request still answers 0;
    // the missing member and the log line are what tell of the token.
    ASSERT_EQ(Serve(false, answer), 0);
    EXPECT_FALSE(answer.HasMember("access_token"));
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_get_token failed with 1005"));
    // ...and a little later it is.
    answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 1500}");
    ASSERT_EQ(Serve(false, answer), 0);
    const std::string token = answer.Get("access_token").GetString();
    const auto parts = Split(token);
    ASSERT_EQ(parts.size(), 3u) << "a JWT-shaped token";
    // Compared as text, so the order of the header's members and the lack of spaces count too.
    EXPECT_EQ(Base64UrlDecode(parts[0]), "{\"alg\":\"HS256\",\"typ\":\"JWT\"}");
    rapidjson::Document claims;
    claims.Parse(Base64UrlDecode(parts[1]).c_str());
    ASSERT_TRUE(claims.IsObject());
    EXPECT_STREQ(claims["sub"].GetString(), kDefaultUser);
    EXPECT_STREQ(claims["aud"].GetString(), kFirstClient);
    EXPECT_STREQ(claims["scope"].GetString(), "data:read");
    EXPECT_STREQ(claims["iss"].GetString(), "https://identity.standin.invalid");
    EXPECT_EQ(claims["exp"].GetInt64() - claims["iat"].GetInt64(), 3600);
    // Signed with the key the stand-in keeps in its state folder.
    const std::string key = ReadAll(StateFolder() / "signing.key");
    ASSERT_EQ(key.size(), 32u);
    // The signature covers the two encoded parts with the dot between them, just as they stand in
    // the token, not the JSON decoded from them.
    const auto mac = standin::HmacSha256(std::vector<std::uint8_t>(key.begin(), key.end()), parts[0] + "." + parts[1]);
    EXPECT_EQ(standin::Base64UrlEncode(std::string(mac.begin(), mac.end())), parts[2]);
    EXPECT_TRUE(standin::IsPrivateFile(StateFolder() / "signing.key"));
    // The signature is part of this token alone, so finding it in the log would mean the token had
    // been logged.
    EXPECT_FALSE(capture_.Mentions(parts[2]));

    // A "Login" request with 'logged_in' false is the way to sign out.
    answer = Request("{'idsdk': true, 'logged_in': false, 'wait': 1000}");
    ASSERT_EQ(Serve(true, answer), 0);
    answer = Request("{'idsdk': true}");
    ASSERT_EQ(Serve(false, answer), 0);
    EXPECT_TRUE(answer.IsNull());
}

TEST_F(StandInIdentitySdk, ASignInMadeHereIsSeenByTheNextProcessAndTheOtherWayRound) {
    JsonValue answer = Request("{'idsdk': true, 'wait': 2000}");
    ASSERT_EQ(Serve(true, answer), 0);
    ASSERT_TRUE(answer.HasMember("user_info"));

    // The order of the pairs matters: GetUserID has to see the sign-in made here before the
    // probe's own Login ends it.
    rapidjson::Document seen = RunSecondProcess(
        {"GetUserID", "{'idsdk': true}", "Login", "{'idsdk': true, 'logged_in': false, 'wait': 1000}"});
    ASSERT_TRUE(seen.IsObject() && seen["answers"].IsArray() && seen["answers"].Size() == 2);
    EXPECT_EQ(seen["answers"][0]["code"].GetInt(), 0);
    ASSERT_TRUE(seen["answers"][0]["answer"].IsObject());
    EXPECT_STREQ(seen["answers"][0]["answer"]["user_info"]["user_id"].GetString(), kDefaultUser);

    // The other process signed out.
    answer = Request("{'idsdk': true}");
    ASSERT_EQ(Serve(false, answer), 0);
    EXPECT_TRUE(answer.IsNull());
}

TEST_F(StandInIdentitySdk, TheSettingsChooseTheProfileAndAStagingServerNamesItsIssuer) {
    std::ofstream(SdkFolder() / "me.json") << "{\"user_id\": \"zoe@example.com\"}";
    // The profile's relative name is looked up beside the settings. '_note' passes although it is
    // no setting, while the next test has the unknown name 'sign_in_delay' refused; the leading
    // underscore is the difference.
    WriteSettings(
        "{'state_folder': 'state', 'profile': 'me.json', 'sign_in_delay_ms': 0, 'token_delay_ms': 0, "
        "'token_lifetime_s': 60, '_note': 'ignored'}");
    // One Login may ask for the user and the token together. With both delays at 0 the token is
    // ready within the 500 ms.
    JsonValue answer =
        Request("{'idsdk': true, 'wait': 1000, 'access_token': true, 'helvix_env': 'stg', '_timeout': 500}");
    ASSERT_EQ(Serve(true, answer), 0);
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "zoe@example.com");
    const auto parts = Split(answer.Get("access_token").GetString());
    ASSERT_EQ(parts.size(), 3u);
    rapidjson::Document claims;
    claims.Parse(Base64UrlDecode(parts[1]).c_str());
    EXPECT_STREQ(claims["iss"].GetString(), "https://staging.identity.standin.invalid");
    EXPECT_EQ(claims["exp"].GetInt64() - claims["iat"].GetInt64(), 60);
}

// Bad settings already fail idsdk_init, so a plain GetUserID meets them. A bad profile passes the
// initialisation and fails at idsdk_login, which is why those cases sign in.
TEST_F(StandInIdentitySdk, BadSettingsOrProfilesAreRefusedWithTheirCodes) {
    struct Case {
        const char* settings;
        // Null where the case needs no profile file.
        const char* profile;
        bool login;
        std::int32_t code;
        const char* error;
    };
    // In turn: a negative delay, an unknown name, a value of the wrong type, text that is no JSON,
    // a profile without a user id and one whose id is empty.
    const Case cases[] = {
        {"{'state_folder': 'state', 'sign_in_delay_ms': -1}", nullptr, false, 1008,
         "IDSDKWrapper: idsdk_init failed with 1008"},
        {"{'state_folder': 'state', 'sign_in_delay': 5}", nullptr, false, 1008,
         "IDSDKWrapper: idsdk_init failed with 1008"},
        {"{'state_folder': 7}", nullptr, false, 1008, "IDSDKWrapper: idsdk_init failed with 1008"},
        {"not json", nullptr, false, 1008, "IDSDKWrapper: idsdk_init failed with 1008"},
        {"{'state_folder': 'state', 'profile': 'p.json'}", "{\"name\": \"no id\"}", true, 1009,
         "IDSDKWrapper: idsdk_login failed with 1009"},
        {"{'state_folder': 'state', 'profile': 'p.json'}", "{\"user_id\": \"\"}", true, 1009,
         "IDSDKWrapper: idsdk_login failed with 1009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        WriteSettings(c.settings);
        if (c.profile) std::ofstream(SdkFolder() / "p.json", std::ios::trunc) << c.profile;
        ClearLog();
        JsonValue answer = Request("{'idsdk': true, 'wait': 100}");
        EXPECT_EQ(Serve(c.login, answer), c.code);
        EXPECT_TRUE(Logged(kLogError, c.error));
    }
}

// Calls the library's functions directly, without the wrapper's Login and GetUserID. The codes as
// they show here: 1000 success, 1001 not initialised, 1002 a bad argument, 1003 a buffer too
// small, 1004 nobody signed in, 1005 a token not ready yet, 1006 no valid configuration.
TEST_F(StandInIdentitySdk, KeepsTheCallingContract) {
    LibraryCFunctionCaller* sdk = IDSDKWrapper::GetInstance(false);
    tev::IdsdkUserInfo info;
    // Eight bytes are too few on purpose, both for the 20 characters of the default user's id and
    // for a token.
    char bytes[8] = {};
    info.userId = {bytes, sizeof bytes, 0};
    // Before idsdk_init: false for both questions, every other call refused.
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 1));
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_user_info", &info), 1001);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1001);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1001);
    EXPECT_EQ(sdk->Call<void*>("idsdk_create_product_config", kFirstClient, "data:read"), nullptr);

    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_init"), 1000);
    EXPECT_TRUE(sdk->Call<bool>("idsdk_get_boolean", 1));
    // An unknown question is answered with false, as a bool leaves no room for an error code.
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 3));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_set_server", 2), 1002);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_logout", 0x1), 1002);
    EXPECT_EQ(sdk->Call<void*>("idsdk_create_product_config", nullptr, "data:read"), nullptr);
    int notAHandle = 0;
    // The address is no handle that idsdk_create_product_config gave out, hence 1006. With the
    // flag 2 the same address gives 1002, so the flag is judged before the handle.
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_set_product_config", 0, static_cast<void*>(&notAHandle)), 1006);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_set_product_config", 2, static_cast<void*>(&notAHandle)), 1002);
    tev::IdsdkBuffer token{bytes, sizeof bytes, 0};
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_token", &token), 1006);  // no configuration with flag 0
    void* config = sdk->Call<void*>("idsdk_create_product_config", kFirstClient, "data:read");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_set_product_config", 0, config), 1000);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_token", &token), 1004);  // nobody signed in
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_user_info", &info), 1004);

    WriteSettings("{'state_folder': 'state', 'sign_in_delay_ms': 0, 'token_delay_ms': 0}");
    // Settings are read at the first initialisation: this one still has the 150 ms delay.
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    // The login call returns at once and the sign-in goes on in the background, so its success
    // does not mean that a user is there.
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);  // already under way
    // 200 ms lie past the sign-in's 150 ms but well before the token's 600 ms, so the next lines
    // find a user and no token. A longer sleep would lose the 1005.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_user_info", &info), 1003);  // 8 bytes are too few
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_token", &token), 1005);     // not ready for 600 ms
    // The waits now add up to 850 ms, past the 150 + 600 = 750 ms at which the token is ready at
    // the latest. The answer changes from 1005 to 1003: the token is there, and now the buffer's
    // size is what is wrong.
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_token", &token), 1003);
    // A null address with a capacity of 16 is a bad argument, not a buffer that is too small.
    tev::IdsdkBuffer nowhere{nullptr, 16, 0};
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_token", &nowhere), 1002);

    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
    // A handle from an earlier initialisation is not taken.
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_init"), 1000);
    // The address is the one that was accepted before idsdk_deinit, so a host has to create its
    // configuration again after initialising again.
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_set_product_config", 0, config), 1006);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// Four threads go through 50 rounds each, 200 pairs of idsdk_init and idsdk_deinit that overlap at
// will. A lost count would show as a refused call in some thread or as a wrong state at the end.
TEST_F(StandInIdentitySdk, ConcurrentInitialisationsAreCounted) {
    LibraryCFunctionCaller* sdk = IDSDKWrapper::GetInstance(false);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (sdk->Call<std::int32_t>("idsdk_init") != 1000) ++failures;
                // Must hold whatever the other threads do: this thread's own initialisation has
                // not been given back yet.
                if (!sdk->Call<bool>("idsdk_get_boolean", 1)) ++failures;
                if (!sdk->Call<void*>("idsdk_create_product_config", kFirstClient, "data:read")) ++failures;
                if (sdk->Call<std::int32_t>("idsdk_deinit") != 1000) ++failures;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The pairs balance, so the count is back at zero, and the extra idsdk_deinit is refused
    // instead of taking it below.
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 1));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1001);
}

// The system clock, as the times in session.json are compared with it and have to mean the same in
// another process. A steady clock's start need not be shared.
std::int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_F(StandInIdentitySdk, AClockThatGoesBackKeepsACompletedSignInAndSignOutCompleted) {
    if (const std::string why = FakeClockUnavailable(); !why.empty()) GTEST_SKIP() << why;
    SignInHere();
    // A Login without "wait" would wait for a sign-in the clock made pending.
    rapidjson::Document seen =
        RunSecondProcessWithClockBack({"GetUserID", "{'idsdk': true}", "Login", "{'idsdk': true}", "Login",
                                       "{'idsdk': true, 'logged_in': false, 'wait': 2000}"});
    ASSERT_TRUE(seen.IsObject() && seen["answers"].IsArray() && seen["answers"].Size() == 3);
    // The third answer is the sign-out's and has no user to check.
    for (rapidjson::SizeType i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen["answers"][i]["code"].GetInt(), 0);
        ASSERT_TRUE(seen["answers"][i]["answer"].IsObject()) << "the user is still signed in";
        EXPECT_STREQ(seen["answers"][i]["answer"]["user_info"]["user_id"].GetString(), kDefaultUser);
    }
    EXPECT_EQ(seen["answers"][2]["code"].GetInt(), 0);
    // The probe's clock was ten minutes back when it signed out...
    rapidjson::Document session;
    session.Parse(ReadAll(StateFolder() / "session.json").c_str());
    ASSERT_TRUE(session.IsObject());
    // The probe's stamp lies about 600,000 ms behind the true time. The margin of 300,000 ms
    // leaves room for a slow run and still proves that the probe's clock had really been moved.
    EXPECT_LT(session["signed_out_at_ms"].GetInt64(), WallClockMs() - 5 * 60 * 1000);
    // ...and the sign-out stays complete on the true clock too.
    EXPECT_EQ(UserSeenHere(), "");

    // A sign-in made on the clock ten minutes back is complete on the true clock as well.
    seen = RunSecondProcessWithClockBack({"Login", "{'idsdk': true, 'wait': 3000}"});
    ASSERT_TRUE(seen.IsObject() && seen["answers"].IsArray() && seen["answers"].Size() == 1);
    EXPECT_TRUE(seen["answers"][0]["answer"].IsObject());
    EXPECT_EQ(UserSeenHere(), kDefaultUser);
}

// The same jumps written into the state file, on both targets: times ahead of the clock as a
// clock that went back leaves them.
TEST_F(StandInIdentitySdk, SignInTimesAheadOfTheClockCountAsCompleteOnceSeen) {
    const std::int64_t ahead = WallClockMs() + 10 * 60 * 1000;
    // A requested time of 0 means that nothing is pending. In the first case the request itself
    // lies 600 s ahead of the clock, which no true request can, so it counts as complete. In the
    // last case the request is from now and its sign-in is due in 60 s, so it is still pending and
    // nobody is signed in.
    const struct {
        const char* label;
        std::int64_t signedIn, signedOut, requested;
        bool signedInNow;
    } cases[] = {
        {"a sign-in requested ten minutes ahead", ahead + 150, 0, ahead, true},
        {"a settled sign-in ten minutes ahead", ahead, 0, 0, true},
        {"a sign-out requested ten minutes ahead", ahead - 5000, ahead + 100, ahead, false},
        {"a settled sign-out ten minutes ahead", ahead - 5000, ahead, 0, false},
        {"a sign-in still under way", WallClockMs() + 60000, 0, WallClockMs(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::create_directories(StateFolder());
        std::ofstream(StateFolder() / "session.json", std::ios::trunc)
            << "{\"user_id\": \"" << kDefaultUser << "\", \"signed_in_at_ms\": " << c.signedIn
            << ", \"signed_out_at_ms\": " << c.signedOut << ", \"requested_at_ms\": " << c.requested << "}";
        // This request is also the look that settles the state, which the lines below then read
        // back from the file.
        EXPECT_EQ(UserSeenHere(), c.signedInNow ? kDefaultUser : "");
        rapidjson::Document session;
        session.Parse(ReadAll(StateFolder() / "session.json").c_str());
        ASSERT_TRUE(session.IsObject());
        // Leaves out the last case alone: its request is from now and so below the limit of now
        // plus 30 s. The requests 600 s ahead lie above it, and a requested time of 0 goes on to
        // the check.
        if (c.requested < WallClockMs() + 30000 && c.requested != 0) continue;  // under way: unchanged
        EXPECT_EQ(session["requested_at_ms"].GetInt64(), 0) << "what was seen complete is settled";
    }
}

TEST_F(StandInIdentitySdk, TwentyProcessesRacingForTheFirstTokenAllUseOneWholeKey) {
    WriteSettings("{'state_folder': 'state', 'sign_in_delay_ms': 0, 'token_delay_ms': 0}");
    // The sign-in is made beforehand, so the probes have only the missing key to race for.
    SignInHere();
    const int rounds = testing_support::OnWindows() ? 2 : 10;
    constexpr int kProcesses = 20;
    for (int round = 0; round < rounds; ++round) {
        // Without a key the race is open again in each round.
        std::filesystem::remove(StateFolder() / "signing.key");
        std::vector<std::unique_ptr<testing_support::RunningProgram>> probes;
        for (int p = 0; p < kProcesses; ++p) {
            // One output file per process, or they would overwrite each other's answers.
            const auto output = sdk_.Path() / ("probe-" + std::to_string(p) + ".json");
            // With '_timeout' 0 a process has no time to wait in, so one that lost the race must
            // still come away with a token at once.
            probes.push_back(testing_support::StartProgram(
                Probe(),
                ProbeArguments(output, {"GetUserID", "{'idsdk': true, 'access_token': true, '_timeout': 0}"})));
            ASSERT_TRUE(probes.back());
        }
        // The waiting starts after the last probe has been started, so that they run side by side.
        for (int p = 0; p < kProcesses; ++p) {
            SCOPED_TRACE("round " + std::to_string(round) + ", process " + std::to_string(p));
            ASSERT_EQ(probes[static_cast<std::size_t>(p)]->WaitFor(60000), 0);
            rapidjson::Document seen;
            seen.Parse(ReadAll(sdk_.Path() / ("probe-" + std::to_string(p) + ".json")).c_str());
            ASSERT_TRUE(seen.IsObject());
            EXPECT_EQ(seen["answers"][0]["code"].GetInt(), 0);
            EXPECT_TRUE(seen["answers"][0]["answer"].IsObject() &&
                        seen["answers"][0]["answer"].HasMember("access_token"))
                << "a token for every process";
            // A log entry is an array with the message as its second item. 1007 is the code that a
            // sign-out gives where its lock cannot be taken, and the race must not bring it about.
            for (const auto& line : seen["log"].GetArray())
                EXPECT_EQ(std::string(line[1].GetString()).find("failed with 1007"), std::string::npos);
        }
        EXPECT_EQ(std::filesystem::file_size(StateFolder() / "signing.key"), 32u);
    }
    // The processes whose key was not the one placed have cleared their temporary files as well.
    EXPECT_TRUE(TemporaryFiles().empty());
}

// The moment between writing the key and placing it, held open for seconds: strace delays the
// first process's every write. Another process asks for a token meanwhile, and then the first
// is killed right there.
TEST_F(StandInIdentitySdk, AKeyOnItsWayIsNeverReadHalfAndAKillOnTheWayLeavesNoneHalf) {
    if (testing_support::OnWindows()) GTEST_SKIP() << "strace delays the system calls of Linux programs only";
    if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    WriteSettings("{'state_folder': 'state', 'sign_in_delay_ms': 0, 'token_delay_ms': 0}");
    SignInHere();
    const std::vector<std::string> firstToken = {"GetUserID", "{'idsdk': true, 'access_token': true, '_timeout': 0}"};
    // strace follows the probe's threads and children and holds each write for ten seconds before
    // it happens. A file the probe has created for its key therefore stays unwritten for that
    // long.
    std::vector<std::string> traced = {
        "-f", "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:delay_enter=10s", "--", Probe().string()};
    // Its own output file, since RunSecondProcess removes and reads probe.json meanwhile.
    for (const auto& argument : ProbeArguments(sdk_.Path() / "slow.json", firstToken)) traced.push_back(argument);
    const auto slow = testing_support::StartProgram("/usr/bin/strace", traced);
    ASSERT_TRUE(slow);
    // The slow process has begun its key once a file of it is in the folder.
    bool begun = false;
    for (int waited = 0; waited < 10000 && !begun; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::error_code error;
        // No token has been asked for in this test so far, so a name that starts with
        // "signing.key" can only come from the slow process, whether it is the key or a temporary
        // file for it.
        for (const auto& entry : std::filesystem::directory_iterator(StateFolder(), error))
            begun = begun || entry.path().filename().string().rfind("signing.key", 0) == 0;
    }
    if (!begun) GTEST_SKIP() << "the traced process did not get as far as its key (is ptrace allowed here?)";

    rapidjson::Document seen = RunSecondProcess(firstToken);
    ASSERT_TRUE(seen.IsObject());
    EXPECT_EQ(seen["answers"][0]["code"].GetInt(), 0);
    EXPECT_TRUE(seen["answers"][0]["answer"].IsObject() && seen["answers"][0]["answer"].HasMember("access_token"))
        << "the other process has its token while a key is on its way";

    // The traced probe is the child of strace.
    std::ifstream children("/proc/" + std::to_string(slow->ProcessId()) + "/task/" + std::to_string(slow->ProcessId()) +
                           "/children");
    // The file lists the children's ids with spaces between them, and the first is taken. It stays
    // empty if the child has ended or the list cannot be read.
    std::string probeId;
    children >> probeId;
    ASSERT_FALSE(probeId.empty());
    // The signal goes to the probe itself, so that it dies inside its delayed write; strace is
    // ended afterwards.
    EXPECT_EQ(testing_support::RunProgram("/bin/kill", {"-9", probeId}), 0);
    slow->Kill();
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(StateFolder() / "signing.key", error), 32u) << "a whole key, or none";
    JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 0}");
    ASSERT_EQ(Serve(false, answer), 0);
    EXPECT_TRUE(answer.HasMember("access_token")) << "the key stays usable";
}

TEST_F(StandInIdentitySdk, KillsWhileTheStateIsWrittenLeaveNoHalfFilesAndNoPileOfTemporaryOnes) {
    WriteSettings("{'state_folder': 'state', 'sign_in_delay_ms': 0, 'token_delay_ms': 0}");
    std::vector<std::string> requests;
    // 150 requests that keep signing in, making tokens and signing out, so that a probe is still
    // busy with its state when it is killed.
    for (int i = 0; i < 50; ++i) {
        requests.insert(requests.end(), {"Login", "{'idsdk': true, 'wait': 1000}", "GetUserID",
                                         "{'idsdk': true, 'access_token': true, '_timeout': 0}", "Login",
                                         "{'idsdk': true, 'logged_in': false, 'wait': 1000}"});
    }
    const int kills = testing_support::OnWindows() ? 15 : 60;
    // A fixed seed gives the same row of pauses in every run.
    std::uint32_t seed = 12345;
    for (int round = 0; round < kills; ++round) {
        // A new key has to be written in each round, so that a kill can fall into that as well. In
        // the first round there may be no file yet, which remove accepts.
        std::filesystem::remove(StateFolder() / "signing.key");
        const auto probe =
            testing_support::StartProgram(Probe(), ProbeArguments(sdk_.Path() / "killed.json", requests));
        ASSERT_TRUE(probe);
        // Unsigned arithmetic wraps at 2^32, as this generator needs. The first seed becomes
        // 3554416254; its upper 16 bits are 54236, which leaves 56 modulo 60, so the first pause
        // is 76 ms. The pauses lie between 20 and 79 ms.
        seed = seed * 1103515245 + 12345;
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (seed >> 16) % 60));
        probe->Kill();
        // Whatever the moment: a key is whole or there is none, and the session is readable.
        std::error_code error;
        // The overload with an error code, because a missing key is a permitted outcome here and
        // must not throw.
        const auto keySize = std::filesystem::file_size(StateFolder() / "signing.key", error);
        if (!error) {
            EXPECT_EQ(keySize, 32u) << "round " << round;
        }
        if (std::filesystem::exists(StateFolder() / "session.json")) {
            rapidjson::Document session;
            session.Parse(ReadAll(StateFolder() / "session.json").c_str());
            EXPECT_TRUE(session.IsObject()) << "round " << round;
        }
    }
    // The next process that writes clears what the killed ones left.
    rapidjson::Document seen = RunSecondProcess({"Login", "{'idsdk': true, 'logged_in': false, 'wait': 1000}", "Login",
                                                 "{'idsdk': true, 'wait': 1000}", "GetUserID",
                                                 "{'idsdk': true, 'access_token': true, '_timeout': 0}"});
    ASSERT_TRUE(seen.IsObject());
    EXPECT_TRUE(seen["answers"][2]["answer"].IsObject() && seen["answers"][2]["answer"].HasMember("access_token"));
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

TEST_F(StandInIdentitySdk, AKeyThatAKilledProcessLeftUnplacedIsNeitherUsedNorKept) {
    WriteSettings("{'state_folder': 'state', 'sign_in_delay_ms': 0, 'token_delay_ms': 0}");
    SignInHere();
    // A process that no longer runs: the probe, once ended.
    const auto ended = testing_support::StartProgram(Probe(), {});
    ASSERT_TRUE(ended);
    ended->WaitFor(-1);
    const std::string dead = std::to_string(ended->ProcessId());
    // The name carries the id of the process that made the file and a number. This one has the
    // full 32 bytes, so its length cannot give it away as unplaced; the second file is too short
    // as well.
    std::ofstream(StateFolder() / ("signing.key.new-" + dead + "-0"), std::ios::binary) << std::string(32, 'k');
    std::ofstream(StateFolder() / ("signing.key.new-" + dead + "-1"), std::ios::binary) << "short";
    JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 0}");
    ASSERT_EQ(Serve(false, answer), 0);
    ASSERT_TRUE(answer.HasMember("access_token"));
    EXPECT_NE(ReadAll(StateFolder() / "signing.key"), std::string(32, 'k')) << "a fresh key, not the unplaced one";
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

TEST_F(StandInIdentitySdk, TheStateIsTheUsersAloneAndNoLinkIsFollowed) {
    WriteSettings("{'state_folder': 'state', 'sign_in_delay_ms': 0, 'token_delay_ms': 0}");
    SignInHere();
    JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 0}");
    ASSERT_EQ(Serve(false, answer), 0);
    ASSERT_TRUE(answer.HasMember("access_token"));
    // The empty name stands for the state folder itself.
    for (const char* name : {"", "session.json", "signing.key", "profile.json", "session.lock"})
        EXPECT_TRUE(testing_support::OnlyTheUserMayAccess(StateFolder() / name)) << name;

    std::string why;
    for (const char* name : {"session.json", "signing.key"}) {
        // The path is passed as the shell's $0, so that no character in it can be read as part of
        // the command.
        const int status = testing_support::RunAsAnotherUser(
            {"/bin/sh", "-c", "cat \"$0\" >/dev/null 2>&1", (StateFolder() / name).string()}, why);
        // -1 means that the command could not be run as another user, with the reason in why; the
        // test then goes on with a note instead of failing.
        if (status == -1) break;
        EXPECT_NE(status, 0) << "another user read " << name;
    }
    if (!why.empty()) std::cout << "[ NOTE ] not tried as another user: " << why << "\n";

    // A link planted for the lock is neither followed nor replaced by a sign-out.
    const auto victim = sdk_.Path() / "victim";
    std::filesystem::remove(StateFolder() / "session.lock");
    std::error_code linkError;
    std::filesystem::create_symlink(victim, StateFolder() / "session.lock", linkError);
    // Making a link can need a special right, on Windows for one, so a failure skips the rest.
    if (linkError) GTEST_SKIP() << "no symbolic link can be made here: " << linkError.message();
    answer = Request("{'idsdk': true, 'logged_in': false, 'wait': 500}");
    EXPECT_EQ(Serve(true, answer), 1007);
    EXPECT_FALSE(std::filesystem::exists(victim)) << "the lock followed the link";
    EXPECT_EQ(UserSeenHere(), kDefaultUser) << "the sign-out that could not be made changed nothing";
}

TEST(StandInCrypto, HmacSha256MatchesTheStandardsVector) {
    // RFC 4231, test case 2.
    const std::string key = "Jefe";
    const auto mac =
        standin::HmacSha256(std::vector<std::uint8_t>(key.begin(), key.end()), "what do ya want for nothing?");
    std::string hex;
    for (auto byte : mac) {
        // Two hexadecimal digits and the terminating zero.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    EXPECT_EQ(hex, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // The bytes FB FF are the bits 111110 111111 1111; filled up with two zeros they give 62, 63
    // and 60, that is '-', '_' and '8'. This covers both characters in which the URL alphabet
    // differs from plain Base64, and the missing padding.
    EXPECT_EQ(standin::Base64UrlEncode("\xfb\xff"), "-_8");
    EXPECT_EQ(standin::Base64UrlEncode("ab"), "YWI");
    EXPECT_EQ(standin::Base64UrlEncode("abc"), "YWJj");
    EXPECT_EQ(standin::Base64UrlEncode(""), "");
}

// No SDK anywhere the binding looks: one load failure for the path, and 2000 for every request.
TEST(MissingIdentitySdk, GivesNoCodeWithOneLoadFailurePerPath) {
    ScratchFolder alone;
    const auto probe = alone.Path() / ProgramName("identity-probe");
    std::filesystem::copy_file(testing_support::TestProgramFolder() / ProgramName("identity-probe"), probe);
    const auto output = alone.Path() / "probe.json";
    // The probe itself must end with 0: a request that fails is an answer to it, not an error of
    // its own. The JSON has its double quotes here because it does not pass through Json.
    ASSERT_EQ(testing_support::RunProgram(
                  probe, {output.string(), "GetUserID", "{\"idsdk\": true}", "Login", "{\"idsdk\": true}"}),
              0);
    rapidjson::Document result;
    result.Parse(ReadAll(output).c_str());
    ASSERT_TRUE(result.IsObject());
    ASSERT_EQ(result["answers"].Size(), 2u);
    EXPECT_EQ(result["answers"][0]["code"].GetInt(), 2000);
    EXPECT_EQ(result["answers"][1]["code"].GetInt(), 2000);
    int loadFailures = 0;
    int initFailures = 0;
    for (const auto& line : result["log"].GetArray()) {
        const std::string message = line[1].GetString();
        if (message.rfind("LibraryCFunctionCaller: Failed to load TEV SDK library from ", 0) == 0) {
            ++loadFailures;
            EXPECT_NE(message.find(identity_testing::IdentitySdkFileName()), std::string::npos);
        }
        if (message == "IDSDKWrapper: idsdk_init failed with 2000") ++initFailures;
    }
    // Both requests try idsdk_init and log its failure, but the library's failed load is logged
    // for the first of them alone.
    EXPECT_EQ(loadFailures, 1);
    EXPECT_EQ(initFailures, 2);
}

}  // namespace

}  // namespace tev
