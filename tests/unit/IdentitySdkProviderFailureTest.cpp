// A sign-in that fails after the browser step, end to end: the stand-in identity SDK in its
// provider mode against the tests' OpenID Connect provider, which spoils the ID token, and a
// host driving the wrapper's exports. The host's "Login" ends as soon as the stand-in has
// refused the token, and answers the stand-in's code.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TevSDKIdentityWrapper.h"
#include "identity/IDSDKWrapper.h"
#include "support/LogCapture.h"
#include "unit/IdentitySdkTesting.h"
#include "unit/OidcTestProvider.h"

namespace tev {

namespace {

using identity_testing::Json;
using oidc_testing::OidcTestProvider;
using oidc_testing::ProviderOptions;
using testing_support::ScratchFolder;
using Clock = std::chrono::steady_clock;

// The stand-in's code for an ID token it refuses.
constexpr std::int32_t kInvalidIdToken = 1017;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string JsonArray(const std::vector<std::string>& items) {
    rapidjson::Document array;
    array.SetArray();
    for (const auto& item : items)
        array.PushBack(rapidjson::Value(item.c_str(), array.GetAllocator()), array.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    array.Accept(writer);
    return buffer.GetString();
}

class ProviderSignInFailureThroughTheWrapper : public identity_testing::IdentitySdkDouble {
protected:
    void SetUp() override {
        if (auto reason = OidcTestProvider::Unavailable()) GTEST_SKIP() << *reason;
        identity_testing::IdentitySdkDouble::SetUp();
        std::filesystem::create_directories(SdkFolder());
        std::filesystem::copy_file(testing_support::TestProgramFolder() / identity_testing::IdentitySdkFileName(),
                                   SdkPath());
        IDSDKWrapper::GetInstance(false)->Unload();
        ASSERT_EQ(IDSDKWrapper::GetInstance(false)->Load(SdkPath().string().c_str()), 0);
        ProviderOptions options;
        options.tamper = "hs256";
        provider_ = std::make_unique<OidcTestProvider>(options);
        ASSERT_TRUE(provider_->Running()) << "the test provider did not start";
        const std::string browser = JsonArray(provider_->UserAgent("consent", sdk_.Path() / "user-agent.jsonl"));
        std::ofstream(SdkFolder() / "QndlIdentitySDK.settings.json", std::ios::binary | std::ios::trunc)
            << "{\"state_folder\": \"state\", \"openid_connect\": {\"issuer\": \"" << provider_->Issuer()
            << "\", \"client_id\": \"" << provider_->ClientId() << "\", \"browser\": " << browser
            << ", \"sign_in_timeout_s\": 20, \"http_timeout_ms\": 3000}}";
        ASSERT_EQ(InitializeEx_TevSDKIdentityWrapper(testing_support::LogCapture::Configuration().c_str()), 0);
        ClearLog();
    }

    void TearDown() override {
        if (provider_) Finalize_TevSDKIdentityWrapper();
        identity_testing::IdentitySdkDouble::TearDown();
    }

    std::filesystem::path SdkFolder() const { return sdk_.Path() / "sdk"; }
    std::filesystem::path SdkPath() const { return SdkFolder() / identity_testing::IdentitySdkFileName(); }
    std::string StandInLog() const { return ReadAll(SdkFolder() / "state" / "QndlIdentitySDK.log"); }

    rapidjson::Document Send(const char* message, const std::string& data) {
        char* text = ProcessMessage_TevSDKIdentityWrapper(message, Json(data).c_str());
        rapidjson::Document answer;
        answer.Parse(text ? text : "null");
        FreeMessage_TevSDKIdentityWrapper(text);
        return answer;
    }

    ScratchFolder sdk_;
    std::unique_ptr<OidcTestProvider> provider_;
};

// An ID token signed with HS256, which the stand-in refuses. With a limit far off, and with
// none (where a wait that missed the failure would never end), "Login" answers the code soon
// after the browser's redirect, with nobody signed in.
TEST_F(ProviderSignInFailureThroughTheWrapper, AnIdTokenTheStandInRefusesEndsTheLoginWithItsCode) {
    for (const char* request : {"{'idsdk': true, 'wait': 30000}", "{'idsdk': true}"}) {
        SCOPED_TRACE(request);
        ClearLog();
        const auto start = Clock::now();
        const rapidjson::Document answer = Send("Login", request);
        const auto elapsed = Clock::now() - start;
        ASSERT_TRUE(answer.IsObject());
        EXPECT_EQ(answer["_returnCode"].GetInt(), kInvalidIdToken) << StandInLog();
        EXPECT_FALSE(answer.HasMember("user_info"));
        // The provider and its user agent take a moment; the wait looks once a second at most.
        EXPECT_LT(elapsed, std::chrono::seconds(15));
        EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_login failed with 1017"));
        EXPECT_TRUE(capture_.Mentions("IDSDKWrapper::Login: login to failed in "));
        EXPECT_NE(StandInLog().find("ERROR sign-in: the ID token is invalid"), std::string::npos) << StandInLog();
    }
    // Nobody is signed in afterwards.
    const rapidjson::Document answer = Send("GetUserID", "{'idsdk': true}");
    EXPECT_EQ(answer["_returnCode"].GetInt(), 0);
    EXPECT_FALSE(answer.HasMember("user_info"));
}

}  // namespace

}  // namespace tev
