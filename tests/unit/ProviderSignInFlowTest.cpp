// The provider mode's sign-in as a flow over time and over the machine: a sign-in that outlives
// the request that started it, a redirect listener that other local programs try to hold, end or
// answer, a provider that answers too slowly or not at all, and a browser that must get nothing
// of the host. The attackers are programs of their own (tests/oidc/loopback-client.mjs, the
// user agent run as another user); the provider is the tests' own or a misbehaving one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "Url.h"
#include "identity/IDSDKWrapper.h"
#include "platform/LibraryFileName.h"
#include "support/ChildProcess.h"
#include "support/OtherUser.h"
#include "support/UnixSideProgram.h"
#include "unit/ProviderSignInFixture.h"

namespace tev {

namespace {

using identity_testing::Json;
using identity_testing::Request;
using oidc_testing::MisbehavingProvider;
using oidc_testing::OidcScript;
using provider_testing::Clock;
using provider_testing::JsonArray;
using provider_testing::ProviderSignIn;
using provider_testing::ReadAll;
using std::chrono::milliseconds;
using std::chrono::seconds;
using tev::IDSDKWrapper;

// What another program on the machine learns from the browser's command line.
struct SeenInTheUrl {
    std::string redirectUri;
    std::string port;
    std::string state;
};

SeenInTheUrl Read(const std::string& url) {
    SeenInTheUrl seen;
    standin::FormFields fields;
    const std::size_t query = url.find('?');
    if (query == std::string::npos || !standin::DecodeForm(url.substr(query + 1), fields)) return seen;
    for (const auto& [name, value] : fields) {
        if (name == "redirect_uri") seen.redirectUri = value;
        if (name == "state") seen.state = value;
    }
    standin::Url redirect;
    if (standin::ParseUrl(seen.redirectUri, redirect)) seen.port = std::to_string(redirect.port);
    return seen;
}

// Waits until the file holds a whole line, and gives its text (empty after the time).
std::string LineOf(const std::filesystem::path& file, seconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string text;
    while ((text = ReadAll(file)).find('\n') == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(20));
    return text;
}

class ProviderSignInFlow : public ProviderSignIn {
protected:
    // Programs that connect to the listener and hold their connections (trickle or idle).
    void HoldTheListener(const std::string& port, const std::string& mode, int connections,
                         const std::filesystem::path& report) {
        clients_.push_back(testing_support::StartUnixSideProgram(
            TEV_NODE_PROGRAM, {OidcScript("loopback-client.mjs"), "--port", port, "--mode", mode, "--connections",
                               std::to_string(connections), "--interval-ms", "900", "--lifetime-s", "20", "--report",
                               testing_support::UnixSidePath(report)}));
        ASSERT_TRUE(clients_.back()) << "the loopback client did not start";
    }

    std::vector<std::string> UrlFileOption() const {
        return {"--url-file", testing_support::UnixSidePath(AuthorizationUrlFile())};
    }

    // The user agent opens the URL only once the test lets the user go on.
    std::vector<std::string> GoFileOption() const {
        return {"--go-file", testing_support::UnixSidePath(sdk_.Path() / "go")};
    }
    void LetTheUserGoOn() const { std::ofstream(sdk_.Path() / "go") << "go\n"; }

    // A sign-in whose user agent writes its URL first where the test, standing for another
    // program, reads it (AuthorizationUrl), and goes on only when the test lets it; null when
    // it did not start.
    LibraryCFunctionCaller* StartSignInWithItsUrlSeen() {
        agentOptions_ = UrlFileOption();
        const auto go = GoFileOption();
        agentOptions_.insert(agentOptions_.end(), go.begin(), go.end());
        StartProvider();
        LibraryCFunctionCaller* sdk = InitialisedSdk();
        if (!provider_ || !provider_->Running() || sdk->Call<std::int32_t>("idsdk_login") != 1000) return nullptr;
        return sdk;
    }

    // Settings for the provider with this browser command.
    void WriteBrowserSettings(const std::vector<std::string>& browser, const std::string& extra = "") {
        WriteSettings("{\"state_folder\": \"state\", \"openid_connect\": {\"issuer\": \"" + provider_->Issuer() +
                      "\", \"client_id\": \"" + provider_->ClientId() + "\", \"browser\": " + JsonArray(browser) +
                      ", \"sign_in_timeout_s\": 20, \"http_timeout_ms\": 3000" + extra + "}}");
    }

