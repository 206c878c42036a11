#include "identity/IDSDKWrapper.h"

#include <mutex>

#include "core/DeploymentSettings.h"
#include "core/KeptUntilUnload.h"
#include "core/Logger.h"
#include "loader/LibraryMessageSender.h"
#include "platform/LibraryFileName.h"
#include "platform/RecursiveMutex.h"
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

// What this library did to the SDK's initialisation.
enum class Setup {
    kNone,     // nothing: the SDK is not initialised, or someone else initialised it
    kStarted,  // idsdk_init was called, the configuration is not complete
    kReady,    // initialised and configured
};

// The SDK's library, and the requests that use it. Kept until unload rather than a static
// object, which a host that exits without finalising would see destroyed before finalisation.
struct IdentitySdk {
    LibraryCFunctionCaller caller;
    // Serialises initialising, configuring and de-initialising with the count of requests;
    // recursive, since a host's log callback may send a request from inside Init.
    platform::RecursiveMutex mutex;
    std::size_t requests = 0;
    Setup setup = Setup::kNone;
};

IdentitySdk& TheIdentitySdk() {
    static IdentitySdk* const sdk = KeepUntilUnload(new IdentitySdk());
    return *sdk;
}

}  // namespace

LibraryCFunctionCaller* IDSDKWrapper::GetInstance(bool load) {
    LibraryCFunctionCaller& caller = TheIdentitySdk().caller;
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

// Read as the byte it is: an SDK may answer true with any non-zero value, which as a bool would
// be neither true nor false.
bool IDSDKWrapper::GetBoolean(std::int32_t key) {
    return GetInstance(true)->Call<std::uint8_t>("idsdk_get_boolean", key) != 0;
}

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

void IDSDKWrapper::BeginRequest() {
    IdentitySdk& sdk = TheIdentitySdk();
    const std::lock_guard lock(sdk.mutex);
    ++sdk.requests;
}

void IDSDKWrapper::EndRequest() {
    IdentitySdk& sdk = TheIdentitySdk();
    const std::lock_guard lock(sdk.mutex);
    if (sdk.requests > 0) --sdk.requests;
    if (sdk.requests > 0 || sdk.setup == Setup::kNone) return;
    sdk.setup = Setup::kNone;
    // An SDK unloaded meanwhile (finalisation) is not loaded again only to be de-initialised.
    if (!sdk.caller.IsLoaded()) return;
    if (GetBoolean(kIdsdkBooleanInitialized)) CallCode("idsdk_deinit");
}

std::int32_t IDSDKWrapper::Init(const JsonValue& request) {
    IdentitySdk& sdk = TheIdentitySdk();
    const std::lock_guard lock(sdk.mutex);
    if (GetBoolean(kIdsdkBooleanInitialized)) {
        // Ready, or someone else's to use as it is; only a configuration left incomplete by an
        // earlier failure is completed.
        if (sdk.setup != Setup::kStarted) return 0;
    } else {
        // Whatever this library set up before is gone (the SDK was unloaded or de-initialised).
        // Counted as started before the call, so that the end of the requests also asks the
        // SDK after an idsdk_init that failed or faulted.
        sdk.setup = Setup::kStarted;
        const std::int32_t initCode = CallCode("idsdk_init");
        if (initCode != kIdsdkSuccess) {
            LogMessage(kLogError, "IDSDKWrapper: idsdk_init failed with %d", initCode);
            return initCode;
        }
    }
    for (std::int32_t flag = 0; flag < 2; ++flag) {
        void* config = CreateProductConfig(GetDeploymentSetting(kClientIdSettings[flag]));
        if (!config) {
            LogMessage(kLogError, "IDSDKWrapper: idsdk_create_product_config failed");
            return kIdsdkNoProductConfig;
        }
        LibraryCFunctionCaller* caller = GetInstance(true);
        caller->Call<std::int32_t>("idsdk_set_product_line_name", config, kProductLineName);
        caller->Call<std::int32_t>("idsdk_set_product_release_id", config, kProductReleaseId);
        caller->Call<std::int32_t>("idsdk_set_product_build_id", config, kProductBuildId);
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
    sdk.setup = Setup::kReady;
    LogMessage(kLogDebug, "IDSDK intialized");
    return 0;
}

}  // namespace tev
