// The SSO services adapter against the scriptable double of tests/doubles/sso-services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "sso/SsoServicesAdapter.h"
#include "support/LogCapture.h"
#include "support/SdkDoubles.h"
#include "support/SsoServicesDouble.h"
#include "support/TestEnvironment.h"
#include "util/Text.h"

namespace tev {

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::LogCapture;
using testing_support::ScratchFolder;
using testing_support::SsoServicesDouble;
using tev::SsoServicesAdapter;
using tev::SsoServicesLibrary;
using Calls = std::vector<std::string>;

// Each constant serves two ways: as the key under which SetAnswers scripts a member's results and
// as the filter for CallsOf. Recorded calls are this name followed by the arguments in brackets.
constexpr char kIsLoggedIn[] = "WebServicesManager::IsLoggedIn";
constexpr char kIsLoginExpired[] = "WebServicesManager::IsLoginExpired";
constexpr char kGetToken[] = "WebServicesManager::GetOAuth2AccessToken";

// A null pointer gives a default-constructed value, which is JSON null, so tests can tell "no
// request object" from "{}". A text that does not parse fails the test but does not stop it,
// because EXPECT_TRUE is not fatal.
JsonValue Request(const char* json) {
    JsonValue value;
    if (json) {
        EXPECT_TRUE(value.Parse(json)) << json;
    }
    return value;
}

// Runs the call and turns a SystemException into its code, with 0 for a call that returned
// normally. Other exception types are not caught here and go on to GoogleTest, which reports them
// as a failure.
std::uint32_t CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const tev::SystemException& failure) {
        return failure.Code();
    }
    return 0;
}

// The counterpart of CodeOf for the exception's text: an empty string stands for a call that did
// not throw.
std::string DetailOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const tev::SystemException& failure) {
        return failure.Detail();
    }
    return {};
}

// Members are built in declaration order and adapter_ is constructed from library_ and folder_, so
// both must stay declared before it. The scratch folder plays the part of the library's own
// folder, which lets a test decide which support files lie there.
class SsoServicesAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // double that did not load.
        ASSERT_TRUE(sso_.Loaded()) << sso_.Failure();
        Logger::GetLogger(SingletonAccess::kGetOrCreate)->SetCallback(LogCapture::Callback());
    }
    // TearDown runs before the fixture's members are destroyed, so the logger and the other
    // singletons go while logs_ and adapter_ still exist. The next SetUp then creates a fresh
    // logger and sets its callback again.
    void TearDown() override { SingletonManager::GetManager(SingletonAccess::kDestroy); }

    // The lines at WARN or more serious, in order.
    std::vector<std::string> Problems() const {
        std::vector<std::string> lines;
        for (const auto& line : logs_.Lines()) {
            // Levels count downwards: a smaller number is more serious, so <= keeps warnings and
            // errors and drops informational lines.
            if (line.level <= kLogWarn) lines.push_back(line.message);
        }
        return lines;
    }

    SsoServicesDouble sso_;
    SsoServicesLibrary library_{testing_support::SsoServicesDoublePath().u16string()};
    ScratchFolder folder_;
    SsoServicesAdapter adapter_{library_, folder_.Path().u16string()};
    LogCapture logs_;
};

