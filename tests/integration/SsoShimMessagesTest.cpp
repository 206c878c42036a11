// The SSO path of the built library through the shim (sso-shim/) over a class library built the
// way the vendor's is (tests/doubles/vendor-sso-services/): the C++ classes and no entry point,
// both placed beside a copy of the library as a deployment places them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "integration/IdentityMessagesFixture.h"
#include "support/LibraryCopies.h"

namespace {

using namespace identity_messages;
namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::ScopedEnvironment;

// The one the profile signs in; beyond the Basic Multilingual Plane, so that the shim's text
// conversions are seen to keep a surrogate pair whole where wchar_t is UTF-32.
const std::string kUser = "vendor.\xF0\x9F\x94\x91@example.com";
constexpr std::uint64_t kLibraryVersion = 0x0001000000000000;  // 1.0.0.0
const fs::path kVendorLibrary = SharedLibraryFileName("QnSSOServicesVendor");
// The vendor-style library's members that throw (its ThrowingMembers.h).
constexpr char kThrowingMembers[] = "TEV_VENDOR_SSO_SERVICES_THROW";

class SsoThroughShim : public IdentityMessages {
protected:
    void HostWithShim() {
        WriteSettings(false);
        Host(SsoBackEnd::kNone, false);
        const fs::path built = TestProgramFolder() / "sso-shim";
        for (const fs::path& library : {kSsoServices, kVendorLibrary}) {
            const std::string failure = copies_.Place(built / library, app_.Path(), library.string(), kLibraryVersion);
            ASSERT_TRUE(failure.empty()) << failure;
        }
    }

    void WriteSettings(bool offline) { WriteSsoClientSettings(app_.Path(), kUser, offline); }

    void ExpectSignedIn(const Answer& answer) {
        EXPECT_EQ(answer.Code(), 0) << answer.Shown();
        EXPECT_EQ(answer.UserInfo("user_id"), kUser);
        EXPECT_EQ(answer.UserInfo("logged_in"), "true");
        EXPECT_EQ(answer.UserInfo("provider_name"), "Hx");
    }