    std::vector<std::unique_ptr<testing_support::StartedProgram>> clients_;
};

// A user slower than the host's "wait": the Login answers first, the host unloads the library
// as it does after each request, and later GetUserID requests see the sign-in complete.
TEST_F(ProviderSignInFlow, ASignInOutlivesTheRequestThatStartedItAndTheUnloadingOfTheLibrary) {
    agentOptions_ = GoFileOption();
    StartProvider();
    const auto start = Clock::now();
    JsonValue answer = Request("{'idsdk': true, 'wait': 2000}");
    ASSERT_EQ(Serve(true, answer), 0);
    EXPECT_FALSE(answer.HasMember("user_info"));
    IDSDKWrapper::GetInstance(false)->Unload();
    // The user consents at 4 s.
    std::this_thread::sleep_until(start + seconds(4));
    LetTheUserGoOn();

    std::string user;
    while (user.empty() && Clock::now() - start < seconds(20)) {
        std::this_thread::sleep_for(milliseconds(500));
        ASSERT_EQ(IDSDKWrapper::GetInstance(false)->Load(SdkPath().string().c_str()), 0);
        answer = Request("{'idsdk': true}");
        ASSERT_EQ(Serve(false, answer), 0);
        if (answer.HasMember("user_info")) user = answer.Get("user_info").Get("user_id").GetString();
        IDSDKWrapper::GetInstance(false)->Unload();
    }
    EXPECT_EQ(user, "alice") << StandInLog();
    EXPECT_GE(Clock::now() - start, seconds(4));
    EXPECT_NE(StandInLog().find("INFO sign-in: alice signed in with " + provider_->Issuer()), std::string::npos);
    ASSERT_EQ(IDSDKWrapper::GetInstance(false)->Load(SdkPath().string().c_str()), 0);
}

// Any local program can read the listener's port and the state from the browser's command line.
TEST_F(ProviderSignInFlow, ARedirectWithAnotherStateIsAnswered400AndTheSignInGoesOn) {
    LibraryCFunctionCaller* sdk = StartSignInWithItsUrlSeen();
    ASSERT_NE(sdk, nullptr);
    const SeenInTheUrl seen = Read(AuthorizationUrl());
    ASSERT_FALSE(seen.redirectUri.empty());
    for (const char* forged : {"?code=forged&state=another", "?code=forged", "?error=access_denied&state=x"}) {
        SCOPED_TRACE(forged);
        standin::HttpRequest request;
        request.url = seen.redirectUri + forged;
        request.timeoutMs = 5000;
        const standin::HttpResponse response = standin::SendHttpRequest(request);
        EXPECT_EQ(response.outcome, standin::HttpOutcome::kAnswered) << response.failure;
        EXPECT_EQ(response.status, 400);
    }
    LetTheUserGoOn();
    std::string user;
    EXPECT_EQ(SignInOutcome(sdk, user), 1000) << StandInLog();
    EXPECT_EQ(user, "alice");
    EXPECT_NE(StandInLog().find("WARN sign-in: a request to the redirect listener that carried another state was "
                                "answered 400"),
              std::string::npos);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// Another user who read the URL signs in there with her own account and sends her code to the
// listener before the victim's browser does: she must not sign the victim in as herself.
TEST_F(ProviderSignInFlow, AnotherUsersProcessCannotAnswerInTheBrowsersPlace) {
    if (auto reason = testing_support::OtherUserUnavailable()) GTEST_SKIP() << *reason;
    LibraryCFunctionCaller* sdk = StartSignInWithItsUrlSeen();
    ASSERT_NE(sdk, nullptr);
    const std::string url = AuthorizationUrl();
    ASSERT_FALSE(url.empty());
    const std::vector<std::string> mallory =
        testing_support::AsOtherUser({TEV_NODE_PROGRAM, OidcScript("user-agent.mjs"), "--login", "mallory", url});
    // The user agent ends with 0 only when the listener answered it 200.
    EXPECT_NE(testing_support::RunProgram(mallory.front(), {mallory.begin() + 1, mallory.end()}), 0);
    LetTheUserGoOn();
    std::string user;
    EXPECT_EQ(SignInOutcome(sdk, user), 1000) << StandInLog();
    EXPECT_EQ(user, "alice") << StandInLog();
    EXPECT_NE(StandInLog().find(
                  "WARN sign-in: a connection to the redirect listener from another user's process was refused"),
              std::string::npos)
        << StandInLog();
    EXPECT_EQ(StandInLog().find("mallory"), std::string::npos) << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

TEST_F(ProviderSignInFlow, StalledConnectionsHoldUpNeitherTheRedirectNorTheOtherCalls) {
    LibraryCFunctionCaller* sdk = StartSignInWithItsUrlSeen();
    ASSERT_NE(sdk, nullptr);
    const SeenInTheUrl seen = Read(AuthorizationUrl());
    ASSERT_FALSE(seen.port.empty());
    const std::filesystem::path trickling = sdk_.Path() / "trickling.jsonl";
    const std::filesystem::path idle = sdk_.Path() / "idle.jsonl";
    HoldTheListener(seen.port, "trickle", 4, trickling);
    HoldTheListener(seen.port, "idle", 4, idle);

    std::this_thread::sleep_for(milliseconds(500));
    const auto asked = Clock::now();
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
    EXPECT_LT(Clock::now() - asked, seconds(1));

    // Each stalled connection is closed after its own short limit, while the sign-in still
    // waits for the user (well before the programs' own 20 s).
    for (const auto& report : {trickling, idle}) {
        SCOPED_TRACE(report.filename().string());
        rapidjson::Document closed;
        closed.Parse(LineOf(report, seconds(15)).c_str());
        ASSERT_TRUE(closed.IsObject());
        EXPECT_STREQ(closed["outcome"].GetString(), "closed");
        EXPECT_EQ(closed["closed"].GetInt(), 4);
    }
    EXPECT_TRUE(
        WaitForLogLine("WARN sign-in: a connection to the redirect listener that sent no request within", seconds(5)));
    EXPECT_EQ(StandInLog().find("sign-in: alice signed in"), std::string::npos) << StandInLog();

    LetTheUserGoOn();
    std::string user;
    EXPECT_EQ(SignInOutcome(sdk, user), 1000) << StandInLog();
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

TEST_F(ProviderSignInFlow, AStalledConnectionDelaysNeitherTheSignInsTimeLimitNorASignOut) {
    agentOptions_ = UrlFileOption();
    StartProvider({}, "ignore", ", \"sign_in_timeout_s\": 2");
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    const auto start = Clock::now();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    HoldTheListener(Read(AuthorizationUrl()).port, "trickle", 2, sdk_.Path() / "first.jsonl");
    std::string user;
    EXPECT_EQ(SignInOutcome(sdk, user), 1020) << StandInLog();
    EXPECT_LT(Clock::now() - start, seconds(5));
    EXPECT_NE(StandInLog().find("ERROR sign-in: no redirect arrived within 2 s"), std::string::npos);
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);

    std::filesystem::remove(AuthorizationUrlFile());
    WriteProviderSettings(provider_->Issuer(), "ignore", "");
    sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    HoldTheListener(Read(AuthorizationUrl()).port, "trickle", 2, sdk_.Path() / "second.jsonl");
    std::this_thread::sleep_for(milliseconds(300));
    const auto signOut = Clock::now();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_logout", 0x10000000), 1000);
    EXPECT_LT(Clock::now() - signOut, seconds(1));
    // Well before the sign-in's own 20 s, and wide enough for a busy Wine.
    EXPECT_TRUE(WaitForLogLine("INFO sign-in: abandoned for a sign-out", seconds(5))) << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// A provider that answers a byte at a time, never, or with a redirect: idsdk_login gives its
// code within the request's limit, and the other exports answer meanwhile.
struct MisbehaviourCase {
    const char* mode;
    std::int32_t code;
    const char* error;
};

class ProviderMisbehaviour : public ProviderSignIn, public testing::WithParamInterface<MisbehaviourCase> {};

TEST_P(ProviderMisbehaviour, HoldsNoCallPastTheRequestsLimit) {
    constexpr int kLimitMs = 1200;
    const MisbehaviourCase& c = GetParam();
    MisbehavingProvider provider(c.mode);
    ASSERT_TRUE(provider.Running()) << "the misbehaving provider did not start";
    WriteSettings(Json("{'state_folder': 'state', 'openid_connect': {'issuer': '" + provider.Issuer() +
                       "', 'client_id': 'standin-native', 'browser': ['never-started'], 'http_timeout_ms': " +
                       std::to_string(kLimitMs) + "}}"));
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    std::int32_t code = 0;
    const auto start = Clock::now();
    std::thread login([&] { code = sdk->Call<std::int32_t>("idsdk_login"); });
    std::this_thread::sleep_for(milliseconds(300));
    const auto asked = Clock::now();
    EXPECT_FALSE(sdk->Call<bool>("idsdk_get_boolean", 2));
    const auto askedFor = Clock::now() - asked;
    login.join();
    EXPECT_LT(askedFor, milliseconds(600)) << "another export waited for the provider";
    EXPECT_EQ(code, c.code) << StandInLog();
    EXPECT_LT(Clock::now() - start, milliseconds(kLimitMs + 2500));
    EXPECT_NE(StandInLog().find(std::string("ERROR sign-in: ") + c.error + " " + provider.Issuer()), std::string::npos)
        << StandInLog();
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

INSTANTIATE_TEST_SUITE_P(Modes, ProviderMisbehaviour,
                         testing::Values(MisbehaviourCase{"trickle-head", 1011, "the provider cannot be reached at"},
                                         MisbehaviourCase{"trickle-body", 1011, "the provider cannot be reached at"},
                                         MisbehaviourCase{"silent", 1011, "the provider cannot be reached at"},
                                         MisbehaviourCase{"redirect", 1013, "the discovery document at"}),
                         [](const testing::TestParamInfo<MisbehaviourCase>& test) {
                             std::string name = test.param.mode;
                             std::erase(name, '-');
                             return name;
                         });

// The browser is started with the null device for its standard streams, in a session of its
// own, and with no other descriptor of the host.
TEST_F(ProviderSignInFlow, TheBrowserGetsTheNullDeviceAndNothingElseOfTheHost) {
    StartProvider();
    // A descriptor of the host's that is not closed on exec.
    FILE* inherited = std::fopen((sdk_.Path() / "host-file").string().c_str(), "w");
    ASSERT_NE(inherited, nullptr);
    const std::filesystem::path report = sdk_.Path() / "browser";
    const std::string probe =
        "std=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$std\" > \"$0.std\"; "
        "set -- $(cat /proc/$$/stat); echo \"$1 $6\" > \"$0.session\"; exec ls -l /proc/self/fd/ > \"$0\"";
    WriteBrowserSettings(
        {testing_support::LocalPathOfUnixProgram("/bin/sh"), "-c", probe, testing_support::UnixSidePath(report)});
    LibraryCFunctionCaller* sdk = InitialisedSdk();
    ASSERT_EQ(sdk->Call<std::int32_t>("idsdk_login"), 1000);
    std::fclose(inherited);

    std::filesystem::path sessionFile = report;
    sessionFile += ".session";
    std::istringstream session(LineOf(sessionFile, seconds(10)));
    std::string pid, sid;
    session >> pid >> sid;
    EXPECT_FALSE(pid.empty());
    EXPECT_EQ(sid, pid) << "the browser is not the leader of a session of its own";
    std::filesystem::path streamsFile = report;
    streamsFile += ".std";
    std::istringstream streams(LineOf(streamsFile, seconds(10)));
    std::string in, out, error;
    streams >> in >> out >> error;
    EXPECT_EQ(in, "/dev/null");
    EXPECT_EQ(out, "/dev/null");
    if (testing_support::RunsUnderWine()) {
        // Wine hands its own standard error, and descriptors of its own, to every program it
        // starts on the Unix side; a Windows browser gets no handle of the host.
        EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
        return;
    }
    EXPECT_EQ(error, "/dev/null");
    // ls itself: its output, and the folder it lists.
    std::map<std::string, std::string> descriptors;
    std::istringstream listing(LineOf(report, seconds(10)));
    for (std::string line; std::getline(listing, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const std::size_t name = line.rfind(' ', arrow - 1);
        descriptors[line.substr(name + 1, arrow - name - 1)] = line.substr(arrow + 4);
    }
    EXPECT_EQ(descriptors.size(), 4u) << ReadAll(report);
    EXPECT_EQ(descriptors["0"], "/dev/null");
    EXPECT_EQ(descriptors["1"], std::filesystem::weakly_canonical(report).string());
    EXPECT_EQ(descriptors["2"], "/dev/null");
    EXPECT_EQ(descriptors["3"].rfind("/proc/", 0), 0u) << descriptors["3"];
    EXPECT_EQ(sdk->Call<std::int32_t>("idsdk_deinit"), 1000);
}

// `tevsdk-host Login … 2>&1 | cat` ends when the host does, however long the browser stays open.
TEST_F(ProviderSignInFlow, ABrowserThatKeepsItsOutputOpenHoldsNotTheHostsOutput) {
    if (testing_support::RunsUnderWine())
        GTEST_SKIP() << "Wine hands its own standard error to every program it starts on the Unix side";
    StartProvider();
    WriteBrowserSettings({"/bin/sh", "-c", "echo the browser speaks; echo the browser complains >&2; exec sleep 15"});
    const std::filesystem::path wrapper =
        SdkFolder() / std::filesystem::path(platform::LibraryFileName(u"TevSDKIdentityWrapper"));
    std::filesystem::copy_file(testing_support::TestProgramFolder() / wrapper.filename(), wrapper);
    const std::filesystem::path output = sdk_.Path() / "host-output.txt";
    const auto start = Clock::now();
    const int status = testing_support::RunProgram(
        "/bin/sh",
        {"-c", "\"$0\" --library \"$1\" Login '{\"idsdk\": true, \"wait\": 500}' 2>&1 | cat > \"$2\"",
         (testing_support::TestProgramFolder() / "tevsdk-host").string(), wrapper.string(), output.string()});
    EXPECT_EQ(status, 0);
    EXPECT_LT(Clock::now() - start, seconds(8)) << "the browser held the host's output open";
    EXPECT_NE(ReadAll(output).find("\"_returnCode\": 0"), std::string::npos) << ReadAll(output);
    EXPECT_EQ(ReadAll(output).find("the browser"), std::string::npos) << ReadAll(output);
}

}  // namespace

}  // namespace tev
