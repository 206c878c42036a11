// Many host threads sending identity requests at once through the loaded library, with the
// stand-ins beside it: every request is served as if it were alone. One request's clean-up
// must never de-initialise the identity SDK, or destroy its product configurations, under
// another request.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "integration/IdentityMessagesFixture.h"

namespace {

using namespace identity_messages;

constexpr int kThreads = 8;
constexpr int kRequestsPerThread = 40;
constexpr char kStandInUser[] = "dev.user@example.com";
constexpr char kSsoUser[] = "standin@example.com";

struct Request {
    const char* data;
    bool identitySdk;
    bool wantsToken;
};

// What went wrong, by kind, for a message that shows no token.
class Failures {
public:
    void Add(const std::string& kind) {
        const std::lock_guard lock(mutex_);
        ++counts_[kind];
    }
    std::string Summary() const {
        const std::lock_guard lock(mutex_);
        std::string summary;
        for (const auto& [kind, count] : counts_) summary += kind + ": " + std::to_string(count) + "\n";
        return summary;
    }
    bool None() const {
        const std::lock_guard lock(mutex_);
        return counts_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
};

class ConcurrentIdentityRequests : public IdentityMessages {
protected:
    // The stand-in identity SDK beside the library, its state in the library's folder, signing
    // in and handing out tokens at once.
    void PlaceIdentitySdkStandIn() {
        fs::copy_file(TestProgramFolder() / kIdentitySdk, app_.Path() / kIdentitySdk);
        std::ofstream(app_.Path() / "QndlIdentitySDK.settings.json")
            << Json("{'state_folder': 'state', 'sign_in_delay_ms': 0, 'token_delay_ms': 0}");
    }

    void PlaceSsoServicesSettings() {
        std::ofstream(app_.Path() / "SSOClient.config")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SSOClient>\n  <Offline>false</Offline>\n"
               "  <Profile UserId=\""
            << kSsoUser << "\" DisplayName=\"Stand In\"/>\n</SSOClient>\n";
    }

    // Each thread sends its share of the requests, taking them in turn from its own offset.
    void SendFromEveryThread(const std::vector<Request>& requests, Failures& failures) {
        std::vector<std::future<void>> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.push_back(std::async(std::launch::async, [&, thread] {
                for (int next = 0; next < kRequestsPerThread; ++next) {
                    const Request& request = requests[static_cast<std::size_t>(thread + next) % requests.size()];
                    Check(request, Send("GetUserID", request.data), failures);
                }
            }));
        }
        for (auto& thread : threads) thread.get();
    }

    static void Check(const Request& request, const Answer& answer, Failures& failures) {
        const std::string path = request.identitySdk ? "identity SDK" : "SSO";
        if (answer.Code() != 0) failures.Add(path + " code " + std::to_string(answer.Code()));
        if (answer.UserInfo("user_id") != (request.identitySdk ? kStandInUser : kSsoUser))
            failures.Add(path + " without the user");
        if (request.wantsToken && answer.Text("access_token").empty()) failures.Add(path + " without the token");
    }
};

TEST_F(ConcurrentIdentityRequests, ConcurrentIdentitySdkRequestsOnTheStandInAreAllAnswered) {
    PlaceIdentitySdkStandIn();
    Host(SsoBackEnd::kNone, false);
    const Answer signedIn = Send("Login", "{'idsdk': true, 'wait': 5000}");
    ASSERT_EQ(signedIn.Code(), 0) << signedIn.Shown();
    ASSERT_EQ(signedIn.UserInfo("user_id"), kStandInUser);

    Failures failures;
    SendFromEveryThread(
        {{"{'idsdk': true}", true, false}, {"{'idsdk': true, 'access_token': true, '_timeout': 5000}", true, true}},
        failures);
    EXPECT_TRUE(failures.None()) << "of " << kThreads * kRequestsPerThread << " requests:\n" << failures.Summary();
    // Balanced: the SDK was left de-initialised, and the next request initialises it afresh.
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").UserInfo("user_id"), kStandInUser);
}

TEST_F(ConcurrentIdentityRequests, ConcurrentIdentitySdkAndSsoRequestsGetNoFailedAnswer) {
    REQUIRE_CACHE();
    PlaceIdentitySdkStandIn();
    PlaceSsoServicesSettings();
    Host(SsoBackEnd::kStandin, false);
    ASSERT_EQ(Send("Login", "{'idsdk': true, 'wait': 5000}").UserInfo("user_id"), kStandInUser);
    ASSERT_EQ(Send("Login", "{}").UserInfo("user_id"), kSsoUser);

    Failures failures;
    SendFromEveryThread({{"{'idsdk': true, 'access_token': true, '_timeout': 5000}", true, true},
                         {"{'access_token': true}", false, true},
                         {"{'idsdk': true}", true, false},
                         {"{}", false, false}},
                        failures);
    EXPECT_TRUE(failures.None()) << "of " << kThreads * kRequestsPerThread << " requests:\n" << failures.Summary();
    EXPECT_EQ(Send("Login", "{'logged_in': false}").Code(), 0);
}

}  // namespace
