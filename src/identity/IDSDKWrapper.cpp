#include "identity/IDSDKWrapper.h"

#include "core/DeploymentSettings.h"
#include "core/Logger.h"
#include "loader/LibraryMessageSender.h"
#include "platform/LibraryFileName.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

constexpr char kScope[] = "data:read";
constexpr char kProductLineName[] = "TEV Desktop SDK";
constexpr char kProductReleaseId[] = "Kav";
constexpr char kProductBuildId[] = "5.0.27.0";
constexpr std::int32_t kLogoutFlags = 0x10000000;
constexpr std::int32_t kServerProduction = 0;
constexpr std::int32_t kServerStaging = 1;

// The deployment's two client identifiers, registered with the flags 0 and 1.
const char* const kClientIdSettings[] = {"identity_sdk_client_id_1", "identity_sdk_client_id_2"};

std::int32_t CodeOrNoCode(std::int32_t code) { return code == 0 ? kIdsdkNoCode : code; }

std::string AsciiLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

LibraryCFunctionCaller* IDSDKWrapper::GetInstance(bool load) {
    static LibraryCFunctionCaller caller;
    if (load && !caller.IsLoaded()) {
        const std::u16string fileName = platform::LibraryFileName(kIdentitySdkLibraryBaseName);
        std::u16string folder;
        {
            LibraryMessageSender sender(fileName);
            folder = sender.FindLibraryDirectory();
        }
        caller.Load(Utf16ToUtf8(JoinPath(folder, fileName)).c_str());
    }
    return &caller;
}

bool IDSDKWrapper::GetBoolean(std::int32_t key) { return GetInstance(true)->Call<bool>("idsdk_get_boolean", key); }

std::int32_t IDSDKWrapper::CallCode(const char* functionName) {
    if (!functionName || !*functionName) return kIdsdkNoCode;
    return CodeOrNoCode(GetInstance(true)->Call<std::int32_t>(functionName));
}

void* IDSDKWrapper::CreateProductConfig(const std::string& clientId) {
    return GetInstance(true)->Call<void*>("idsdk_create_product_config", clientId.c_str(), kScope);
}

std::int32_t IDSDKWrapper::SetProductConfig(std::int32_t flag, void* config) {
    return GetInstance(true)->Call<std::int32_t>("idsdk_set_product_config", flag, config);
}

std::int32_t IDSDKWrapper::SetServer(std::int32_t server) {
    return CodeOrNoCode(GetInstance(true)->Call<std::int32_t>("idsdk_set_server", server));
}

std::int32_t IDSDKWrapper::GetUserInfo(IdsdkUserInfo* info) {
    return GetInstance(true)->Call<std::int32_t>("idsdk_get_user_info", info);
}

std::int32_t IDSDKWrapper::GetToken(IdsdkBuffer* token) {
    return GetInstance(true)->Call<std::int32_t>("idsdk_get_token", token);
}

std::int32_t IDSDKWrapper::Logout() { return GetInstance(true)->Call<std::int32_t>("idsdk_logout", kLogoutFlags); }

std::int32_t IDSDKWrapper::Init(const JsonValue& request) {
    if (GetBoolean(kIdsdkBooleanInitialized)) return 0;
    const std::int32_t initCode = CallCode("idsdk_init");
    if (initCode != kIdsdkSuccess) {
        LogMessage(kLogError, "IDSDKWrapper: idsdk_init failed with %d", initCode);
        return initCode;
    }
    for (std::int32_t flag = 0; flag < 2; ++flag) {
        void* config = CreateProductConfig(GetDeploymentSetting(kClientIdSettings[flag]));
        if (!config) {
            LogMessage(kLogError, "IDSDKWrapper: idsdk_create_product_config failed");
            return kIdsdkNoProductConfig;
        }
        LibraryCFunctionCaller* sdk = GetInstance(true);
        sdk->Call<std::int32_t>("idsdk_set_product_line_name", config, kProductLineName);
        sdk->Call<std::int32_t>("idsdk_set_product_release_id", config, kProductReleaseId);
        sdk->Call<std::int32_t>("idsdk_set_product_build_id", config, kProductBuildId);
        const std::int32_t configCode = CodeOrNoCode(SetProductConfig(flag, config));
        if (configCode != kIdsdkSuccess) {
            LogMessage(kLogError, "IDSDKWrapper: idsdk_set_product_config failed with %d", configCode);
            return configCode;
        }
    }
    const std::string environment = AsciiLowerCase(request.Get("helvix_env").GetString());
    if (!environment.empty()) {
        const std::int32_t serverCode = SetServer(environment == "stg" ? kServerStaging : kServerProduction);
        if (serverCode != kIdsdkSuccess) {
            LogMessage(kLogError, "IDSDKWrapper: idsdk_set_server failed with %d", serverCode);
            return serverCode;
        }
    }
    LogMessage(kLogDebug, "IDSDK intialized");
    return 0;
}

}  // namespace tev
