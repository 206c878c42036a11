// The test libraries that stand in for sibling SDK libraries: their exports follow the SDK's
// naming convention and each behaves as its name says.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <string>
#include <vector>

#include "TevSDKIdentityWrapper.h"
#include "platform/Module.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"

namespace {

using testing_support::ScratchFolder;
using testing_support::TemporaryFolderOverride;

// Loads each test library by path, calls its entry points in a fixed order and compares the
// results with a row of kDoubles. Exports are found by name, the function's name followed by an
// underscore and base. A library logs its calls to a file in the temporary folder, which the test
// redirects to a scratch folder; the test builds the expected list as it goes and compares the two
// at the end.
struct DoubleCase {
    const char* base;
    const char* subfolder;
    // Expected from both InitializeEx and Initialize.
    int initResult;
    // Read only when hasProcessMessage is true, so it has no effect in the rows without that
    // export.
    bool answersWithCode;
    bool hasProcessMessage;
};

const DoubleCase kDoubles[] = {
    {"TestSdkAnswers", "", 0, true, true},
    {"TestSdkAnswers", "newer", 0, true, true},
    {"TestSdkNoReturnCode", "", 0, false, true},
    {"TestSdkRefuses", "", 12, true, true},
    {"TestSdkNoProcessMessage", "", 0, true, false},
    {"TestSdkNotReady", "", 8, true, false},
    {"TestSdkShared", "", 0, true, true},
    {"TestSdkShared", "newer", 0, true, true},
};

// Gives an empty list for a file that cannot be opened, so a missing log shows up as a failed
// comparison.
std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class SdkLibraryDouble : public testing::TestWithParam<DoubleCase> {};

TEST_P(SdkLibraryDouble, ExportsTheConventionsEntryPointsAndBehavesAsNamed) {
    const DoubleCase& c = GetParam();
    ScratchFolder temp;
    // Declared after temp, so it is destroyed first and the override ends before the folder object
    // goes.
    TemporaryFolderOverride tempOverride(temp.Path());
    const std::filesystem::path callLog = temp.Path() / (std::string(c.base) + ".calls");
    std::ofstream(callLog).close();

    const std::filesystem::path path = testing_support::SdkDoublePath(c.base, c.subfolder);
    std::string reason;
    platform::ModuleHandle module = platform::LoadModule(path.u16string(), &reason);
    ASSERT_NE(module, nullptr) << path.string() << ": " << reason;
    const std::string suffix = std::string("_") + c.base;
    auto initialize =
        reinterpret_cast<int32_t(TEVSDK_CALL*)()>(platform::FindModuleSymbol(module, ("Initialize" + suffix).c_str()));
    auto initializeEx = reinterpret_cast<int32_t(TEVSDK_CALL*)(const char*)>(
        platform::FindModuleSymbol(module, ("InitializeEx" + suffix).c_str()));
    auto finalize =
        reinterpret_cast<int32_t(TEVSDK_CALL*)()>(platform::FindModuleSymbol(module, ("Finalize" + suffix).c_str()));
    auto processMessage = reinterpret_cast<char*(TEVSDK_CALL*)(const char*, const char*)>(
        platform::FindModuleSymbol(module, ("ProcessMessage" + suffix).c_str()));
    auto freeMessage = reinterpret_cast<void(TEVSDK_CALL*)(char*)>(
        platform::FindModuleSymbol(module, ("FreeMessage" + suffix).c_str()));
    // processMessage is left out because two rows lack it; the next check compares its presence
    // with the row.
    ASSERT_TRUE(initialize && initializeEx && finalize && freeMessage);
    EXPECT_EQ(processMessage != nullptr, c.hasProcessMessage);

    EXPECT_EQ(initializeEx("{}"), c.initResult);
    // A refusal does not stop the sequence: TestSdkRefuses answers 12 to both calls and must still
    // answer the message below.
    EXPECT_EQ(initialize(), c.initResult);
    std::vector<std::string> expectedCalls = {"InitializeEx {}", "Initialize"};
    if (processMessage) {
        // The request names the code to reply with, so a 42 in the answer shows that the request
        // was really read.
        char* answer = processMessage("Ping", "{\"reply_code\": 42, \"x\": [1]}");
        ASSERT_NE(answer, nullptr);
        rapidjson::Document parsed;
        parsed.Parse(answer);
        // Freed before the checks, which is possible because Parse copies the strings into the
        // document.
        freeMessage(answer);
        ASSERT_TRUE(parsed.IsObject());
        EXPECT_EQ(parsed.HasMember("_returnCode"), c.answersWithCode);
        if (c.answersWithCode) {
            EXPECT_EQ(parsed["_returnCode"].GetInt(), 42);
        }
        EXPECT_STREQ(parsed["message"].GetString(), "Ping");
        EXPECT_EQ(parsed["request"]["x"][0].GetInt(), 1);
        expectedCalls.insert(expectedCalls.end(), {"ProcessMessage Ping", "FreeMessage"});
    }
    freeMessage(nullptr);
    finalize();
    platform::UnloadModule(module);
    expectedCalls.insert(expectedCalls.end(), {"FreeMessage <null>", "Finalize"});
    // Read after finalising and unloading, so the last calls are included; order and count must
    // match exactly.
    EXPECT_EQ(ReadLines(callLog), expectedCalls);
}

INSTANTIATE_TEST_SUITE_P(Doubles, SdkLibraryDouble, testing::ValuesIn(kDoubles));

}  // namespace