// Runs with the double's default answers, under which nobody is signed in and no identifier is
// known. The request value is also the output, so "{}" must have turned into null by the end.
TEST_F(SsoServicesAdapterTest, GetUserIdSetsTheLibraryUpInOrderAndAsksForTheUser) {
    JsonValue answer = Request("{}");
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    EXPECT_TRUE(answer.IsNull());
    // The token spec is needed only for the user interface initialisation and is destroyed right
    // after it, before the adapter asks whether the initialisation took effect.
    std::vector<std::string> expected = {
        "OAuth2TokenSpec::Create(2, data:read)",
        "WebServicesUIManager::InitializeWithTokenSpec(spec#1)",
        "OAuth2TokenSpec::Destroy(spec#1)",
        "WebServicesUIManager::IsInitialized()",
    };
    // The double numbers objects in the order of their creation, so server 0 must get
    // configuration#1 and server 1 configuration#2. Each configuration is filled completely,
    // handed to the manager and destroyed before the next one is created. Credentials that ended
    // up with the wrong server would show as a differing line.
    for (const auto& [server, configuration] : {std::pair{0, "configuration#1"}, std::pair{1, "configuration#2"}}) {
        const std::string prefix = "<sso_server" + std::to_string(server) + "_";
        for (const std::string& call : {
                 std::string("WebServicesManager::GetInstance()"),
                 std::string("WebServicesConfiguration::Create()"),
                 "WebServicesConfiguration::SetServer(" + std::string(configuration) + ", " + std::to_string(server) +
                     ")",
                 "WebServicesConfiguration::SetConsumerKey(" + std::string(configuration) + ", " + prefix +
                     "consumer_key>)",
                 "WebServicesConfiguration::SetConsumerSecret(" + std::string(configuration) + ", " + prefix +
                     "consumer_secret>)",
                 "WebServicesConfiguration::SetOAuth2ConsumerKey(" + std::string(configuration) + ", " + prefix +
                     "oauth2_consumer_key>)",
                 "WebServicesConfiguration::SetOAuth2ConsumerSecret(" + std::string(configuration) + ", " + prefix +
                     "oauth2_consumer_secret>)",
                 "WebServicesManager::SetConfiguration(" + std::string(configuration) + ")",
                 "WebServicesConfiguration::Destroy(" + std::string(configuration) + ")",
             }) {
            expected.push_back(call);
        }
    }
    // After the set-up the saved login is restored before the state is queried. Not signed in but
    // also not expired is no reason to stop, so the identifier is still asked for, with a size of
    // 1024.
    for (const char* call : {"WebServicesManager::GetInstance()", "WebServicesManager::RestoreLogin()",
                             "WebServicesManager::IsLoggedIn()", "WebServicesManager::IsLoginExpired()",
                             "WebServicesManager::GetUserId(1024)", "WebServicesManager::IsLoggedIn()"}) {
        expected.push_back(call);
    }
    // Comparing the whole list also rules out extra calls, such as a search path without a support
    // file or a token nobody requested.
    EXPECT_EQ(sso_.Calls(), expected);
    EXPECT_THAT(Problems(), IsEmpty()) << "nobody signed in is no failure";
}