    testing_support::LibraryCopies copies_;
};

TEST_F(SsoThroughShim, SignsInAnswersTheUserAndATokenAndSignsOut) {
    REQUIRE_CACHE();
    HostWithShim();
    ExpectSignedIn(Send("Login", "{}"));
    EXPECT_TRUE(fs::exists(Cache().Path() / "LoginState.xml")) << "the classes keep the sign-in where the cache is";

    const Answer user = Send("GetUserID", "{}");
    ExpectSignedIn(user);
    EXPECT_FALSE(user.Has("access_token"));

    // The classes hand out a token only to a caller whose signature over their challenge
    // checks with the deployment's public key: the shim passed the signing callback on.
    const Answer withToken = Send("GetUserID", "{'access_token': true}");
    ExpectSignedIn(withToken);
    const std::string token = withToken.Text("access_token");
    EXPECT_FALSE(token.empty()) << withToken.Shown();
    EXPECT_FALSE(log_.Contains(kLogDebug, kCacheDebugLine)) << "the classes answered in full";

    EXPECT_EQ(Send("Login", "{'logged_in': false}").Code(), 0);
    const Answer nobody = Send("GetUserID", "{'access_token': true}");
    EXPECT_TRUE(nobody.text == "{\n    \"_returnCode\": 0\n}")
        << "nobody in the classes or the cache: " << nobody.Shown();
    EXPECT_FALSE(log_.Mentions(token)) << "no token in the log";
    EXPECT_FALSE(log_.Contains(kLogError, "Failed to WebServicesManager::SetConfiguration"))
        << "the credentials reached the classes whole";
}

TEST_F(SsoThroughShim, OfflineTheCacheTheClassesWroteAnswers) {
    REQUIRE_CACHE();
    HostWithShim();
    ExpectSignedIn(Send("Login", "{}"));
    const std::string token = Send("GetUserID", "{'access_token': true}").Text("access_token");
    ASSERT_FALSE(token.empty());

    WriteSettings(true);
    LogCapture offline;
    const Answer answer = Send("GetUserID", "{'access_token': true}");
    ExpectSignedIn(answer);
    EXPECT_TRUE(offline.Contains(kLogError, "Failed to WebServicesManager::GetOAuth2AccessToken"));
    EXPECT_TRUE(offline.Contains(kLogDebug, kCacheDebugLine));
    EXPECT_TRUE(SameSecret(answer.Text("access_token"), token)) << "the stored token, deciphered";
    EXPECT_FALSE(offline.Mentions(token));
}

// An exception of the classes never reaches the library: the shim answers the failure the
// table gives for it, and the request ends as that failure makes it end.
TEST_F(SsoThroughShim, AMemberThatThrowsAnswersItsFailureAndTheHostLives) {
    REQUIRE_CACHE();
    HostWithShim();
    struct Case {
        const char* member;
        const char* message;
        const char* request;
        bool signedIn;
        std::int64_t code;
        const char* errorLine;  // a line that starts so
    };
    const Case cases[] = {
        // A constructor that throws gives no object, which the request cannot go on without.
        {"WebServicesConfiguration::WebServicesConfiguration", "GetUserID", "{}", true, 7, "Failed to get user_id "},
        {"OAuth2TokenSpec::OAuth2TokenSpec", "GetUserID", "{}", true, 7, "Failed to get user_id "},
        {"OAuth2Token::OAuth2Token", "GetUserID", "{'access_token': true}", true, 7, "Failed to get user_id "},
        {"WebServicesManager::GetInstance", "Login", "{}", false, 7, "WebServicesManager::GetInstance() returned null"},
        {"WebServicesUIManager::Initialize(const OAuth2TokenSpec&),WebServicesUIManager::Initialize()", "Login", "{}",
         false, 7, "Failed to WebServicesUIManager::Initialize"},
        // Refused, but the classes keep the configuration an earlier request registered, and
        // the user found makes the answer 0.
        {"WebServicesManager::SetConfiguration", "Login", "{}", false, 0,
         "Failed to WebServicesManager::SetConfiguration"},
        {"WebServicesConfiguration::SetConsumerSecret", "Login", "{}", false, 0,
         "Failed to WebServicesManager::SetConfiguration"},
        {"WebServicesUIManager::Login", "Login", "{}", false, 0, nullptr},
        // No token, so the request goes to the cache, which knows the user.
        {"WebServicesManager::GetOAuth2AccessToken", "GetUserID", "{'access_token': true}", true, 0,
         "Failed to WebServicesManager::GetOAuth2AccessToken"},
        {"WebServicesManager::GetUserId", "GetUserID", "{}", true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        ExpectSignedIn(Send("Login", "{}"));
        if (!c.signedIn) {
            ASSERT_EQ(Send("Login", "{'logged_in': false}").Code(), 0);
        }
        LogCapture fresh;
        Answer answer;
        {
            const ScopedEnvironment throwing(kThrowingMembers, std::string(c.member));
            answer = Send(c.message, c.request);
        }
        EXPECT_EQ(answer.Code(), c.code) << answer.Shown();
        if (c.errorLine) {
            EXPECT_TRUE(LoggedStartingWith(kLogError, c.errorLine));
        }
        EXPECT_FALSE(LoggedStartingWith(kLogError, "Failed to get user_id Error code: 3765269347"))
            << "no C++ exception crossed into the library";
        EXPECT_FALSE(LoggedStartingWith(kLogError, "Failed to login Error code: 3765269347"));
        if (c.code == 0 && std::string(c.message) == "GetUserID") {
            EXPECT_TRUE(fresh.Contains(kLogDebug, kCacheDebugLine));
            EXPECT_EQ(answer.UserInfo("user_id"), kUser);
        }
        // The host and the library live, and the classes serve the next request.
        ExpectSignedIn(Send("Login", "{}"));
    }
}

}  // namespace
