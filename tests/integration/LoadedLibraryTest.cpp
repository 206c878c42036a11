// Drives the built library through its exports after loading it by path, as a host does.
#include <gtest/gtest.h>

#include <string>

#include "TevSDKIdentityWrapper.h"
#include "platform/Module.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

namespace {

using testing_support::LogCapture;

// Loads the library from the test program's folder and calls it only through its five exported
// functions. SetUp resolves them into function pointers, Send carries a message through and frees
// the answer, and TearDown finalises before it unloads. Log lines reach a LogCapture only after
// initializeEx_ has been given its configuration.
class LoadedLibrary : public testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path path = testing_support::TestProgramFolder() / TEV_WRAPPER_FILE_NAME;
        std::string reason;
        module_ = platform::LoadModule(path.u16string(), &reason);
        ASSERT_NE(module_, nullptr) << path.string() << ": " << reason;
        initializeEx_ = Find<decltype(initializeEx_)>("InitializeEx_TevSDKIdentityWrapper");
        initialize_ = Find<decltype(initialize_)>("Initialize_TevSDKIdentityWrapper");
        finalize_ = Find<decltype(finalize_)>("Finalize_TevSDKIdentityWrapper");
        processMessage_ = Find<decltype(processMessage_)>("ProcessMessage_TevSDKIdentityWrapper");
        freeMessage_ = Find<decltype(freeMessage_)>("FreeMessage_TevSDKIdentityWrapper");
        ASSERT_TRUE(initializeEx_ && initialize_ && finalize_ && processMessage_ && freeMessage_);
    }
    // Also runs when SetUp failed or a test unloaded the library itself, so both members may be
    // null here. Finalising comes first, as the pointer leads into the module.
    void TearDown() override {
        if (finalize_) finalize_();
        platform::UnloadModule(module_);
    }

    // The cast is unchecked, so Function must match the export's signature and calling convention.
    // A missing export gives null, which SetUp's last assertion catches.
    template <typename Function>
    Function Find(const char* name) {
        return reinterpret_cast<Function>(platform::FindModuleSymbol(module_, name));
    }

    // Copies the text before handing the buffer back to the library that allocated it. A null
    // answer becomes "<null>", since a std::string cannot be built from null.
    std::string Send(const char* name, const char* data) {
        char* answer = processMessage_(name, data);
        if (!answer) return "<null>";
        std::string text = answer;
        freeMessage_(answer);
        return text;
    }

    platform::ModuleHandle module_ = nullptr;
    int32_t(TEVSDK_CALL* initializeEx_)(const char*) = nullptr;
    int32_t(TEVSDK_CALL* initialize_)() = nullptr;
    int32_t(TEVSDK_CALL* finalize_)() = nullptr;
    char*(TEVSDK_CALL* processMessage_)(const char*, const char*) = nullptr;
    void(TEVSDK_CALL* freeMessage_)(char*) = nullptr;
};

TEST_F(LoadedLibrary, AnswersAnUnknownMessageWithCodeTwo) {
    LogCapture capture;
    ASSERT_EQ(initializeEx_(LogCapture::Configuration().c_str()), 0);
    // Message names are case-sensitive: "GetUserId" is not "GetUserID".
    EXPECT_EQ(Send("GetUserId", "{}"), "{\n    \"_returnCode\": 2\n}");
    EXPECT_TRUE(capture.Contains(3, "No message handler for GetUserId\n"));
    EXPECT_EQ(Send(nullptr, "{}"), "<null>");
    freeMessage_(nullptr);
    EXPECT_EQ(finalize_(), 0);
    EXPECT_TRUE(capture.Contains(4, "Finalize_TevSDKIdentityWrapper called"));
}

TEST_F(LoadedLibrary, WorksWithoutInitialisationAndAfterFinalisation) {
    LogCapture capture;
    EXPECT_EQ(Send("login", "{}"), "{\n    \"_returnCode\": 2\n}");
    EXPECT_EQ(initialize_(), 0);
    EXPECT_EQ(finalize_(), 0);
    EXPECT_EQ(finalize_(), 0);
    EXPECT_EQ(Send("login", nullptr), "{\n    \"_returnCode\": 2\n}");
    // initialize_ takes no configuration, so the capture was never connected to the library.
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(LoadedLibrary, UnloadingWithoutFinalisationIsClean) {
    LogCapture capture;
    ASSERT_EQ(initializeEx_(LogCapture::Configuration().c_str()), 0);
    EXPECT_EQ(Send("X", "{}"), "{\n    \"_returnCode\": 2\n}");
    // The unload hook finalises; the callback sees its last line.
    platform::UnloadModule(module_);
    // Both are cleared so that TearDown neither calls into the unloaded module nor unloads it
    // twice.
    module_ = nullptr;
    finalize_ = nullptr;
    EXPECT_TRUE(capture.Contains(4, "Finalize_TevSDKIdentityWrapper called"));
}

}  // namespace