// The value is compared with "stg" without regard to case but otherwise exactly: a trailing blank
// or a leading extra letter makes it a different name. A non-empty string other than "stg" selects
// server 0. An empty string, a number, an absent member or a null request leaves the selection
// alone.
TEST_F(SsoServicesAdapterTest, HelvixEnvChoosesTheServer) {
    const struct {
        const char* request;
        const char* selected;  // null: SetServer is not called
    } cases[] = {
        {R"({"helvix_env": "stg"})", "WebServicesManager::SetServer(1)"},
        {R"({"helvix_env": "STG"})", "WebServicesManager::SetServer(1)"},
        {R"({"helvix_env": "sTg"})", "WebServicesManager::SetServer(1)"},
        {R"({"helvix_env": "stg "})", "WebServicesManager::SetServer(0)"},
        {R"({"helvix_env": "prod"})", "WebServicesManager::SetServer(0)"},
        {R"({"helvix_env": "\u0130stg"})", "WebServicesManager::SetServer(0)"},
        {R"({"helvix_env": ""})", nullptr},
        {R"({"helvix_env": 1})", nullptr},
        {R"({})", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        for (const bool login : {false, true}) {
            // One adapter serves all twenty runs, ten requests with two entry points each. Without
            // the reset, the calls of earlier runs would be counted again.
            sso_.Reset();
            JsonValue answer = Request(c.request);
            login ? adapter_.Login(answer) : adapter_.GetUserID(answer);
            // The class name is part of the filter. The set-up also calls SetServer on each
            // configuration, and those calls must not be taken for the selection on the manager.
            const Calls selected = sso_.CallsOf("WebServicesManager::SetServer");
            if (c.selected) {
                EXPECT_THAT(selected, ElementsAre(c.selected)) << (c.request ? c.request : "null");
            } else {
                EXPECT_THAT(selected, IsEmpty()) << (c.request ? c.request : "null");
            }
        }
    }
}

TEST_F(SsoServicesAdapterTest, TheSearchPathIsSetOnlyWithTheSupportFileBesideTheLibrary) {
    JsonValue answer;
    adapter_.GetUserID(answer);
    EXPECT_THAT(sso_.CallsOf("WebServicesManager::SetSupportFileSearchPaths"), IsEmpty());

    // The adapter was given this folder at construction, yet it notices a file that appears later:
    // the check is made on each set-up, not once.
    folder_.Touch("SSOClient.config");
    sso_.Reset();
    adapter_.GetUserID(answer);
    // The double records its arguments as UTF-8 while the adapter works with UTF-16, so the
    // expected path is converted before comparing.
    const std::string folder = Utf16ToUtf8(folder_.Path().u16string());
    // On a local drive the mapped-drive form is the folder itself.
    EXPECT_THAT(sso_.CallsOf("WebServicesManager::SetSupportFileSearchPaths"),
                ElementsAre("WebServicesManager::SetSupportFileSearchPaths(" + folder + ";" + folder + ")"));

    // A map entry that is a prefix of a drive-letter path does not apply: only UNC and other
    // backslash-led paths are mapped.
    sso_.Reset();
    // This is the same scratch folder path as above. Its first three characters, for example "C:\"
    // for a folder on drive C, are a true prefix of the path, so only the rule on backslash-led
    // paths keeps the entry from applying.
    const std::u16string unc = folder_.Path().u16string();
    adapter_.ConfigureSupportFiles(NetworkDriveMap{{unc.substr(0, 3), u"Z:"}});
    EXPECT_THAT(sso_.CallsOf("WebServicesManager::SetSupportFileSearchPaths"),
                ElementsAre("WebServicesManager::SetSupportFileSearchPaths(" + folder + ";" + folder + ")"));
}

TEST_F(SsoServicesAdapterTest, AFolderOnAMappedShareComesFirstInItsDriveForm) {
    if (!testing_support::OnWindows()) GTEST_SKIP() << "no drive letters or UNC names off Windows";
    // The matching entry is the second one, so the search has to get past an entry that does not
    // fit.
    const NetworkDriveMap drives{{u"\\\\other\\share", u"Y:"}, {u"\\\\srv\\share", u"Z:"}};
    // The matched prefix is replaced by the drive, and a backslash is put in where the rest does
    // not begin with one. "\\srv\share\App" leaves "\App" and becomes "Z:\App", while
    // "\\srv\shared\App" leaves "d\App" and becomes "Z:\d\App". The unchanged folder follows after
    // the semicolon.
    EXPECT_EQ(tev::SupportFileSearchPaths(u"\\\\srv\\share\\App", drives), u"Z:\\App;\\\\srv\\share\\App");
    // The prefix test is on the text alone.
    EXPECT_EQ(tev::SupportFileSearchPaths(u"\\\\srv\\shared\\App", drives), u"Z:\\d\\App;\\\\srv\\shared\\App");
    // When no entry fits, the first place is filled with the folder itself, so the list still has
    // two entries.
    EXPECT_EQ(tev::SupportFileSearchPaths(u"\\\\none\\share\\App", drives),
              u"\\\\none\\share\\App;\\\\none\\share\\App");
    EXPECT_EQ(tev::SupportFileSearchPaths(u"C:\\App", drives), u"C:\\App;C:\\App");
}

TEST_F(SsoServicesAdapterTest, WithoutOAuth2TheOAuth2CredentialsAreLeftOut) {
    // An answer of 0 means failure here. The adapter then falls back to the plain initialisation,
    // and because that works the request as a whole still returns 0 with just one logged problem.
    sso_.SetAnswers("WebServicesUIManager::InitializeWithTokenSpec", {0});
    JsonValue answer;
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    EXPECT_THAT(Problems(), ElementsAre("Failed to WebServicesUIManager::Initialize with OAuth2 enabled"));
    EXPECT_THAT(sso_.CallsOf("WebServicesConfiguration::SetOAuth2ConsumerKey"), IsEmpty());
    EXPECT_THAT(sso_.CallsOf("WebServicesConfiguration::SetOAuth2ConsumerSecret"), IsEmpty());
    // Two calls, one for each server: the ordinary consumer credentials do not depend on OAuth2
    // and are still set.
    EXPECT_THAT(sso_.CallsOf("WebServicesConfiguration::SetConsumerKey"), testing::SizeIs(2));
    // CallsOf compares the whole member name, so the InitializeWithTokenSpec call made just before
    // is not in this list.
    EXPECT_THAT(sso_.CallsOf("WebServicesUIManager::Initialize"), ElementsAre("WebServicesUIManager::Initialize()"));

    // The plain initialisation is not tried while the manager reports itself initialised.
    sso_.Reset();
    // Reset drops the scripted answers as well as the recorded calls, so the failure has to be
    // scripted again.
    sso_.SetAnswers("WebServicesUIManager::InitializeWithTokenSpec", {0});
    sso_.SetAnswers("WebServicesUIManager::IsInitialized", {1});
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    EXPECT_THAT(sso_.CallsOf("WebServicesUIManager::Initialize"), IsEmpty());
}

TEST_F(SsoServicesAdapterTest, AFailedUserInterfaceStopsTheSetUpButNotTheRequest) {
    sso_.SetAnswers("WebServicesUIManager::InitializeWithTokenSpec", {0});
    sso_.SetAnswers("WebServicesUIManager::Initialize", {0});
    JsonValue answer;
    // The set-up ends before a configuration is created, but the user is asked for all the same.
    // As none is found, the set-up's failure result is what the caller gets.
    EXPECT_EQ(adapter_.GetUserID(answer), 7);
    EXPECT_THAT(Problems(), ElementsAre("Failed to WebServicesUIManager::Initialize with OAuth2 enabled",
                                        "Failed to WebServicesUIManager::Initialize"));
    EXPECT_THAT(sso_.CallsOf("WebServicesConfiguration::Create"), IsEmpty());
    EXPECT_THAT(sso_.CallsOf("WebServicesManager::GetUserId"), testing::SizeIs(1));

    // A user found afterwards makes it a success.
    sso_.SetUserId(u"abc");
    // The value carries the request in and the answer out, so it is emptied before it is used for
    // another request.
    answer = JsonValue();
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "abc");
}

