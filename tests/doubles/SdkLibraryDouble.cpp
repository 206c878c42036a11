// A sibling SDK library as the message sender sees it: the five entry points named after
// the library's base name, with the behaviour chosen at build time:
//   TEV_DOUBLE_BASE               the base name the exports carry
//   TEV_DOUBLE_INIT_RESULT        what Initialize and InitializeEx return
//   TEV_DOUBLE_ANSWERS_CODE       1 when answers carry "_returnCode"
//   TEV_DOUBLE_HAS_PROCESS_MESSAGE 0 leaves ProcessMessage out
// Each call is appended as a line to <temporary folder>/<base>.calls when that file exists,
// so a test can see the order of calls, Finalize included, after the library is unloaded.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TevSDKIdentityWrapper.h"
#include "platform/FileSystem.h"

#define TEV_DOUBLE_JOIN(prefix, base) prefix##_##base
#define TEV_DOUBLE_EXPORT_NAME(prefix, base) TEV_DOUBLE_JOIN(prefix, base)
#define TEV_DOUBLE_EXPORT(prefix) TEV_DOUBLE_EXPORT_NAME(prefix, TEV_DOUBLE_BASE)
#define TEV_DOUBLE_TEXT(text) #text
#define TEV_DOUBLE_STRING(text) TEV_DOUBLE_TEXT(text)

namespace {

const char16_t kCallLogName[] = u"" TEV_DOUBLE_STRING(TEV_DOUBLE_BASE) ".calls";

void RecordCall(const std::string& line) {
    const std::u16string path = platform::AppendPathElement(platform::TemporaryFolder(), kCallLogName);
    if (!platform::PathExists(path)) return;
    std::ofstream(std::filesystem::path(path), std::ios::app) << line << '\n';
}

#if TEV_DOUBLE_HAS_PROCESS_MESSAGE
char* CopyToHeap(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// {"_returnCode": request's "reply_code" (any value) or 0, "message": name, "request": the parsed request}
std::string Answer(const char* message, const char* data) {
    rapidjson::Document request;
    request.Parse(data ? data : "");
    rapidjson::Document answer(rapidjson::kObjectType);
    auto& allocator = answer.GetAllocator();
#if TEV_DOUBLE_ANSWERS_CODE
    // Whatever "reply_code" holds, number or not, so that odd answers can be asked for.
    rapidjson::Value code(0);
    if (request.IsObject() && request.HasMember("reply_code")) code.CopyFrom(request["reply_code"], allocator);
    answer.AddMember("_returnCode", code, allocator);
#endif
    answer.AddMember("message", rapidjson::Value(message ? message : "", allocator), allocator);
    rapidjson::Value echoed;
    if (!request.HasParseError()) echoed.CopyFrom(request, allocator);
    answer.AddMember("request", echoed, allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    answer.Accept(writer);
    return buffer.GetString();
}
#endif

}  // namespace

extern "C" {

TEVSDK_EXPORT int32_t TEVSDK_CALL TEV_DOUBLE_EXPORT(Initialize)() {
    RecordCall("Initialize");
    return TEV_DOUBLE_INIT_RESULT;
}

TEVSDK_EXPORT int32_t TEVSDK_CALL TEV_DOUBLE_EXPORT(InitializeEx)(const char* text) {
    RecordCall(std::string("InitializeEx ") + (text ? text : "<null>"));
    return TEV_DOUBLE_INIT_RESULT;
}

TEVSDK_EXPORT int32_t TEVSDK_CALL TEV_DOUBLE_EXPORT(Finalize)() {
    RecordCall("Finalize");
    return 0;
}

#if TEV_DOUBLE_HAS_PROCESS_MESSAGE
TEVSDK_EXPORT char* TEVSDK_CALL TEV_DOUBLE_EXPORT(ProcessMessage)(const char* message, const char* data) {
    RecordCall(std::string("ProcessMessage ") + (message ? message : "<null>"));
    return CopyToHeap(Answer(message, data));
}
#endif

TEVSDK_EXPORT void TEVSDK_CALL TEV_DOUBLE_EXPORT(FreeMessage)(char* answer) {
    RecordCall(answer ? "FreeMessage" : "FreeMessage <null>");
    std::free(answer);
}

}  // extern "C"
