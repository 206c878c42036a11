// The thirteen exports: each checks the calling contract under the one lock and leaves the
// sign-in itself to the SignInProvider, which it calls after letting the lock go: a sign-in or a
// token may wait for the network, and no other call waits for that. No exception leaves an
// export.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BackgroundSignIn.h"
#include "IdentitySdkInterface.h"
#include "SignInProvider.h"
#include "StandInCodes.h"
#include "platform/Module.h"

namespace standin {

namespace {

// Configuration handles are numbers, never addresses: generation and index, so that a handle
// from an earlier initialisation, or any other value, is recognised as not ours.
constexpr std::uintptr_t kIndexBits = 16;
constexpr std::size_t kMostConfigs = 1024;

const char kAnchor = 0;

std::filesystem::path LibraryFolder() {
    return std::filesystem::path(platform::ModuleFilePathContaining(&kAnchor)).parent_path();
}

std::int32_t WriteText(const IdsdkBufferRecord& buffer, const std::string& text) {
    if (!buffer.data || buffer.size <= 0) return kInvalidArgument;
    if (text.size() + 1 > static_cast<std::size_t>(buffer.size)) return kBufferTooSmall;
    std::memcpy(buffer.data, text.c_str(), text.size() + 1);
    return kSuccess;
}

class StandIn {
public:
    std::int32_t Init() {
        TheBackgroundSignIn().ReleaseEnded();
        std::lock_guard guard(mutex_);
        if (initCount_ == 0) {
            Settings settings;
            if (!LoadSettings(LibraryFolder(), settings)) return kSettingsInvalid;
            provider_ = settings.openIdConnect ? MakeOpenIdConnectSignIn(settings)
                                               : std::shared_ptr<SignInProvider>(MakeLocalProfileSignIn(settings));
        }
        ++initCount_;
        return kSuccess;
    }

    // A sign-in under way goes on: it ends by itself, or with a sign-out or a new sign-in.
    std::int32_t Deinit() {
        TheBackgroundSignIn().ReleaseEnded();
        std::shared_ptr<SignInProvider> released;
        std::lock_guard guard(mutex_);
        if (initCount_ == 0) return kNotInitialized;
        if (--initCount_ == 0) {
            configs_.clear();
            active_[0] = active_[1] = -1;
            server_ = Server::kProduction;
            released.swap(provider_);
            ++generation_;
        }
        return kSuccess;
    }

    bool GetBoolean(std::int32_t key) {
        std::shared_ptr<SignInProvider> provider;
        {
            std::lock_guard guard(mutex_);
            if (initCount_ == 0) return false;
            if (key == kIdsdkBooleanInitialized) return true;
            if (key != kIdsdkBooleanSignedIn) return false;
            provider = provider_;
        }
        SignInState state;
        return provider->ReadState(state) == kSuccess && state.signedIn;
    }

    void* CreateConfig(const char* clientId, const char* scope) {
        std::lock_guard guard(mutex_);
        if (initCount_ == 0 || !clientId || !*clientId || !scope || configs_.size() >= kMostConfigs) return nullptr;
        configs_.push_back(ProductConfig{clientId, scope, {}, {}, {}});
        return reinterpret_cast<void*>(generation_ << kIndexBits | configs_.size());
    }

    std::int32_t SetConfigText(void* handle, const char* text, std::string ProductConfig::*field) {
        std::lock_guard guard(mutex_);
        if (initCount_ == 0) return kNotInitialized;
        ProductConfig* config = Find(handle);
        if (!config) return kNoProductConfig;
        if (!text) return kInvalidArgument;
        (*config).*field = text;
        return kSuccess;
    }

    std::int32_t SetConfig(std::int32_t flag, void* handle) {
        std::lock_guard guard(mutex_);
        if (initCount_ == 0) return kNotInitialized;
        if (flag != 0 && flag != 1) return kInvalidArgument;
        ProductConfig* config = Find(handle);
        if (!config) return kNoProductConfig;
        active_[flag] = static_cast<int>(config - configs_.data());
        return kSuccess;
    }

    std::int32_t SetServer(std::int32_t server) {
        std::lock_guard guard(mutex_);
        if (initCount_ == 0) return kNotInitialized;
        if (server != 0 && server != 1) return kInvalidArgument;
        server_ = static_cast<Server>(server);
        return kSuccess;
    }

    std::int32_t GetUserInfo(IdsdkUserInfoRecord* info) {
        std::shared_ptr<SignInProvider> provider;
        {
            std::lock_guard guard(mutex_);
            if (initCount_ == 0) return kNotInitialized;
            if (!info) return kInvalidArgument;
            provider = provider_;
        }
        SignInState state;
        if (const std::int32_t code = provider->ReadState(state); code != kSuccess) return code;
        if (!state.signedIn) return state.failure != kSuccess ? state.failure : kNotSignedIn;
        return WriteText(info->userId, state.userId);
    }