TEST_F(SsoServicesAdapterTest, ARefusedConfigurationOfServer0LeavesServer1Unconfigured) {
    sso_.SetAnswers("WebServicesManager::SetConfiguration", {0});
    JsonValue answer;
    EXPECT_EQ(adapter_.GetUserID(answer), 7);
    EXPECT_THAT(Problems(), ElementsAre("Failed to WebServicesManager::SetConfiguration"));
    // The refusal ends the loop over the servers after the first one. The refused configuration is
    // still destroyed, so the early exit leaks nothing.
    EXPECT_THAT(sso_.CallsOf("WebServicesConfiguration::SetServer"),
                ElementsAre("WebServicesConfiguration::SetServer(configuration#1, 0)"));
    EXPECT_THAT(sso_.CallsOf("WebServicesConfiguration::Destroy"),
                ElementsAre("WebServicesConfiguration::Destroy(configuration#1)"));

    sso_.Reset();
    sso_.SetAnswers("WebServicesManager::SetConfiguration", {0});
    sso_.SetUserId(u"abc");
    answer = JsonValue();
    EXPECT_EQ(adapter_.GetUserID(answer), 0) << "the user found counts";
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "abc");

    // Server 1 refused: server 0 stays configured, the result is the failure.
    sso_.Reset();
    // Scripted answers are used up in call order: server 0 gets the 1 and server 1 the 0.
    // InitializeWebServices is called directly because GetUserID could replace its result with 0
    // when a user is found.
    sso_.SetAnswers("WebServicesManager::SetConfiguration", {1, 0});
    EXPECT_EQ(adapter_.InitializeWebServices(), 7);
    EXPECT_THAT(sso_.CallsOf("WebServicesManager::SetConfiguration"), testing::SizeIs(2));
}

TEST_F(SsoServicesAdapterTest, WithoutManagerGetUserIdAnswersTheSetUpResultAndLoginSeven) {
    // The first flag is the manager instance, the second the user interface instance. An
    // identifier is scripted too, which shows that it cannot be reached without a manager.
    sso_.SetInstances(false, true);
    sso_.SetUserId(u"abc");
    JsonValue answer = Request(R"({"access_token": true})");
    // Without manager no configuration is accepted, so the set-up result is the failure.
    EXPECT_EQ(adapter_.GetUserID(answer), 7);
    EXPECT_TRUE(answer.IsNull());
    EXPECT_THAT(Problems(), ElementsAre("Failed to WebServicesManager::SetConfiguration",
                                        "WebServicesManager::GetInstance() returned null"));
    // The logged SetConfiguration failure comes from the adapter's side: with no instance to call
    // it on, the library never sees the call.
    EXPECT_THAT(sso_.CallsOf("WebServicesManager::SetConfiguration"), IsEmpty());
    EXPECT_THAT(sso_.CallsOf("WebServicesManager::GetUserId"), IsEmpty());

    answer = Request("{}");
    EXPECT_EQ(adapter_.Login(answer), 7);
    EXPECT_TRUE(answer.IsNull());
    EXPECT_THAT(sso_.CallsOf("WebServicesUIManager::Login"), IsEmpty());
}

