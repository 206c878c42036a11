// A second process for the identity SDK tests: serves identity SDK requests as the handler
// will, one after another, and writes what happened into a file.
//   identity-probe OUTPUT [--sdk PATH] OPERATION JSON [OPERATION JSON]...
// OPERATION is GetUserID or Login. --sdk loads that library first; without it the binding
// finds the SDK itself. OUTPUT receives {"answers": [{"code": n, "answer": {...}}...],
// "log": [[level, "message"]...]}. Exit 0 when every request ran, 2 for a usage error.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "identity/IDSDKWrapper.h"

using tev::JsonValue;
using tev::kLogError;
using tev::Logger;
using tev::SingletonAccess;
using tev::SingletonManager;

namespace {

std::mutex gLogMutex;
std::vector<std::pair<std::int32_t, std::string>> gLog;

void TEVSDK_CALL Record(const char* message, std::int32_t level) {
    std::lock_guard guard(gLogMutex);
    gLog.emplace_back(level, message ? message : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string output = argv[1];
    int next = 2;
    Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
    if (!logger) return 3;
    logger->SetCallback(&Record);
    if (next + 1 < argc && std::strcmp(argv[next], "--sdk") == 0) {
        tev::IDSDKWrapper::GetInstance(false)->Load(argv[next + 1]);
        next += 2;
    }
    if ((argc - next) % 2 != 0) return 2;

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("answers");
    writer.StartArray();
    for (; next < argc; next += 2) {
        JsonValue answer;
        answer.Parse(argv[next + 1]);
        std::int32_t code = 0;
        const bool login = std::strcmp(argv[next], "Login") == 0;
        // The request's scope, as the handler keeps it.
        tev::IDSDKWrapper::BeginRequest();
        try {
            code = login ? tev::IDSDKWrapper::Login(answer) : tev::IDSDKWrapper::GetUserID(answer);
        } catch (const std::exception& failure) {
            Record(failure.what(), kLogError);
            code = 7;
        }
        try {
            tev::IDSDKWrapper::EndRequest();
        } catch (const std::exception& failure) {
            Record(failure.what(), kLogError);
        }
        writer.StartObject();
        writer.Key("code");
        writer.Int(code);
        writer.Key("answer");
        const std::string text = answer.IsNull() ? "null" : answer.ToString().Text();
        writer.RawValue(text.c_str(), text.size(), answer.IsNull() ? rapidjson::kNullType : rapidjson::kObjectType);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("log");
    writer.StartArray();
    {
        std::lock_guard guard(gLogMutex);
        for (const auto& [level, message] : gLog) {
            writer.StartArray();
            writer.Int(level);
            writer.String(message.c_str(), static_cast<rapidjson::SizeType>(message.size()));
            writer.EndArray();
        }
    }
    writer.EndArray();
    writer.EndObject();
    std::ofstream(output, std::ios::binary) << buffer.GetString();
    logger->SetCallback(nullptr);
    tev::IDSDKWrapper::GetInstance(false)->Unload();
    SingletonManager::GetManager(SingletonAccess::kDestroy);
    return 0;
}
