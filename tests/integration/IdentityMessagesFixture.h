#pragma once

// The built library loaded by path as a host loads it: a copy in a folder of its own, with the
// back ends the test places beside it (the scriptable identity SDK and SSO services doubles,
// the stand-in SSO services library, or none). The login cache is the real one the library
// finds (tests/support/LoginCacheFolder.h). Tokens are compared by length and hash, never
// printed.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TevSDKIdentityWrapper.h"
#include "platform/Module.h"
#include "support/LoadedModules.h"
#include "support/LogCapture.h"
#include "support/LoginCacheFolder.h"
#include "support/SdkDoubles.h"
#include "support/Secrets.h"
#include "support/SsoServicesDouble.h"
#include "support/TestEnvironment.h"

namespace identity_messages {

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::LoginCacheFolder;
using testing_support::ScratchFolder;
using testing_support::SharedLibraryFileName;
using testing_support::TestProgramFolder;

inline constexpr std::int32_t kLogError = 2;
inline constexpr std::int32_t kLogWarn = 3;
inline constexpr std::int32_t kLogDebug = 5;
inline constexpr char kCacheDebugLine[] = "Reading user info from cache";

// Single quotes stand for double quotes in the tests' JSON literals.
inline std::string Json(std::string text) {
    for (char& c : text)
        if (c == '\'') c = '"';
    return text;
}

using testing_support::SameSecret;

inline const fs::path kIdentitySdk = SharedLibraryFileName("QndlIdentitySDK");
inline const fs::path kSsoServices = SharedLibraryFileName("QnSSOServices");

// An SSOClient.config in the folder, for an SSO services library built on the stand-in's
// workings that lies there: the interactive sign-in signs the user in; offline, no token is
// issued. Its state goes to the login cache folder the library reads.
inline void WriteSsoClientSettings(const fs::path& folder, const std::string& userId, bool offline) {
    std::ofstream(folder / "SSOClient.config", std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SSOClient>\n  <Offline>" << (offline ? "true" : "false")
        << "</Offline>\n  <Profile UserId=\"" << userId << "\"/>\n</SSOClient>\n";
}

// What the folder beside the library holds for the SSO back end.
enum class SsoBackEnd { kDouble, kStandin, kNone };

// One answer, parsed; members are read through it without printing tokens.
struct Answer {
    std::string text;
    rapidjson::Document json;

    std::int64_t Code() const {
        return json.IsObject() && json.HasMember("_returnCode") ? json["_returnCode"].GetInt64() : -1;
    }
    bool Has(const char* member) const { return json.IsObject() && json.HasMember(member); }
    std::string Text(const char* member) const {
        return Has(member) && json[member].IsString() ? json[member].GetString() : std::string();
    }
    std::string UserInfo(const char* member) const {
        if (!Has("user_info") || !json["user_info"].HasMember(member)) return {};
        const auto& value = json["user_info"][member];
        if (value.IsBool()) return value.GetBool() ? "true" : "false";
        return value.IsString() ? value.GetString() : std::string();
    }
    std::size_t MemberCount() const { return json.IsObject() ? json.MemberCount() : 0; }
    // The answer for a failure message: an "access_token" shows its length only.
    std::string Shown() const {
        if (!Has("access_token")) return text;
        return "an answer with " + std::to_string(MemberCount()) + " members and a token of " +
               std::to_string(Text("access_token").size()) + " characters";
    }
};

class IdentityMessages : public testing::Test {
protected:
    void SetUp() override {
        temp_.emplace(markers_.Path());
        markers_.Touch("tevdebug");
    }

    void TearDown() override {
        UnloadLibrary();
        identityControl_ = nullptr;
        if (identitySdk_) platform::UnloadModule(identitySdk_);
        sso_.reset();
        // The library keeps the SSO services library loaded until the process ends, as a
        // delay-loaded import stays; it is gone now, so its folder may be removed.
        testing_support::ReleaseModule(app_.Path() / kSsoServices);
        temp_.reset();
    }

    // Places the library and the back ends in the folder, loads it and hands it the logger.
    // The identity SDK double is the complete one ("identity-sdk") or the one that lacks some
    // functions ("identity-sdk-partial").
    void Host(SsoBackEnd sso, bool identitySdk = true, const char* identitySdkVariant = "identity-sdk") {
        const fs::path bin = TestProgramFolder();
        fs::copy_file(bin / TEV_WRAPPER_FILE_NAME, app_.Path() / TEV_WRAPPER_FILE_NAME);
        if (identitySdk) {
            fs::copy_file(bin / "doubles" / identitySdkVariant / kIdentitySdk, app_.Path() / kIdentitySdk);
            std::string reason;
            identitySdk_ = platform::LoadModule((app_.Path() / kIdentitySdk).u16string(), &reason);
            ASSERT_NE(identitySdk_, nullptr) << reason;
            identityControl_ = reinterpret_cast<const char* (*)(const char*)>(
                platform::FindModuleSymbol(identitySdk_, "idsdk_double_control"));
            ASSERT_NE(identityControl_, nullptr);
            Script("{'reset': true}");
        }
        if (sso == SsoBackEnd::kDouble) {
            fs::copy_file(bin / "doubles" / "sso-services" / kSsoServices, app_.Path() / kSsoServices);
            sso_ = std::make_unique<testing_support::SsoServicesDouble>(app_.Path() / kSsoServices);
            ASSERT_TRUE(sso_->Loaded()) << sso_->Failure();
        } else if (sso == SsoBackEnd::kStandin) {
            fs::copy_file(bin / kSsoServices, app_.Path() / kSsoServices);
        }
        LoadLibrary();
    }

    void LoadLibrary() {
        std::string reason;
        library_ = platform::LoadModule((app_.Path() / TEV_WRAPPER_FILE_NAME).u16string(), &reason);
        ASSERT_NE(library_, nullptr) << reason;
        initializeEx_ = Find<decltype(initializeEx_)>("InitializeEx_TevSDKIdentityWrapper");
        finalize_ = Find<decltype(finalize_)>("Finalize_TevSDKIdentityWrapper");
        processMessage_ = Find<decltype(processMessage_)>("ProcessMessage_TevSDKIdentityWrapper");
        freeMessage_ = Find<decltype(freeMessage_)>("FreeMessage_TevSDKIdentityWrapper");
        ASSERT_TRUE(initializeEx_ && finalize_ && processMessage_ && freeMessage_);
        ASSERT_EQ(initializeEx_(LogCapture::Configuration().c_str()), 0);
    }

    void UnloadLibrary() {
        if (!library_) return;
        finalize_();
        platform::UnloadModule(library_);
        library_ = nullptr;
    }

    template <typename Function>
    Function Find(const char* name) {
        return reinterpret_cast<Function>(platform::FindModuleSymbol(library_, name));
    }

    Answer Send(const char* name, const std::string& data) {
        Answer answer;
        char* text = processMessage_(name, Json(data).c_str());
        if (!text) return answer;
        answer.text = text;
        freeMessage_(text);
        answer.json.Parse(answer.text.c_str());
        return answer;
    }

    std::string Script(const std::string& command) {
        const char* reply = identityControl_(Json(command).c_str());
        return reply ? reply : "";
    }

    // The identity SDK functions called so far, by name.
    std::vector<std::string> IdentitySdkCalls() {
        rapidjson::Document calls;
        calls.Parse(Script("{'calls': true}").c_str());
        std::vector<std::string> names;
        if (calls.IsArray())
            for (const auto& call : calls.GetArray()) names.emplace_back(call[0].GetString());
        return names;
    }

    bool LoggedStartingWith(std::int32_t level, const std::string& prefix) const {
        for (const auto& line : log_.Lines())
            if (line.level == level && line.message.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // The login cache, or a skip where it would be somebody else's.
    LoginCacheFolder& Cache() {
        if (!cache_) cache_.emplace();
        return *cache_;
    }

    void WriteCachedUser(const std::string& userId) {
        Cache().Write("LoginState.xml", "<LoginState><Login UserId=\" " + userId + " \" Server=\"0\"/></LoginState>");
    }

    ScratchFolder markers_;
    std::optional<testing_support::TemporaryFolderOverride> temp_;
    ScratchFolder app_;
    std::optional<LoginCacheFolder> cache_;
    LogCapture log_;
    platform::ModuleHandle identitySdk_ = nullptr;
    const char* (*identityControl_)(const char*) = nullptr;
    std::unique_ptr<testing_support::SsoServicesDouble> sso_;
    platform::ModuleHandle library_ = nullptr;
    int32_t(TEVSDK_CALL* initializeEx_)(const char*) = nullptr;
    int32_t(TEVSDK_CALL* finalize_)() = nullptr;
    char*(TEVSDK_CALL* processMessage_)(const char*, const char*) = nullptr;
    void(TEVSDK_CALL* freeMessage_)(char*) = nullptr;
};

}  // namespace identity_messages

#define REQUIRE_CACHE()                                           \
    do {                                                          \
        if (!Cache().Usable()) GTEST_SKIP() << Cache().Failure(); \
    } while (false)