TEST_F(SsoServicesAdapterTest, TheAnswerHoldsOnlyTheUserAsTheLibraryReportsIt) {
    sso_.SetUserId(u"user\u00e9@example.com");
    // The first IsLoggedIn answer lets the request proceed and the second goes into the user info.
    // That is why logged_in is false in the answer although the check at the start said true.
    sso_.SetAnswers(kIsLoggedIn, {1, 0});
    JsonValue answer = Request(R"({"helvix_env": "stg", "other": 5, "user_info": "old"})");
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    // None of the request's members survive: helvix_env and other are gone, and the old user_info
    // string is replaced by an object. The text form is indented by four spaces and writes the é
    // as an escape.
    EXPECT_EQ(answer.ToString().Text(),
              "{\n    \"user_info\": {\n        \"logged_in\": false,\n        \"provider_name\": \"Hx\",\n"
              "        \"user_id\": \"user\\u00E9@example.com\"\n    }\n}");
}

TEST_F(SsoServicesAdapterTest, NobodySignedInAndExpiredEndsBeforeTheIdentifier) {
    sso_.SetUserId(u"abc");
    // IsLoggedIn keeps its default of not signed in. Only together with an expired login does this
    // end the request early; it is then an informational line and result 0, not a failure.
    sso_.SetAnswers(kIsLoginExpired, {1});
    JsonValue answer;
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    EXPECT_TRUE(answer.IsNull());
    EXPECT_TRUE(logs_.Contains(kLogInfo, "No user logged yet"));
    EXPECT_THAT(sso_.CallsOf("WebServicesManager::GetUserId"), IsEmpty());

    // Not expired: the identifier is asked for even though nobody is signed in.
    sso_.SetAnswers(kIsLoginExpired, {0});
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "abc");
    EXPECT_FALSE(answer.Get("user_info").Get("logged_in").AsBool());
}

// A result of 0 is logged as an error only while somebody is signed in, since an empty result is
// normal otherwise. In each case the text in the buffer is returned, even when the result signals
// failure.
TEST_F(SsoServicesAdapterTest, TheIdentifierIsTheBufferTextWhateverTheResult) {
    const struct {
        std::int32_t result;
        bool signedIn;
        bool error;
    } cases[] = {{0, true, true}, {0, false, false}, {3, true, false}};
    for (const auto& c : cases) {
        sso_.Reset();
        const LogCapture logs;  // this case's lines only
        sso_.SetUserId(u"abc");
        sso_.SetAnswers("WebServicesManager::GetUserId", {c.result});
        sso_.SetAnswers(kIsLoggedIn, {c.signedIn});
        // ReadUserId takes the manager as an argument, so it is fetched here and the set-up does
        // not run. The log then holds only what reading the identifier produced.
        const auto manager = Quandrel::WebServices::WebServicesManager::GetInstance(library_);
        EXPECT_EQ(adapter_.ReadUserId(manager), "abc") << c.result;
        EXPECT_EQ(logs.Contains(kLogError, "Failed to get WebServicesUIManager::GetUserId"), c.error) << c.result;
    }
}

TEST_F(SsoServicesAdapterTest, ATokenOnlyWhileStillSignedInAfterTheIdentifier) {
    const struct {
        const char* request;
        std::initializer_list<std::int32_t> signedIn;  // IsLoggedIn: before, for the user info, before the token
        bool asks;
    } cases[] = {
        {R"({"access_token": true})", {1, 1, 1}, true},  {R"({"access_token": false})", {1, 1, 1}, true},
        {R"({"access_token": null})", {1, 1, 1}, true},  {R"({"access_token": true})", {1, 1, 0}, false},
        {R"({"access_token": true})", {0, 0, 0}, false}, {R"({})", {1, 1, 1}, false},
    };
    // The presence of access_token in the request counts, not its value: false and null ask for a
    // token just as true does. The sign-in is checked again right before the token, so a state of
    // {1, 1, 0} still yields the user but no token.
    for (const auto& c : cases) {
        sso_.Reset();
        sso_.SetUserId(u"abc");
        sso_.SetAnswers(kIsLoggedIn, c.signedIn);
        JsonValue answer = Request(c.request);
        EXPECT_EQ(adapter_.GetUserID(answer), 0);
        EXPECT_EQ(sso_.CallsOf(kGetToken).size(), c.asks ? 1u : 0u) << c.request;
        // The request's own access_token member must not be left in the answer, or a caller could
        // take its true for a token.
        EXPECT_EQ(answer.HasMember("access_token"), c.asks) << c.request;
        EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "abc");
    }
}

