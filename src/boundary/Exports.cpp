// The five functions a host calls. No C++ exception may leave them.
#define TEVSDK_BUILDING_LIBRARY
#include "TevSDKIdentityWrapper.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "boundary/ExportCalls.h"
#include "boundary/HostConfiguration.h"
#include "boundary/TevSDKIdentityWrapperMessageHandler.h"
#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "json/AccessTokenMask.h"

namespace tev {
namespace {

// Failures of this library's own, as the answer reports them.
constexpr std::int32_t kLibraryFailure = 7;

void LogDevJson(const char* format, const char* name, const std::string& json) {
    if (IsLogEnabled(kLogDev)) LogMessage(kLogDev, format, name, MaskAccessTokens(json).c_str());
}

void LogHandlerFailure(const char* name, const char* reason) {
    try {
        LogMessage(kLogError, "ProcessMessage_TevSDKIdentityWrapper: handler for '%s' failed: %s", name, reason);
    } catch (...) {
    }
}

char* CopyToAnswerBlock(const std::string& answer) {
    char* block = static_cast<char*>(std::malloc(answer.size() + 1));
    if (block) std::memcpy(block, answer.c_str(), answer.size() + 1);
    return block;
}

char* ProcessMessage(const char* name, const char* data) {
    const std::string dataText = data ? data : "";
    LogDevJson("ProcessMessage_TevSDKIdentityWrapper: msg: '%s' msgData: %s", name ? name : "", dataText);
    if (!name) return nullptr;
    auto* handler = TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetOrCreate);
    if (!handler) return nullptr;
    std::string answer;
    try {
        if (!handler->ProcessMessage(name, dataText, answer)) LogMessage(kLogWarn, "No message handler for %s\n", name);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        LogHandlerFailure(name, failure.what());
        JsonValue output;
        answer = WriteAnswer(output, kLibraryFailure);
    } catch (...) {
        LogHandlerFailure(name, "unknown exception");
        JsonValue output;
        answer = WriteAnswer(output, kLibraryFailure);
    }
    if (answer.empty()) return nullptr;
    char* block = CopyToAnswerBlock(answer);
    if (block) LogDevJson("ProcessMessage_TevSDKIdentityWrapper msg: '%s' result: %s", name, answer);
    return block;
}

std::int32_t Initialize(const char* configuration) {
    const std::string text = configuration ? configuration : "";
    ApplyHostConfiguration(text);
    if (IsLogEnabled(kLogDev))
        LogMessage(kLogDev, "Initialize_TevSDKIdentityWrapper called with %s", MaskAccessTokens(text).c_str());
    auto* handler = TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetOrCreate);
    return handler ? handler->Initialize(configuration) : -1;
}

}  // namespace
}  // namespace tev

extern "C" {

TEVSDK_EXPORT int32_t TEVSDK_CALL InitializeEx_TevSDKIdentityWrapper(const char* configuration) {
    int32_t result = -1;
    try {
        const tev::ExportCall call;
        result = tev::Initialize(configuration);
    } catch (...) {
        result = -1;
    }
    tev::FinalizeIfAskedInside();
    return result;
}

TEVSDK_EXPORT int32_t TEVSDK_CALL Initialize_TevSDKIdentityWrapper(void) {
    return InitializeEx_TevSDKIdentityWrapper(nullptr);
}

TEVSDK_EXPORT int32_t TEVSDK_CALL Finalize_TevSDKIdentityWrapper(void) {
    try {
        return tev::FinalizeWhenCallsHaveLeft();
    } catch (...) {
        return 0;
    }
}

TEVSDK_EXPORT char* TEVSDK_CALL ProcessMessage_TevSDKIdentityWrapper(const char* message, const char* data) {
    char* answer = nullptr;
    try {
        const tev::ExportCall call;
        answer = tev::ProcessMessage(message, data);
    } catch (...) {
        // Out of memory, or a failure outside any handler: no answer.
        answer = nullptr;
    }
    tev::FinalizeIfAskedInside();
    return answer;
}

TEVSDK_EXPORT void TEVSDK_CALL FreeMessage_TevSDKIdentityWrapper(char* answer) { std::free(answer); }

}  // extern "C"
