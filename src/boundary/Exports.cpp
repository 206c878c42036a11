// The five functions a host calls. No C++ exception may leave them.
#define TEVSDK_BUILDING_LIBRARY
#include "TevSDKIdentityWrapper.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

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

// The DEV lines of a message, "<before>%s<between>%s" with the name and the masked JSON text.
struct DevJsonLine {
    const char* before;
    const char* between;
};
constexpr DevJsonLine kMessageDataLine = {"ProcessMessage_TevSDKIdentityWrapper: msg: '", "' msgData: "};
constexpr DevJsonLine kMessageResultLine = {"ProcessMessage_TevSDKIdentityWrapper msg: '", "' result: "};

// Put together as the format would, the masked text written straight into the line: printf's
// measuring pass over a large text costs more than the message itself.
void LogDevJson(const DevJsonLine& line, const char* name, std::string_view json) {
    Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
    if (!logger || !logger->IsReceived(kLogDev)) return;
    std::string message = line.before;
    message += name;
    message += line.between;
    AppendMaskedAccessTokens(json, message);
    logger->Write(message.c_str(), kLogDev);
}

void LogHandlerFailure(const char* name, const char* reason) {
    try {
        LogMessage(kLogError, "ProcessMessage_TevSDKIdentityWrapper: handler for '%s' failed: %s", name, reason);
    } catch (...) {
    }
}

// The answer is written straight into the block the host receives; the host's text is read
// where it lies.
char* ProcessMessage(const char* name, const char* data) {
    const std::string_view dataText = data ? data : "";
    LogDevJson(kMessageDataLine, name ? name : "", dataText);
    if (!name) return nullptr;
    auto* handler = TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetOrCreate);
    if (!handler) return nullptr;
    TextBlock answer;
    try {
        if (!handler->ProcessMessage(name, dataText, answer)) LogMessage(kLogWarn, "No message handler for %s\n", name);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        LogHandlerFailure(name, failure.what());
        WriteAnswer(JsonValue(), kLibraryFailure, answer);
    } catch (...) {
        LogHandlerFailure(name, "unknown exception");
        WriteAnswer(JsonValue(), kLibraryFailure, answer);
    }
    if (answer.Empty()) return nullptr;
    char* block = answer.Release();
    LogDevJson(kMessageResultLine, name, block);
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