TEST_F(SsoServicesAdapterTest, TheTokenRequestSignsThroughTheCallbackAndWritesTheToken) {
    sso_.SetUserId(u"abc");
    // The last scripted answer goes on serving later calls, so a single 1 covers each of the
    // sign-in checks on the way to the token.
    sso_.SetAnswers(kIsLoggedIn, {1});
    sso_.SetToken(u"token-\u00e9");
    JsonValue answer = Request(R"({"access_token": true})");
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    // The library's UTF-16 text arrives as UTF-8: U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(answer.Get("access_token").GetString(), "token-\xC3\xA9");
    // The callback signs with the built-in 1024-bit key.
    EXPECT_THAT(sso_.CallsOf(kGetToken), ElementsAre(std::string(kGetToken) + "(spec#2, token#1, signed 128, true)"));
    EXPECT_THAT(sso_.CallsOf("OAuth2Token::Destroy"), ElementsAre("OAuth2Token::Destroy(token#1)"));
    // Two specs are destroyed: spec#1 of the user interface initialisation and spec#2 of the token
    // request.
    EXPECT_THAT(sso_.CallsOf("OAuth2TokenSpec::Destroy"), testing::SizeIs(2));
    EXPECT_FALSE(logs_.Mentions("token-")) << "the token is never logged";
}

TEST_F(SsoServicesAdapterTest, TokenFailuresLeaveTheAnswerWithoutToken) {
    const struct {
        const char* member;
        std::int32_t answer;
        bool nullText;
        std::int32_t level;  // 0: nothing logged about the token
        const char* line;
    } cases[] = {
        {kGetToken, 0, false, kLogError, "Failed to WebServicesManager::GetOAuth2AccessToken"},
        {"OAuth2Token::IsValid", 0, false, kLogInfo, "Access token in not valid"},
        {"OAuth2Token::IsValid", 1, true, 0, nullptr},
    };
    // The three cases fail at successive stages: the fetch, the validity check and the reading of
    // the text. None of them changes the result or the user info, because the token is an optional
    // addition to the answer.
    for (const auto& c : cases) {
        sso_.Reset();
        const LogCapture logs;  // this case's lines only
        sso_.SetUserId(u"abc");
        sso_.SetAnswers(kIsLoggedIn, {1});
        sso_.SetAnswers(c.member, {c.answer});
        if (c.nullText) sso_.SetToken(std::nullopt);
        JsonValue answer = Request(R"({"access_token": true})");
        EXPECT_EQ(adapter_.GetUserID(answer), 0) << c.member;
        EXPECT_FALSE(answer.HasMember("access_token")) << c.member;
        EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "abc");
        if (c.line) {
            EXPECT_TRUE(logs.Contains(c.level, c.line)) << c.line;
        } else {
            EXPECT_FALSE(logs.Mentions("access_token")) << "a null token text logs nothing";
            EXPECT_THAT(Problems(), IsEmpty());
        }
        // The token object is created before the fetch, so it has to be destroyed even when the
        // fetch itself fails.
        EXPECT_THAT(sso_.CallsOf("OAuth2Token::Destroy"), testing::SizeIs(1)) << c.member;
    }
}

