// The stand-in identity SDK end to end through the binding, each test with a copy of the
// stand-in and its own settings and state in a scratch folder.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Base64Url.h"
#include "StandInPlatform.h"
#include "identity/IDSDKWrapper.h"
#include "support/ChildProcess.h"
#include "unit/IdentitySdkTesting.h"

namespace tev {

namespace {

using identity_testing::DeinitialiseAfterRequest;
using identity_testing::Json;
using identity_testing::Request;
using testing_support::ScratchFolder;
using tev::IDSDKWrapper;
using Clock = std::chrono::steady_clock;

const char kFirstClient[] = "Tq7Lw3RzX9cVn2HbJ8sPd4KfYm6Ge1Ua";
const char kDefaultUser[] = "dev.user@example.com";

std::string ProgramName(const std::string& base) { return base + (testing_support::OnWindows() ? ".exe" : ""); }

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
        if (value < 0) return {};
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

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

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StandInIdentitySdk : public identity_testing::IdentitySdkDouble {
protected:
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
        WriteSettings("{'state_folder': 'state', 'sign_in_delay_ms': 150, 'token_delay_ms': 600}");
        IDSDKWrapper::GetInstance(false)->Unload();
        ASSERT_EQ(IDSDKWrapper::GetInstance(false)->Load(SdkPath().string().c_str()), 0);
        ClearLog();
    }

    std::filesystem::path SdkFolder() const { return sdk_.Path() / "sdk"; }
    std::filesystem::path SdkPath() const { return SdkFolder() / identity_testing::IdentitySdkFileName(); }
    std::filesystem::path StateFolder() const { return SdkFolder() / "state"; }
    void WriteSettings(const std::string& text) const {
        std::ofstream(SdkFolder() / "QndlIdentitySDK.settings.json", std::ios::binary | std::ios::trunc) << Json(text);
    }

    std::int32_t Serve(bool login, JsonValue& answer) {
        DeinitialiseAfterRequest cleanUp;
        return login ? IDSDKWrapper::Login(answer) : IDSDKWrapper::GetUserID(answer);
    }

    // The probe in another process, with the same copy of the stand-in: its answers.
    rapidjson::Document RunSecondProcess(const std::vector<std::string>& requests) const {
        const std::filesystem::path output = sdk_.Path() / "probe.json";
        std::vector<std::string> arguments{output.string(), "--sdk", SdkPath().string()};
        for (const auto& request : requests) arguments.push_back(Json(request));
        rapidjson::Document document;
        const int status = testing_support::RunProgram(
            testing_support::TestProgramFolder() / ProgramName("identity-probe"), arguments);
        EXPECT_EQ(status, 0);
        document.Parse(ReadAll(output).c_str());
        return document;
    }

    ScratchFolder sdk_;
};

TEST_F(StandInIdentitySdk, SignsInGivesTheUserAndATokenThatIsReadyLaterThenSignsOut) {
    JsonValue answer = Request("{'idsdk': true}");
    ASSERT_EQ(Serve(false, answer), 0);
    EXPECT_TRUE(answer.IsNull());

    answer = Request("{'idsdk': true, 'wait': 2000}");
    const auto start = Clock::now();
    ASSERT_EQ(Serve(true, answer), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), kDefaultUser);
    EXPECT_EQ(answer.Get("user_info").Get("provider_name").GetString(), "Identity");
    // The default profile was made with the default user.
    EXPECT_NE(ReadAll(StateFolder() / "profile.json").find(kDefaultUser), std::string::npos);

    // Right after the sign-in the token is not ready...
    answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 1}");
    ASSERT_EQ(Serve(false, answer), 0);
    EXPECT_FALSE(answer.HasMember("access_token"));
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_get_token failed with 1005"));
    // ...and a little later it is.
    answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 1500}");
    ASSERT_EQ(Serve(false, answer), 0);
    const std::string token = answer.Get("access_token").GetString();
    const auto parts = Split(token);
    ASSERT_EQ(parts.size(), 3u) << "a JWT-shaped token";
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
    const auto mac = standin::HmacSha256(std::vector<std::uint8_t>(key.begin(), key.end()), parts[0] + "." + parts[1]);
    EXPECT_EQ(standin::Base64UrlEncode(std::string(mac.begin(), mac.end())), parts[2]);
    EXPECT_TRUE(standin::IsPrivateFile(StateFolder() / "signing.key"));
    EXPECT_FALSE(capture_.Mentions(parts[2]));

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
    WriteSettings(
        "{'state_folder': 'state', 'profile': 'me.json', 'sign_in_delay_ms': 0, 'token_delay_ms': 0, "
        "'token_lifetime_s': 60, '_note': 'ignored'}");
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

TEST_F(StandInIdentitySdk, BadSettingsOrProfilesAreRefusedWithTheirCodes) {
    struct Case {
        const char* settings;
        const char* profile;
        bool login;
        std::int32_t code;
        const char* error;
    };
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

TEST_F(StandInIdentitySdk, KeepsTheCallingContract) {
    LibraryCFunctionCaller* sdk = IDSDKWrapper::GetInstance(false);
    tev::IdsdkUserInfo info;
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
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 3));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_set_server", 2), 1002);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_logout", 0x1), 1002);
    EXPECT_EQ(sdk->Call<void*>("idsdk_create_product_config", nullptr, "data:read"), nullptr);
    int notAHandle = 0;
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
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);  // already under way
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_user_info", &info), 1003);  // 8 bytes are too few
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_token", &token), 1005);     // not ready for 600 ms
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_token", &token), 1003);
    tev::IdsdkBuffer nowhere{nullptr, 16, 0};
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_get_token", &nowhere), 1002);

    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
    // A handle from an earlier initialisation is not taken.
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_init"), 1000);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_set_product_config", 0, config), 1006);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

TEST_F(StandInIdentitySdk, ConcurrentInitialisationsAreCounted) {
    LibraryCFunctionCaller* sdk = IDSDKWrapper::GetInstance(false);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (sdk->Call<std::int32_t>("idsdk_init") != 1000) ++failures;
                if (!sdk->Call<bool>("idsdk_get_boolean", 1)) ++failures;
                if (!sdk->Call<void*>("idsdk_create_product_config", kFirstClient, "data:read")) ++failures;
                if (sdk->Call<std::int32_t>("idsdk_deinit") != 1000) ++failures;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 1));
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1001);
}

TEST(StandInCrypto, HmacSha256MatchesTheStandardsVector) {
    // RFC 4231, test case 2.
    const std::string key = "Jefe";
    const auto mac =
        standin::HmacSha256(std::vector<std::uint8_t>(key.begin(), key.end()), "what do ya want for nothing?");
    std::string hex;
    for (auto byte : mac) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    EXPECT_EQ(hex, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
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
    EXPECT_EQ(loadFailures, 1);
    EXPECT_EQ(initFailures, 2);
}

}  // namespace

}  // namespace tev
