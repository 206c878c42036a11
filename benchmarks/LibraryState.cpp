/*
 * Brings the library into one of two logging states before a benchmark runs. The two hooks pass
 * the wanted state to StartLibrary, which returns at once if it is already in place. Otherwise it
 * finalises the library, picks the temporary folder, initialises again and registers the echo
 * handler, in that order.
 */
#include "LibraryState.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Scratch.h"
#include "TevSDKIdentityWrapper.h"
#include "boundary/TevSDKIdentityWrapperMessageHandler.h"
#include "core/SingletonManager.h"

namespace tev::bench {

namespace {

std::int32_t Echo(MessageRequest& request, void*) {
    request.output = request.input;
    return 0;
}

void TEVSDK_CALL ReceiveLogMessage(const char* message, int32_t) { benchmark::DoNotOptimize(std::strlen(message)); }

enum class LogSetup { None, Quiet, DevToCallback };
LogSetup gLogSetup = LogSetup::None;

void StartLibrary(LogSetup setup) {
    if (gLogSetup == setup) return;
    Finalize_TevSDKIdentityWrapper();
    if (setup == LogSetup::DevToCallback) {
        UseDevLogTemporaryFolder();
        char configuration[64];
        // The callback's address travels as hexadecimal text inside the JSON. With 16 digits the
        // text has 17 + 16 + 2 = 35 characters, well within the buffer.
        std::snprintf(configuration, sizeof configuration, R"({"logger_fn": "0x%)" PRIxPTR R"("})",
                      reinterpret_cast<std::uintptr_t>(&ReceiveLogMessage));
        InitializeEx_TevSDKIdentityWrapper(configuration);
    } else {
        UseQuietTemporaryFolder();
        Initialize_TevSDKIdentityWrapper();
    }
    TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetOrCreate)
        ->RegisterHandler(kEchoMessage, MessageCallable(&Echo, nullptr));
    gLogSetup = setup;
}

}  // namespace

void QuietLibrary(const benchmark::State&) { StartLibrary(LogSetup::Quiet); }
void DevLogLibrary(const benchmark::State&) { StartLibrary(LogSetup::DevToCallback); }

}  // namespace tev::bench