TEST_F(SsoServicesAdapterTest, LoginActsOnTheSignInStateItFinds) {
    const struct {
        const char* request;
        std::initializer_list<std::int32_t> signedIn;
        std::int32_t expired;
        std::int32_t refreshed;
        Calls actions;  // the calls that change the sign-in
        const char* line;
    } cases[] = {
        {R"({"logged_in": false})", {1, 0}, 0, 1, {"WebServicesManager::Logout()"}, nullptr},
        {R"({"logged_in": false})", {0}, 0, 1, {"WebServicesManager::Logout()"}, nullptr},
        {R"({"logged_in": 0})", {0}, 0, 1, {"WebServicesManager::Logout()"}, nullptr},
        {R"({"logged_in": ""})", {0}, 0, 1, {"WebServicesManager::Logout()"}, nullptr},
        {R"({"logged_in": null})", {0}, 0, 1, {"WebServicesManager::Logout()"}, nullptr},
        {R"({"logged_in": true})",
         {1},
         1,
         1,
         {"WebServicesManager::RefreshOAuth2Token(spec#2, true)"},
         "Login expired - refreshing the token"},
        {R"({})",
         {1},
         1,
         0,
         {"WebServicesManager::RefreshOAuth2Token(spec#2, true)"},
         "WebServicesManager::RefreshOAuth2Token - failed"},
        {R"({})", {1}, 0, 1, {}, nullptr},
        {R"({})", {0, 1}, 0, 1, {"WebServicesUIManager::GetInstance()", "WebServicesUIManager::Login()"}, nullptr},
        {R"({"logged_in": "yes"})",
         {0, 1},
         0,
         1,
         {"WebServicesUIManager::GetInstance()", "WebServicesUIManager::Login()"},
         nullptr},
        {nullptr, {0, 1}, 0, 1, {"WebServicesUIManager::GetInstance()", "WebServicesUIManager::Login()"}, nullptr},
    };
    // A logged_in member with an empty value (false, 0, "" or null) means sign out, even if nobody
    // is signed in. Otherwise the state decides: signed in and expired refreshes, signed in and
    // current does nothing, and not signed in opens the login window. A null request behaves like
    // "{}".
    for (const auto& c : cases) {
        // Constructing a std::string from a null pointer is undefined, so the null request gets a
        // printable label.
        const std::string label = c.request ? c.request : "null";
        sso_.Reset();
        const LogCapture logs;  // this case's lines only
        sso_.SetUserId(u"abc");
        sso_.SetAnswers(kIsLoggedIn, c.signedIn);
        sso_.SetAnswers(kIsLoginExpired, {c.expired});
        sso_.SetAnswers("WebServicesManager::RefreshOAuth2Token", {c.refreshed});
        JsonValue answer = Request(c.request);
        // Even the refused refresh gives 0, since the result depends on whether a user is found
        // afterwards and not on the action taken.
        EXPECT_EQ(adapter_.Login(answer), 0) << label;
        Calls actions;
        for (const std::string& call : sso_.Calls()) {
            for (const char* member : {"WebServicesManager::Logout", "WebServicesManager::RefreshOAuth2Token",
                                       "WebServicesUIManager::GetInstance", "WebServicesUIManager::Login"}) {
                // Searching backwards from position 0 can match only at the start, which makes
                // this a prefix test. The call order is kept, so fetching the user interface
                // instance must come before its Login.
                if (call.rfind(member, 0) == 0) actions.push_back(call);
            }
        }
        EXPECT_EQ(actions, c.actions) << label;
        if (c.line) {
            EXPECT_TRUE(logs.Mentions(c.line)) << label;
        }
        // The user still reported afterwards is answered, signed in or not, never with a token.
        EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "abc") << label;
        EXPECT_FALSE(answer.HasMember("access_token"));
        EXPECT_THAT(sso_.CallsOf(kGetToken), IsEmpty());
    }
}

TEST_F(SsoServicesAdapterTest, LoginWithoutUserInterfaceInstanceOpensNothing) {
    sso_.SetInstances(true, false);
    JsonValue answer = Request("{}");
    // A missing user interface instance is not treated as an error: the set-up succeeded, so the
    // result is 0 and the answer is merely empty.
    EXPECT_EQ(adapter_.Login(answer), 0);
    EXPECT_TRUE(answer.IsNull());
    EXPECT_THAT(sso_.CallsOf("WebServicesUIManager::Login"), IsEmpty());

    sso_.Reset();
    sso_.SetAnswers("WebServicesManager::SetConfiguration", {0});
    answer = Request("{}");
    EXPECT_EQ(adapter_.Login(answer), 7) << "nobody found: the set-up result";
}

TEST_F(SsoServicesAdapterTest, ReleaseUninitialisesOnlyAnInitialisedUserInterface) {
    EXPECT_FALSE(adapter_.ReleaseWebServicesUI());
    // Releasing must not itself load and bind the library, or shutting down would start what was
    // never used.
    EXPECT_THAT(sso_.Calls(), IsEmpty()) << "a library never bound has nothing set up to ask about";

    JsonValue answer;
    // This request binds the library, which is what makes the release below ask IsInitialized at
    // all.
    adapter_.GetUserID(answer);
    sso_.Reset();
    EXPECT_FALSE(adapter_.ReleaseWebServicesUI());
    EXPECT_THAT(sso_.Calls(), ElementsAre("WebServicesUIManager::IsInitialized()"));

    sso_.Reset();
    // With the user interface reported as initialised, Uninitialize is called and its result is
    // passed on: 0 becomes false and 1 becomes true.
    sso_.SetAnswers("WebServicesUIManager::IsInitialized", {1});
    sso_.SetAnswers("WebServicesUIManager::Uninitialize", {0});
    EXPECT_FALSE(adapter_.ReleaseWebServicesUI()) << "the library's own result";
    sso_.SetAnswers("WebServicesUIManager::Uninitialize", {1});
    EXPECT_TRUE(adapter_.ReleaseWebServicesUI());
    EXPECT_THAT(sso_.CallsOf("WebServicesUIManager::Uninitialize"), testing::SizeIs(2));
}

