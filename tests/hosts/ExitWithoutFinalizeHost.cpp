// A careless host: loads the library by path, hands it a logging function through
// "logger_fn", sends a message to each back end (the identity SDK first) and returns from main
// without finalising or unloading it. Log lines go to standard output as "LEVEL message",
// after the host's own lines.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "TevSDKIdentityWrapper.h"
#include "platform/Module.h"
#include "platform/TextConversion.h"

namespace {

using InitializeExFunction = int32_t(TEVSDK_CALL*)(const char*);
using ProcessMessageFunction = char*(TEVSDK_CALL*)(const char*, const char*);
using FreeMessageFunction = void(TEVSDK_CALL*)(char*);

const char* LevelName(int32_t level) {
    static const char* const kNames[] = {"", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "DEV"};
    return level >= 0 && level <= 6 ? kNames[level] : "UNKNOWN";
}

void TEVSDK_CALL PrintLogLine(const char* message, int32_t level) {
    std::printf("%s %s\n", LevelName(level), message ? message : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: tev-exit-host LIBRARY\n", stderr);
        return 2;
    }
    std::string reason;
    platform::ModuleHandle library = platform::LoadModule(platform::ConvertUtf8ToUtf16(argv[1]), &reason);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], reason.c_str());
        return 2;
    }
    auto initialize = reinterpret_cast<InitializeExFunction>(
        platform::FindModuleSymbol(library, "InitializeEx_TevSDKIdentityWrapper"));
    auto processMessage = reinterpret_cast<ProcessMessageFunction>(
        platform::FindModuleSymbol(library, "ProcessMessage_TevSDKIdentityWrapper"));
    auto freeMessage =
        reinterpret_cast<FreeMessageFunction>(platform::FindModuleSymbol(library, "FreeMessage_TevSDKIdentityWrapper"));
    if (!initialize || !processMessage || !freeMessage) {
        std::fprintf(stderr, "%s lacks the exports\n", argv[1]);
        return 2;
    }
    char configuration[64];
    std::snprintf(configuration, sizeof configuration, "{\"logger_fn\": \"0x%" PRIxPTR "\"}",
                  reinterpret_cast<std::uintptr_t>(&PrintLogLine));
    if (initialize(configuration) != 0) {
        std::fputs("initialisation failed\n", stderr);
        return 2;
    }
    for (const char* data : {"{\"idsdk\": true}", "{}"}) {
        char* answer = processMessage("GetUserID", data);
        std::printf("answer to %s: %s\n", data, answer ? answer : "none");
        freeMessage(answer);
    }
    std::puts("main returns");
    std::fflush(stdout);
    return 0;
}
