// Finalize_TevSDKIdentityWrapper and InitializeEx_TevSDKIdentityWrapper in a loop on one thread
// while sixteen others send "GetUserID" and "Login" on both back ends: some requests wait for a
// sign-in, some cancel the waits. Nothing crashes, nothing hangs, every answer is whole JSON,
// and the library answers afterwards.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "integration/IdentityMessagesFixture.h"

namespace {

using namespace identity_messages;
using Clock = std::chrono::steady_clock;

constexpr int kSenders = 16;
// Long enough for many finalisations, short enough for a hundred runs under ThreadSanitizer.
constexpr auto kLoad = std::chrono::milliseconds(250);
// The longest wait a request below asks for.
constexpr auto kLongestWait = std::chrono::milliseconds(150);
// What a busy machine, or a sanitizer, may add to the longest wait before a sender is done.
constexpr auto kSlack = std::chrono::seconds(5);

struct Request {
    const char* message;
    const char* data;
};

// Each sender takes its requests in turn, starting from its own offset.
const std::array<Request, 6> kRequests = {{
    {"GetUserID", "{'idsdk': true, 'access_token': true, '_timeout': 100}"},
    {"Login", "{'idsdk': true, 'wait': 150}"},
    {"Login", "{'idsdk': true, '_cancel': true}"},
    {"GetUserID", "{'access_token': true}"},
    {"Login", "{}"},
    {"Login", "{'idsdk': true, 'logged_in': false, 'wait': 100}"},
}};

// Whole JSON: an object with a numeric "_returnCode".
bool IsWholeAnswer(const char* text) {
    if (!text) return false;
    rapidjson::Document answer;
    answer.Parse(text);
    return !answer.HasParseError() && answer.IsObject() && answer.HasMember("_returnCode") &&
           answer["_returnCode"].IsNumber();
}

class FinalizeUnderLoad : public IdentityMessages {};

TEST_F(FinalizeUnderLoad, ConcurrentFinalizeAndInitializeWhileSixteenThreadsSend) {
    Host(SsoBackEnd::kDouble);
    // A sign-in that never completes: every "Login" waits until its limit, a cancel or the
    // finalisation ends it.
    Script("{'sign_in_after_polls': -1}");
    sso_->SetUserId(u"sso@example.com");
    const std::string configuration = LogCapture::Configuration();

    std::atomic<bool> loading{true};
    std::atomic<int> answers{0};
    std::atomic<int> broken{0};
    std::vector<std::future<void>> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.push_back(std::async(std::launch::async, [&, sender] {
            for (std::size_t next = sender; loading.load(); ++next) {
                const Request& request = kRequests[next % kRequests.size()];
                char* answer = processMessage_(request.message, Json(request.data).c_str());
                if (!IsWholeAnswer(answer)) ++broken;
                freeMessage_(answer);
                ++answers;
            }
        }));
    }
    std::atomic<int> finalisations{0};
    auto finaliser = std::async(std::launch::async, [&] {
        while (loading.load()) {
            finalize_();
            initializeEx_(configuration.c_str());
            ++finalisations;
        }
    });

    std::this_thread::sleep_for(kLoad);
    loading = false;
    const auto deadline = Clock::now() + kLongestWait + kSlack;
    EXPECT_EQ(finaliser.wait_until(deadline), std::future_status::ready) << "the finalising thread hangs";
    for (auto& sender : senders)
        EXPECT_EQ(sender.wait_until(deadline), std::future_status::ready) << "a sending thread hangs";
    EXPECT_EQ(broken.load(), 0) << "of " << answers.load() << " answers";
    EXPECT_GT(answers.load(), kSenders);
    EXPECT_GT(finalisations.load(), 0);

    // The library still answers, on both back ends.
    Script("{'reset': true, 'signed_in': true, 'user_id': 'alice@example.com'}");
    EXPECT_EQ(Send("GetUserID", "{'idsdk': true}").UserInfo("user_id"), "alice@example.com");
    sso_->Reset();
    sso_->SetUserId(u"sso@example.com");
    sso_->SetAnswers("WebServicesManager::IsLoggedIn", {1});
    EXPECT_EQ(Send("GetUserID", "{}").UserInfo("user_id"), "sso@example.com");
}

}  // namespace
