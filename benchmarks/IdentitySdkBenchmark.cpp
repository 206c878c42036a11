// "GetUserID" on the identity SDK path through the exports, against the stand-in identity SDK
// signed in with a token ready, beside the SDK calls that request makes (initialisation, user,
// token and the de-initialisation that ends every request) made directly to its exports.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "LibraryState.h"
#include "RatioTable.h"
#include "Scratch.h"
#include "TevSDKIdentityWrapper.h"
#include "core/DeploymentSettings.h"
#include "identity/IDSDKWrapper.h"
#include "identity/IdsdkRecords.h"

namespace tev {
namespace {

const char kRequest[] = R"({"idsdk": true, "access_token": true, "helvix_env": "production", "_timeout": 5000})";

// The stand-in keeps its state below the local application data; a session that began ten
// minutes ago has its token ready.
void PrepareSignedInStandIn() {
    // The static makes the set-up run once per process, although both benchmarks ask for it; the
    // one that runs first pays for it before its timed loop.
    static const bool prepared = [] {
        const std::string data = bench::ScratchFolder() + "/local-data";
        const std::string state = data + "/QndlIdentitySDK-standin";
        std::filesystem::create_directories(state);
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // The unnamed stream is destroyed at the end of this statement, which closes the file, so
        // the session is complete on disk before the environment points to it.
        std::ofstream(state + "/session.json") << R"({"user_id": "bench.user@example.com", "signed_in_at_ms": )"
                                               << now - 600000 << R"(, "signed_out_at_ms": 0})";
        // The final 1 replaces a value the user may already have set. The change holds for the
        // whole process and stays in place for the benchmarks that run later.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        return true;
    }();
    (void)prepared;
}

// Sends one request before the timing starts and looks for return code 0 and a token in its
// answer, so that a quickly failing request is not taken for a fast one. Each answer goes back
// through FreeMessage, and inside the loop that release is part of the measured cost.
void GetUserIdThroughTheExports(benchmark::State& state) {
    PrepareSignedInStandIn();
    char* first = ProcessMessage_TevSDKIdentityWrapper("GetUserID", kRequest);
    // The search depends on the answer's text form, with one space after the colon. A null answer
    // is caught first, since strstr must not be given one.
    const bool answered = first && std::strstr(first, "\"_returnCode\": 0") && std::strstr(first, "\"access_token\"");
    FreeMessage_TevSDKIdentityWrapper(first);
    if (!answered) state.SkipWithError("no user and token from the stand-in");
    for (auto _ : state) FreeMessage_TevSDKIdentityWrapper(ProcessMessage_TevSDKIdentityWrapper("GetUserID", kRequest));
}

// The stand-in's exports, found in the library the binding loaded.
struct IdentitySdk {
    using Code = std::int32_t (*)();
    // These signatures are written by hand and dlsym knows nothing of types, so a mismatch with
    // the library would show up only when the function is called.
    Code init, deinit;
    bool (*getBoolean)(std::int32_t);
    void* (*createProductConfig)(const char*, const char*);
    std::int32_t (*setProductLineName)(void*, const char*);
    std::int32_t (*setProductReleaseId)(void*, const char*);
    std::int32_t (*setProductBuildId)(void*, const char*);
    std::int32_t (*setProductConfig)(std::int32_t, void*);
    std::int32_t (*setServer)(std::int32_t);
    std::int32_t (*getUserInfo)(IdsdkUserInfo*);
    std::int32_t (*getToken)(IdsdkBuffer*);

    IdentitySdk() {
        // The link leads to the running program, so the library is looked for beside it and not in
        // the current directory.
        const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        // The handle is deliberately not kept or closed: the function pointers below stay valid as
        // long as the library remains loaded.
        void* library = dlopen((folder / "libQndlIdentitySDK.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) throw std::runtime_error("the stand-in identity SDK is not beside the benchmarks");
        Find(library, "idsdk_init", init);
        Find(library, "idsdk_deinit", deinit);
        Find(library, "idsdk_get_boolean", getBoolean);
        Find(library, "idsdk_create_product_config", createProductConfig);
        Find(library, "idsdk_set_product_line_name", setProductLineName);
        Find(library, "idsdk_set_product_release_id", setProductReleaseId);
        Find(library, "idsdk_set_product_build_id", setProductBuildId);
        Find(library, "idsdk_set_product_config", setProductConfig);
        Find(library, "idsdk_set_server", setServer);
        Find(library, "idsdk_get_user_info", getUserInfo);
        Find(library, "idsdk_get_token", getToken);
    }

    template <typename Function>
    static void Find(void* library, const char* name, Function& function) {
        // The pointer type is deduced from the member passed in, so each member's declaration
        // decides the cast. A missing name throws here, before a null pointer can be called.
        function = reinterpret_cast<Function>(dlsym(library, name));
        if (!function) throw std::runtime_error(std::string("the stand-in lacks ") + name);
    }
};

void DirectGetUserId(benchmark::State& state) {
    PrepareSignedInStandIn();
    // Loaded once, outside the timed loop; finding the functions is not part of the floor.
    static const IdentitySdk sdk;
    // Read ahead of the loop, so looking up the settings does not count towards the floor. The
    // index is the flag used below: entry 0 goes into the configuration set for flag 0, entry 1
    // into that for flag 1.
    const std::string clients[] = {GetDeploymentSetting("identity_sdk_client_id_1"),
                                   GetDeploymentSetting("identity_sdk_client_id_2")};
    char user[64];
    char token[4096];
    for (auto _ : state) {
        if (!sdk.getBoolean(1)) {
            sdk.init();
            for (std::int32_t flag = 0; flag < 2; ++flag) {
                void* config = sdk.createProductConfig(clients[flag].c_str(), "data:read");
                sdk.setProductLineName(config, "TEV Desktop SDK");
                sdk.setProductReleaseId(config, "Kav");
                sdk.setProductBuildId(config, "5.0.27.0");
                sdk.setProductConfig(flag, config);
            }
            sdk.setServer(0);
        }
        if (sdk.getBoolean(2)) {
            IdsdkUserInfo info;
            // The buffers are described afresh in each pass, because the calls receive writable
            // pointers and could change the descriptions.
            info.userId = IdsdkBuffer{user, sizeof user, 0};
            IdsdkBuffer tokenBuffer{token, sizeof token, 0};
            if (sdk.getUserInfo(&info) != kIdsdkSuccess || sdk.getToken(&tokenBuffer) != kIdsdkSuccess)
                state.SkipWithError("no user and token from the stand-in");
            benchmark::DoNotOptimize(token);
        }
        // Stands outside the condition above, so each pass ends with it, as each request through
        // the exports does.
        sdk.deinit();
    }
}

// The exports need the quiet library state as their set-up; the direct calls bypass the library's
// messages and have none. With NAN as its goal the row shows the ratio but gets no verdict.
const int kRegistered = [] {
    bench::Register("identity SDK GetUserID", GetUserIdThroughTheExports)->Setup(bench::QuietLibrary);
    bench::Register("identity SDK GetUserID | floor", DirectGetUserId);
    bench::AddRow({bench::Section::Identity, bench::RowKind::TimeRatio, "GetUserID, identity SDK stand-in, token ready",
                   "identity SDK GetUserID", "identity SDK GetUserID | floor", NAN});
    return 0;
}();

}  // namespace
}  // namespace tev
