// tevsdk-host as a person uses it: a status line while a request waits, Ctrl-C to cancel it and
// a second Ctrl-C to leave at once. It runs as its own process from a folder with the library and
// the stand-in identity SDK, whose settings make the sign-in (or the token) take ten minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/InterruptibleProgram.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ScratchFolder;

const fs::path kHost = testing_support::OnWindows() ? "tevsdk-host.exe" : "tevsdk-host";
constexpr int kInterrupted = 130;
// Long enough for any machine; a test that passes never waits for it.
constexpr auto kLimit = 30s;

class HostToolInterrupts : public testing::Test {
protected:
    void SetUp() override {
        markers_.Touch("tevdebug");
        temp_.emplace(markers_.Path());
    }

    // The host, the library and the stand-in identity SDK with these settings, in a fresh folder.
    void Install(const std::string& settings) {
        const fs::path bin = testing_support::TestProgramFolder();
        const fs::path identitySdk = testing_support::SharedLibraryFileName("QndlIdentitySDK");
        for (const fs::path& file : {kHost, fs::path(TEV_WRAPPER_FILE_NAME), identitySdk})
            fs::copy_file(bin / file, app_.Path() / file);
        std::ofstream(app_.Path() / "QndlIdentitySDK.settings.json") << settings;
    }

    fs::path Host() const { return app_.Path() / kHost; }

    ScratchFolder markers_;
    std::optional<testing_support::TemporaryFolderOverride> temp_;
    ScratchFolder app_;
    ScratchFolder work_;
};

const char kSlowSignIn[] = R"({"state_folder": "state", "sign_in_delay_ms": 600000})";
const char kSlowToken[] = R"({"state_folder": "state", "sign_in_delay_ms": 0, "token_delay_ms": 600000})";

// Off a terminal nothing but the answers and log lines is written, and the first Ctrl-C cancels
// the wait of the request in flight, whose answer is printed before the host ends with 130.
TEST_F(HostToolInterrupts, TheFirstCtrlCCancelsTheWaitAndPrintsItsAnswer) {
    Install(kSlowSignIn);
    testing_support::InterruptibleProgram host(Host(), {"Login", R"({"idsdk": true})", "GetUserID", "{}"},
                                               work_.Path());
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.WaitForErrors("IDSDKWrapper::Login: waiting for", kLimit)) << host.Errors();
    ASSERT_TRUE(host.Interrupt());
    EXPECT_EQ(host.Wait(), kInterrupted) << host.Errors();
    const std::string output = host.Output();
    EXPECT_NE(output.find("\"_returnCode\": 0"), std::string::npos) << "the cancelled request's answer: " << output;
    EXPECT_EQ(output.find("\"_returnCode\"", output.find("\"_returnCode\"") + 1), std::string::npos)
        << "nothing is sent after the interrupt: " << output;
    const std::string errors = host.Errors();
    EXPECT_NE(errors.find("tevsdk-host: cancelling"), std::string::npos) << errors;
    EXPECT_NE(errors.find("IDSDKWrapper::Login: login to cancelled"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("waiting for the sign-in"), std::string::npos) << "no status line off a terminal";
}

TEST_F(HostToolInterrupts, OnATerminalAStatusLineSaysWhatIsAwaitedAndCtrlCCancels) {
    Install(kSlowSignIn);
    testing_support::TerminalSession terminal(Host(), {"Login", R"({"idsdk": true})"});
    if (!terminal.Failure().empty()) GTEST_SKIP() << terminal.Failure();
    ASSERT_TRUE(terminal.ReadUntil("tevsdk-host: waiting for the sign-in (Login), 1 s; Ctrl-C cancels", kLimit))
        << terminal.Shown();
    ASSERT_TRUE(terminal.ReadUntil("(Login), 2 s", kLimit)) << "redrawn each second: " << terminal.Shown();
    terminal.Type("\x03");
    EXPECT_EQ(terminal.Wait(), kInterrupted) << terminal.Shown();
    const std::string& shown = terminal.Shown();
    EXPECT_NE(shown.find("tevsdk-host: cancelling"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"_returnCode\": 0"), std::string::npos) << shown;
}

// A token poll is no sign-in wait and cannot be cancelled: the second Ctrl-C leaves at once.
TEST_F(HostToolInterrupts, OnATerminalASecondCtrlCEndsAtOnce) {
    Install(kSlowToken);
    testing_support::TerminalSession terminal(Host(), {"Login", R"({"idsdk": true})", "GetUserID",
                                                       R"({"idsdk": true, "access_token": true, "_timeout": 15000})"});
    if (!terminal.Failure().empty()) GTEST_SKIP() << terminal.Failure();
    ASSERT_TRUE(terminal.ReadUntil("waiting for the token (GetUserID), 1 s", kLimit)) << terminal.Shown();
    terminal.Type("\x03");
    ASSERT_TRUE(terminal.ReadUntil("tevsdk-host: cancelling", kLimit)) << terminal.Shown();
    terminal.Type("\x03");
    EXPECT_EQ(terminal.Wait(), kInterrupted) << terminal.Shown();
    const std::string& shown = terminal.Shown();
    EXPECT_EQ(shown.find("fetch end"), std::string::npos) << "the token poll was left, not ended: " << shown;
}

}  // namespace
