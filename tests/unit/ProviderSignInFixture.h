#pragma once

// What the tests of the stand-in identity SDK's provider mode share: a copy of the stand-in
// loaded into the binding's caller, with its settings and state in a scratch folder, pointed at
// a real provider of its own with the scripted user agent as its browser, and the stand-in's
// exports as a host's wrapper calls them.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OidcSession.h"
#include "identity/IDSDKWrapper.h"
#include "support/ChildProcess.h"
#include "unit/IdentitySdkTesting.h"
#include "unit/OidcTestProvider.h"

namespace tev::provider_testing {

using identity_testing::DeinitialiseAfterRequest;
using identity_testing::Json;
using oidc_testing::OidcTestProvider;
using oidc_testing::ProviderOptions;
using testing_support::ScratchFolder;
using Clock = std::chrono::steady_clock;

inline constexpr char kWrapperClient[] = "Tq7Lw3RzX9cVn2HbJ8sPd4KfYm6Ge1Ua";

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string ProgramName(const std::string& base) { return base + (testing_support::OnWindows() ? ".exe" : ""); }

// A JSON array of texts.
inline std::string JsonArray(const std::vector<std::string>& items) {
    rapidjson::Document array;
    array.SetArray();
    for (const auto& item : items)
        array.PushBack(rapidjson::Value(item.c_str(), array.GetAllocator()), array.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    array.Accept(writer);
    return buffer.GetString();
}

class ProviderSignIn : public identity_testing::IdentitySdkDouble {
protected:
    void SetUp() override {
        if (auto reason = OidcTestProvider::Unavailable()) GTEST_SKIP() << *reason;
        LoadStandInCopy();
    }

    void TearDown() override {
        EndSignInUnderWay();
        identity_testing::IdentitySdkDouble::TearDown();
    }

    // The copy of the stand-in in the test's folder, loaded into the binding's caller.
    void LoadStandInCopy() {
        identity_testing::IdentitySdkDouble::SetUp();
        std::filesystem::create_directories(SdkFolder());
        std::filesystem::copy_file(testing_support::TestProgramFolder() / identity_testing::IdentitySdkFileName(),
                                   SdkPath());
        IDSDKWrapper::GetInstance(false)->Unload();
        ASSERT_EQ(IDSDKWrapper::GetInstance(false)->Load(SdkPath().string().c_str()), 0);
        ClearLog();
    }

    // Starts a provider and points the stand-in's settings at it, with the user agent in the
    // mode as its browser. extra: further members of "openid_connect".
    void StartProvider(const ProviderOptions& options = {}, const std::string& mode = "consent",
                       const std::string& extra = "") {
        provider_ = std::make_unique<OidcTestProvider>(options);
        ASSERT_TRUE(provider_->Running()) << "the test provider did not start";
        WriteProviderSettings(provider_->Issuer(), mode, extra);
    }

    void WriteProviderSettings(const std::string& issuer, const std::string& mode, const std::string& extra) {
        const std::string browser = JsonArray(provider_->UserAgent(mode, UserAgentReport(), "alice", agentOptions_));
        WriteSettings("{\"state_folder\": \"state\", \"openid_connect\": {\"issuer\": \"" + issuer +
                      "\", \"client_id\": \"" + provider_->ClientId() + "\", \"browser\": " + browser +
                      ", \"sign_in_timeout_s\": 20, \"http_timeout_ms\": 3000" + extra + "}}");
    }

    std::filesystem::path SdkFolder() const { return sdk_.Path() / "sdk"; }
    std::filesystem::path SdkPath() const { return SdkFolder() / identity_testing::IdentitySdkFileName(); }
    std::filesystem::path StateFolder() const { return SdkFolder() / "state"; }
    std::filesystem::path SessionFile() const { return StateFolder() / standin::kOidcSessionFileName; }
    std::filesystem::path UserAgentReport() const { return sdk_.Path() / "user-agent.jsonl"; }
    std::string StandInLog() const { return ReadAll(StateFolder() / "QndlIdentitySDK.log"); }
    // Where the user agent writes the URL it was sent to, with the option "--url-file".
    std::filesystem::path AuthorizationUrlFile() const { return sdk_.Path() / "authorization-url.txt"; }

    // The URL the browser was sent to, once the user agent has written it; empty after 15 s.
    std::string AuthorizationUrl() const {
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!std::filesystem::exists(AuthorizationUrlFile()) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ReadAll(AuthorizationUrlFile());
    }

    // Whether the line reaches the stand-in's log within the time.
    bool WaitForLogLine(const std::string& line, std::chrono::seconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (StandInLog().find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Whether the stand-in's log shows a sign-in whose end it has not logged yet.
    bool SignInMayBeUnderWay() const {
        const std::string log = StandInLog();
        const std::size_t started = log.rfind("; waiting for the redirect to ");
        if (started == std::string::npos) return false;
        for (const char* end : {" signed in with ", "ERROR sign-in: ", "INFO sign-in: abandoned for a sign-out",
                                "INFO sign-in: abandoned as the library is unloaded"})
            if (log.find(end, started) != std::string::npos) return false;
        return true;
    }

    // A sign-in left under way outlives the test and would write into its removed folder: a
    // sign-out ends it, and once it has, the stand-in lets go of its thread.
    void EndSignInUnderWay() {
        if (!SignInMayBeUnderWay()) return;
        LibraryCFunctionCaller* sdk = IDSDKWrapper::GetInstance(false);
        if (sdk->Call<std::int32_t>("idsdk_init") != 1000) return;
        sdk->Call<std::int32_t>("idsdk_logout", 0x10000000);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (SignInMayBeUnderWay() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The thread's last steps after its last line.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sdk->Call<std::int32_t>("idsdk_deinit");
    }

    void WriteSettings(const std::string& text) const {
        std::ofstream(SdkFolder() / "QndlIdentitySDK.settings.json", std::ios::binary | std::ios::trunc) << text;
    }

    std::int32_t Serve(bool login, JsonValue& answer) {
        DeinitialiseAfterRequest cleanUp;
        return login ? IDSDKWrapper::Login(answer) : IDSDKWrapper::GetUserID(answer);
    }

    standin::OidcSession Session() const {
        standin::OidcSession session;
        EXPECT_EQ(standin::ReadOidcSession(SessionFile(), session), standin::FileRead::kRead);
        return session;
    }

    // The stand-in's exports, initialised with the wrapper's token configuration.
    LibraryCFunctionCaller* InitialisedSdk() {
        LibraryCFunctionCaller* sdk = IDSDKWrapper::GetInstance(false);
        EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_init"), 1000);
        void* config = sdk->Call<void*>("idsdk_create_product_config", kWrapperClient, "data:read");
        EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_set_product_config", 0, config), 1000);
        return sdk;
    }

    // idsdk_get_user_info's code once the sign-in under way has ended (1004 while it runs).
    std::int32_t SignInOutcome(LibraryCFunctionCaller* sdk, std::string& user) {
        char bytes[64] = {};
        tev::IdsdkUserInfo info;
        info.userId = {bytes, sizeof bytes, 0};
        std::int32_t code = 1004;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (code == 1004 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            code = sdk->Call<std::int32_t>("idsdk_get_user_info", &info);
        }
        user = bytes;
        return code;
    }

    std::string Token(LibraryCFunctionCaller* sdk, std::int32_t& code) {
        std::vector<char> bytes(4096);
        tev::IdsdkBuffer buffer{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
        code = sdk->Call<std::int32_t>("idsdk_get_token", &buffer);
        return bytes.data();
    }

    // What another process sees: the identity probe with the same copy of the stand-in.
    rapidjson::Document RunSecondProcess(const std::vector<std::string>& requests) const {
        const std::filesystem::path output = sdk_.Path() / "probe.json";
        std::vector<std::string> arguments{output.string(), "--sdk", SdkPath().string()};
        for (const auto& request : requests) arguments.push_back(Json(request));
        EXPECT_EQ(testing_support::RunProgram(testing_support::TestProgramFolder() / ProgramName("identity-probe"),
                                              arguments),
                  0);
        rapidjson::Document document;
        document.Parse(ReadAll(output).c_str());
        return document;
    }

    ScratchFolder sdk_;
    std::unique_ptr<OidcTestProvider> provider_;
    // Further options of the user agent in the settings that StartProvider writes.
    std::vector<std::string> agentOptions_;
};

}  // namespace tev::provider_testing
