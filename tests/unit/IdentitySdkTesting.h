#pragma once

// What the identity SDK binding's tests share: the scriptable double loaded into the binding's
// process-wide caller, the log lines at DEBUG level, and the handler's clean-up.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "identity/IDSDKWrapper.h"
#include "platform/LibraryFileName.h"
#include "support/LogCapture.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"

namespace tev::identity_testing {

using Call = std::vector<std::string>;
using Calls = std::vector<Call>;

// A JSON text for the tests' literals: single quotes stand for double quotes.
inline std::string Json(std::string text) {
    for (char& c : text)
        if (c == '\'') c = '"';
    return text;
}

inline JsonValue Request(const std::string& text) {
    JsonValue value;
    value.Parse(Json(text));
    return value;
}

// The identity SDK's file name on this target, as the binding looks for it.
inline std::string IdentitySdkFileName() {
    return std::filesystem::path(platform::LibraryFileName(tev::kIdentitySdkLibraryBaseName)).string();
}

inline std::string TextOf(const JsonValue& value) { return value.IsNull() ? "null" : value.ToString().Text(); }

// The scope of one identity SDK request, as the handler keeps it: the end of the last request
// de-initialises what the requests initialised, on every path.
class DeinitialiseAfterRequest {
public:
    DeinitialiseAfterRequest() { tev::IDSDKWrapper::BeginRequest(); }
    ~DeinitialiseAfterRequest() {
        try {
            tev::IDSDKWrapper::EndRequest();
        } catch (...) {
        }
    }
    DeinitialiseAfterRequest(const DeinitialiseAfterRequest&) = delete;
    DeinitialiseAfterRequest& operator=(const DeinitialiseAfterRequest&) = delete;
};

class IdentitySdkDouble : public testing::Test {
protected:
    void SetUp() override {
        SingletonManager::GetManager(SingletonAccess::kDestroy);
        folder_.Touch("tevdebug");
        testing_support::TemporaryFolderOverride temp(folder_.Path());
        Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
        ASSERT_NE(logger, nullptr);
        logger->SetCallback(testing_support::LogCapture::Callback());
        LoadDouble("identity-sdk");
    }
    void TearDown() override {
        tev::IDSDKWrapper::GetInstance(false)->Unload();
        SingletonManager::GetManager(SingletonAccess::kDestroy);
    }

    // The complete double ("identity-sdk") or the one that lacks some functions.
    void LoadDouble(const std::string& variant) {
        auto* caller = tev::IDSDKWrapper::GetInstance(false);
        caller->Unload();
        const auto path = testing_support::TestProgramFolder() / "doubles" / variant / IdentitySdkFileName();
        ASSERT_EQ(caller->Load(path.string().c_str()), 0) << path.string();
        Script("{'reset': true}");
        ClearLog();
    }

    static void ClearLog() { testing_support::LogCapture fresh; }

    std::string Script(const std::string& command) {
        const char* reply =
            tev::IDSDKWrapper::GetInstance(false)->Call<const char*>("idsdk_double_control", Json(command).c_str());
        return reply ? reply : "";
    }

    Calls RecordedCalls() {
        rapidjson::Document document;
        document.Parse(Script("{'calls': true}").c_str());
        Calls calls;
        if (!document.IsArray()) return calls;
        for (const auto& call : document.GetArray()) {
            Call parts;
            for (const auto& part : call.GetArray()) parts.emplace_back(part.GetString());
            calls.push_back(parts);
        }
        return calls;
    }

    // The recorded calls of that function, each without its name.
    Calls CallsOf(const std::string& name) {
        Calls found;
        for (const auto& call : RecordedCalls())
            if (call.front() == name) found.emplace_back(call.begin() + 1, call.end());
        return found;
    }

    std::vector<std::string> LinesAt(std::int32_t level) const {
        std::vector<std::string> lines;
        for (const auto& line : capture_.Lines())
            if (line.level == level) lines.push_back(line.message);
        return lines;
    }

    bool Logged(std::int32_t level, const std::string& message) const { return capture_.Contains(level, message); }

    testing_support::ScratchFolder folder_;
    testing_support::LogCapture capture_;
};

}  // namespace tev::identity_testing