TEST_F(SsoServicesAdapterTest, BindingFailuresRaiseTheDelayLoadCodes) {
    ScratchFolder empty;
    // Constructing the library object with a path that does not exist raises nothing. The load is
    // attempted at the first call that needs it, so the code appears there.
    SsoServicesLibrary missing((empty.Path() / testing_support::SharedLibraryFileName("QnSSOServices")).u16string());
    SsoServicesAdapter withoutLibrary(missing, empty.Path().u16string());
    JsonValue answer;
    EXPECT_EQ(CodeOf([&] { withoutLibrary.GetUserID(answer); }), tev::kDelayLoadModuleNotFound);
    // The first failure is not remembered as a half-bound state: another entry point fails again
    // with the same code.
    EXPECT_EQ(CodeOf([&] { withoutLibrary.Login(answer); }), tev::kDelayLoadModuleNotFound) << "tried again";

    // A library without the entry point: one of the SDK test libraries.
    SsoServicesLibrary noEntryPoint(testing_support::SdkDoublePath("TestSdkAnswers").u16string());
    // This file does load, so the failure moves one step on, from the module to the procedure.
    SsoServicesAdapter withoutEntryPoint(noEntryPoint, empty.Path().u16string());
    EXPECT_EQ(CodeOf([&] { withoutEntryPoint.GetUserID(answer); }), tev::kDelayLoadProcedureNotFound);
}

TEST_F(SsoServicesAdapterTest, MissingMembersAndFaultsRaiseTheirCodes) {
    const struct {
        const char* script;
        bool fault;
        std::uint32_t code;
    } cases[] = {
        {"WebServicesManager::RestoreLogin", false, tev::kDelayLoadProcedureNotFound},
        {"OAuth2TokenSpec::Destroy", false, 0},  // a destructor logs the failure instead
        {"WebServicesManager::GetUserId", true, 0xC0000005},
        {"WebServicesUIManager::InitializeWithTokenSpec", true, 0xC0000005},
    };
    for (const auto& c : cases) {
        sso_.Reset();
        const LogCapture logs;  // this case's lines only
        c.fault ? sso_.SetFault(c.script) : sso_.RemoveMember(c.script);
        JsonValue answer;
        // Most cases leave GetUserID as an exception with the given code. The missing Destroy
        // gives 0 because it is called from a destructor, where a throw would end the program.
        EXPECT_EQ(CodeOf([&] { adapter_.GetUserID(answer); }), c.code) << c.script;
        if (c.code == tev::kDelayLoadProcedureNotFound) {
            // The failure tells which member is missing, to the request that logs it.
            EXPECT_EQ(DetailOf([&] { adapter_.GetUserID(answer); }),
                      "the SSO services library " + tev::Utf16ToUtf8(library_.Path()) + " lacks " + c.script);
        } else if (!c.fault) {
            EXPECT_TRUE(logs.Mentions(c.script)) << c.script;
        }
    }
    // The double still answers after a fault.
    sso_.Reset();
    sso_.SetUserId(u"abc");
    JsonValue answer;
    EXPECT_EQ(adapter_.GetUserID(answer), 0);
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "abc");
}

// Runs without the fixture because each block needs its own library object, created after the
// double has been told which interface size to report.
TEST(SsoServicesLibrary, AShortOrAbsentInterfaceLacksItsMembers) {
    SsoServicesDouble sso;
    ASSERT_TRUE(sso.Loaded()) << sso.Failure();
    const std::u16string path = testing_support::SsoServicesDoublePath().u16string();
    using Quandrel::WebServices::WebServicesManager;

    // Members up to SetSupportFileSearchPaths only.
    sso.SetInterfaceSize(offsetof(QnSsoServicesInterface, WebServicesManager_SetConfiguration));
    {
        SsoServicesLibrary library(path);
        EXPECT_EQ(CodeOf([&] { WebServicesManager::SetSupportFileSearchPaths(u"x", library); }), 0u);
        const WebServicesManager manager = WebServicesManager::GetInstance(library);
        EXPECT_EQ(CodeOf([&] { WebServicesManager(manager).RestoreLogin(); }), tev::kDelayLoadProcedureNotFound);
    }
    // With size 0 not even the first lookup succeeds, so GetInstance raises the same code that
    // RestoreLogin raised above.
    sso.SetInterfaceSize(0);
    {
        SsoServicesLibrary library(path);
        EXPECT_EQ(CodeOf([&] { WebServicesManager::GetInstance(library); }), tev::kDelayLoadProcedureNotFound);
    }
}

}  // namespace

}  // namespace tev