    std::int32_t GetToken(IdsdkBufferRecord* buffer) {
        std::shared_ptr<SignInProvider> provider;
        ProductConfig config;
        Server server = Server::kProduction;
        {
            std::lock_guard guard(mutex_);
            if (initCount_ == 0) return kNotInitialized;
            if (!buffer) return kInvalidArgument;
            if (active_[0] < 0) return kNoProductConfig;
            provider = provider_;
            config = configs_[static_cast<std::size_t>(active_[0])];
            server = server_;
        }
        std::string token;
        if (const std::int32_t code = provider->IssueToken(config, server, token); code != kSuccess) return code;
        const std::int32_t code = WriteText(*buffer, token);
        std::fill(token.begin(), token.end(), '\0');
        return code;
    }

    std::int32_t Login() {
        TheBackgroundSignIn().ReleaseEnded();
        std::shared_ptr<SignInProvider> provider;
        std::optional<ProductConfig> config;
        {
            std::lock_guard guard(mutex_);
            if (initCount_ == 0) return kNotInitialized;
            provider = provider_;
            if (active_[0] >= 0) config = configs_[static_cast<std::size_t>(active_[0])];
        }
        return provider->StartSignIn(config ? &*config : nullptr);
    }

    std::int32_t Logout(std::int32_t flags) {
        std::shared_ptr<SignInProvider> provider;
        {
            std::lock_guard guard(mutex_);
            if (initCount_ == 0) return kNotInitialized;
            if ((flags & ~kIdsdkLogoutFlags) != 0) return kInvalidArgument;
            provider = provider_;
        }
        return provider->StartSignOut();
    }

private:
    ProductConfig* Find(void* handle) {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        const std::uintptr_t index = value & ((std::uintptr_t{1} << kIndexBits) - 1);
        if (value >> kIndexBits != generation_ || index == 0 || index > configs_.size()) return nullptr;
        return &configs_[index - 1];
    }

    std::mutex mutex_;
    int initCount_ = 0;
    std::uintptr_t generation_ = 1;
    std::vector<ProductConfig> configs_;
    int active_[2] = {-1, -1};
    Server server_ = Server::kProduction;
    std::shared_ptr<SignInProvider> provider_;
};

StandIn& TheStandIn() {
    static StandIn standIn;
    return standIn;
}

template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace

}  // namespace standin

using standin::Guarded;
using standin::kInternalFailure;
using standin::TheStandIn;

extern "C" {

IDSDK_EXPORT std::int32_t idsdk_init() {
    return Guarded(kInternalFailure, [] { return TheStandIn().Init(); });
}

IDSDK_EXPORT std::int32_t idsdk_deinit() {
    return Guarded(kInternalFailure, [] { return TheStandIn().Deinit(); });
}

IDSDK_EXPORT bool idsdk_get_boolean(std::int32_t key) {
    return Guarded(false, [key] { return TheStandIn().GetBoolean(key); });
}

IDSDK_EXPORT void* idsdk_create_product_config(const char* clientId, const char* scope) {
    return Guarded(static_cast<void*>(nullptr), [=] { return TheStandIn().CreateConfig(clientId, scope); });
}

IDSDK_EXPORT std::int32_t idsdk_set_product_line_name(void* config, const char* text) {
    return Guarded(kInternalFailure,
                   [=] { return TheStandIn().SetConfigText(config, text, &standin::ProductConfig::productLineName); });
}

IDSDK_EXPORT std::int32_t idsdk_set_product_release_id(void* config, const char* text) {
    return Guarded(kInternalFailure,
                   [=] { return TheStandIn().SetConfigText(config, text, &standin::ProductConfig::releaseId); });
}

IDSDK_EXPORT std::int32_t idsdk_set_product_build_id(void* config, const char* text) {
    return Guarded(kInternalFailure,
                   [=] { return TheStandIn().SetConfigText(config, text, &standin::ProductConfig::buildId); });
}

IDSDK_EXPORT std::int32_t idsdk_set_product_config(std::int32_t flag, void* config) {
    return Guarded(kInternalFailure, [=] { return TheStandIn().SetConfig(flag, config); });
}

IDSDK_EXPORT std::int32_t idsdk_set_server(std::int32_t server) {
    return Guarded(kInternalFailure, [=] { return TheStandIn().SetServer(server); });
}

IDSDK_EXPORT std::int32_t idsdk_get_user_info(IdsdkUserInfoRecord* info) {
    return Guarded(kInternalFailure, [=] { return TheStandIn().GetUserInfo(info); });
}

IDSDK_EXPORT std::int32_t idsdk_get_token(IdsdkBufferRecord* token) {
    return Guarded(kInternalFailure, [=] { return TheStandIn().GetToken(token); });
}

IDSDK_EXPORT std::int32_t idsdk_login() {
    return Guarded(kInternalFailure, [] { return TheStandIn().Login(); });
}

IDSDK_EXPORT std::int32_t idsdk_logout(std::int32_t flags) {
    return Guarded(kInternalFailure, [=] { return TheStandIn().Logout(flags); });
}

}  // extern "C"
