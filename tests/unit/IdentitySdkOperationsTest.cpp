/*
 * Runs the user query and the sign-in of IDSDKWrapper from request to answer against the scripted
 * SDK double, and checks the buffers their texts are read from. One JSON value carries the request
 * in and the answer out, and a guard de-initialises the SDK after the operation. The tests fix the
 * code, the answer's text, the log lines, the recorded calls and the time spent polling. Waits
 * share one cancel flag, and the double keeps its script and calls until a reset, so loops reset
 * it for each row.
 */
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "boundary/TevSDKIdentityWrapperMessageHandler.h"
#include "identity/BufferPool.h"
#include "identity/IDSDKWrapper.h"
#include "unit/IdentitySdkTesting.h"
#include "util/SystemException.h"

namespace tev {

namespace {

using identity_testing::Calls;
using identity_testing::DeinitialiseAfterRequest;
using identity_testing::IdentitySdkDouble;
using identity_testing::Json;
using identity_testing::Request;
using identity_testing::TextOf;
using tev::IDSDKWrapper;
using Clock = std::chrono::steady_clock;

// The steady clock keeps the bounds valid when the system time is changed. The cast cuts off
// fractions, so 199.9 ms counts as 199 and fails a lower bound of 200.
std::int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Gives the user_info member as it is printed inside the outer object, without a comma after it,
// so it can stand alone or follow the access token. The identifier is not escaped: it must hold no
// quote or backslash.
std::string UserInfo(const std::string& userId) {
    return "\"user_info\": {\n        \"logged_in\": true,\n        \"provider_name\": \"Identity\",\n"
           "        \"user_id\": \"" +
           userId + "\"\n    }";
}

// Adds request-shaped calls to the double's fixture. Each destroys its clean-up guard before it
// returns, so a test that looks at the recorded calls afterwards sees the de-initialisation too.
class IdentitySdkOperations : public IdentitySdkDouble {
protected:
    // One request as the handler serves it: the operation, then the de-initialisation.
    std::int32_t GetUserID(JsonValue& answer) {
        // The destructor runs after the return value has been computed, and also when the SDK
        // faults and an exception passes through.
        DeinitialiseAfterRequest cleanUp;
        return IDSDKWrapper::GetUserID(answer);
    }
    // The user query that ends a Login happens inside the wrapper, not through the method above,
    // so a single guard covers both steps.
    std::int32_t Login(JsonValue& answer) {
        DeinitialiseAfterRequest cleanUp;
        return IDSDKWrapper::Login(answer);
    }
    // For lines that end in an elapsed time, which differs from run to run. Searching backwards
    // from position 0 can match only at the start, so the prefix is not found further along the
    // line.
    bool LoggedStartingWith(std::int32_t level, const std::string& prefix) const {
        for (const auto& line : LinesAt(level))
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

TEST(BufferPoolTest, GivesTheSameZeroedMemoryForTheSameSizeAndResizesOtherwise) {
    tev::BufferPool pool;
    const tev::IdsdkBuffer first = pool.Get("ui", 64);
    ASSERT_NE(first.data, nullptr);
    EXPECT_EQ(first.size, 64);
    EXPECT_EQ(std::string(first.data, 64), std::string(64, '\0'));
    first.data[0] = 'x';
    // The same name and size give the same memory with its content kept. The zeroes hold for the
    // first use only, so whoever needs a cleared buffer again has to clear it.
    const tev::IdsdkBuffer again = pool.Get("ui", 64);
    EXPECT_EQ(again.data, first.data);
    EXPECT_EQ(again.data[0], 'x');
    EXPECT_EQ(pool.Get("at", 4096).size, 4096);
    // Another size under the same name resizes the buffer, so the pointers taken above are not
    // used from here on.
    EXPECT_EQ(pool.Get("ui", 16).size, 16);
    // Size 0 gives a null pointer, which ReadBufferText reads as an empty text.
    EXPECT_EQ(pool.Get("none", 0).data, nullptr);
}

TEST(ReadBufferTextTest, StopsAtTheFirstZeroAndNeverReadsPastTheBuffer) {
    // There is no terminating zero among the eight bytes, so only the size can end the first two
    // reads.
    char bytes[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(tev::ReadBufferText({bytes, 8, 0}), "abcdefgh");
    EXPECT_EQ(tev::ReadBufferText({bytes, 3, 0}), "abc");
    bytes[2] = '\0';
    EXPECT_EQ(tev::ReadBufferText({bytes, 8, 0}), "ab");
    // A negative size and a null pointer both give an empty text instead of a read.
    EXPECT_EQ(tev::ReadBufferText({bytes, -1, 0}), "");
    EXPECT_EQ(tev::ReadBufferText({nullptr, 8, 0}), "");
}

TEST_F(IdentitySdkOperations, GetUserIdAnswersTheSignedInUserOnly) {
    Script("{'signed_in': true, 'user_id': 'alice@example.com'}");
    JsonValue answer = Request("{'idsdk': true, 'other': 5}");
    EXPECT_EQ(GetUserID(answer), 0);
    // The answer replaces the request: neither 'idsdk' nor 'other' is left in it.
    EXPECT_EQ(TextOf(answer), "{\n    " + UserInfo("alice@example.com") + "\n}");
    // The record handed over: 64 bytes for the identifier, everything else zero.
    EXPECT_EQ(CallsOf("idsdk_get_user_info"), Calls{{"size=64 zeroed"}});
    // The request has no access_token member, so no token is fetched.
    EXPECT_TRUE(CallsOf("idsdk_get_token").empty());
    EXPECT_EQ(RecordedCalls().back(), identity_testing::Call{"idsdk_deinit"});
}

TEST_F(IdentitySdkOperations, GetUserIdWithNobodySignedInAnswersNothing) {
    JsonValue answer = Request("{'idsdk': true, 'access_token': true}");
    // Nobody being signed in is not a failure: the code stays 0, and the caller can tell only from
    // the null answer. The token is not asked for either, although the request wants it.
    EXPECT_EQ(GetUserID(answer), 0);
    EXPECT_TRUE(answer.IsNull());
    EXPECT_EQ(LinesAt(kLogError), std::vector<std::string>{"IDSDKWrapper::GetUserID user is not logged in yet"});
    EXPECT_TRUE(CallsOf("idsdk_get_user_info").empty());
    EXPECT_TRUE(CallsOf("idsdk_get_token").empty());
}

TEST_F(IdentitySdkOperations, GetUserIdReturnsTheInitialisationsFailureWithAnEmptyAnswer) {
    Script("{'signed_in': true, 'fail': {'idsdk_init': 1301}}");
    JsonValue answer = Request("{'idsdk': true}");
    EXPECT_EQ(GetUserID(answer), 1301);
    // The request must not survive as the answer when the initialisation fails, or the caller
    // could take its own members for a result.
    EXPECT_TRUE(answer.IsNull());
    EXPECT_TRUE(CallsOf("idsdk_get_user_info").empty());
}

TEST_F(IdentitySdkOperations, AFailedUserQueryStillFetchesTheToken) {
    struct Case {
        std::int32_t failure;
        std::int32_t code;
    };
    // The 0 is a failure without a code, which is reported as 2000.
    for (const Case c : {Case{1234, 1234}, Case{0, 2000}}) {
        SCOPED_TRACE(c.failure);
        Script("{'reset': true, 'signed_in': true, 'token': 'tok-1'}");
        Script("{'fail': {'idsdk_get_user_info': " + std::to_string(c.failure) + "}}");
        ClearLog();
        JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 300}");
        // The token fetched afterwards succeeds, but that must not replace the code of the failed
        // user query.
        EXPECT_EQ(GetUserID(answer), c.code);
        EXPECT_EQ(TextOf(answer), "{\n    \"access_token\": \"tok-1\"\n}");
        EXPECT_EQ(LinesAt(kLogError),
                  std::vector<std::string>{"IDSDKWrapper: idsdk_get_user_info failed with " + std::to_string(c.code)});
    }
}

TEST_F(IdentitySdkOperations, ATokenReadyAtTheFirstPollEndsTheWaitAtOnce) {
    Script("{'signed_in': true, 'user_id': 'u1', 'token': 'tok-first'}");
    JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 300}");
    const auto start = Clock::now();
    EXPECT_EQ(GetUserID(answer), 0);
    // Far below the limit of 300 ms, so the wait cannot have run to its end.
    EXPECT_LT(MillisecondsSince(start), 200);
    EXPECT_EQ(TextOf(answer), "{\n    \"access_token\": \"tok-first\",\n    " + UserInfo("u1") + "\n}");
    EXPECT_EQ(CallsOf("idsdk_get_token"), Calls{{"size=4096"}});
    EXPECT_TRUE(Logged(kLogInfo, "IDSDKWrapper::GetUserID - access token fetch start - max wait  300 milliseconds"));
    // The elapsed time depends on the machine's load; what matters is that the wait did not time out.
    const std::string endLine = "IDSDKWrapper::GetUserID - access token fetch end - actual wait ";
    bool endedInTime = false;
    // A wait that ended in time leaves a blank at the end of its line, where a wait that ran out
    // adds the word "timeout".
    for (const auto& line : LinesAt(kLogInfo))
        if (line.rfind(endLine, 0) == 0) endedInTime = line.back() == ' ' && line.find("timeout") == std::string::npos;
    EXPECT_TRUE(endedInTime);
    EXPECT_TRUE(LinesAt(kLogError).empty());
    // The token is a credential, so it must not show up in the captured log even when the fetch
    // succeeds.
    EXPECT_FALSE(capture_.Mentions("tok-first"));
}

TEST_F(IdentitySdkOperations, ATokenThatComesLaterIsPolledAtATenthOfTheWait) {
    // The third ask is the first to give a token. With a limit of 300 ms the interval is 300 / 10
    // = 30 ms, so the asks come at about 0, 30 and 60 ms.
    Script("{'signed_in': true, 'token_after_polls': 3}");
    JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 300}");
    const auto start = Clock::now();
    EXPECT_EQ(GetUserID(answer), 0);
    const auto elapsed = MillisecondsSince(start);
    EXPECT_EQ(CallsOf("idsdk_get_token").size(), 3u);
    EXPECT_GE(elapsed, 60);  // two sleeps of 30 ms
    // Below the limit of 300 ms, to show that the token ended the wait and not the timeout.
    EXPECT_LT(elapsed, 280);
    EXPECT_TRUE(answer.HasMember("access_token"));
    EXPECT_TRUE(LinesAt(kLogError).empty());
}

TEST_F(IdentitySdkOperations, NoTokenWithinTheWaitEndsWithTimeoutAndTheLastCode) {
    Script("{'signed_in': true, 'token_after_polls': -1}");
    JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 200}");
    const auto start = Clock::now();
    // A token that does not come leaves the code at 0 and the user information in the answer. Only
    // the missing access_token member and the log tell of it.
    EXPECT_EQ(GetUserID(answer), 0);
    const auto elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 700);
    // The interval is 200 / 10 = 20 ms. A busy machine sleeps longer and asks less often, hence a
    // range and not a fixed count.
    const std::size_t polls = CallsOf("idsdk_get_token").size();
    EXPECT_GE(polls, 2u);
    EXPECT_LE(polls, 10u);  // once at the start, then after each of at most nine sleeps
    EXPECT_FALSE(answer.HasMember("access_token"));
    EXPECT_TRUE(answer.HasMember("user_info"));
    const auto infos = LinesAt(kLogInfo);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back().rfind("IDSDKWrapper::GetUserID - access token fetch end - actual wait  ", 0), 0u)
        << infos.back();
    // The word and the blank before it make 8 characters.
    EXPECT_EQ(infos.back().substr(infos.back().size() - 8), " timeout");
    // A single line for the whole wait: the code 1005 is logged once, not at each poll.
    EXPECT_EQ(LinesAt(kLogError), std::vector<std::string>{"IDSDKWrapper: idsdk_get_token failed with 1005"});
}

TEST_F(IdentitySdkOperations, TimeoutsOutsideOneTo15000MeanFifteenSeconds) {
    // 0 and -5 lie below the range and 20000 above it, while a text and null are not numbers at
    // all.
    for (const char* timeout : {"0", "-5", "20000", "'300'", "null"}) {
        SCOPED_TRACE(timeout);
        Script("{'reset': true, 'signed_in': true}");
        ClearLog();
        JsonValue answer = Request(std::string("{'idsdk': true, 'access_token': true, '_timeout': ") + timeout + "}");
        EXPECT_EQ(GetUserID(answer), 0);
        EXPECT_TRUE(Logged(kLogInfo, "IDSDKWrapper::GetUserID - access token fetch start - max wait  15 seconds"));
    }
    Script("{'reset': true, 'signed_in': true}");
    ClearLog();
    // A request without _timeout gets the same 15 seconds. The token fetch starts although
    // access_token is false: it is the member's presence that counts, not its value.
    JsonValue answer = Request("{'idsdk': true, 'access_token': false}");
    EXPECT_EQ(GetUserID(answer), 0);
    EXPECT_TRUE(Logged(kLogInfo, "IDSDKWrapper::GetUserID - access token fetch start - max wait  15 seconds"));
}

TEST_F(IdentitySdkOperations, ABufferFilledToItsLastByteIsReadToItsEndAndNoFurther) {
    // With fill_buffers the double repeats the text until the buffer is full and leaves no
    // terminating zero, so the reader has only the size to stop at.
    Script("{'signed_in': true, 'user_id': 'abcdefgh', 'token': '0123456789', 'fill_buffers': true}");
    JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 300}");
    EXPECT_EQ(GetUserID(answer), 0);
    std::string userId;
    // The user buffer of 64 bytes holds the eight letters 8 times.
    for (int i = 0; i < 8; ++i) userId += "abcdefgh";
    std::string token;
    // The token buffer of 4096 bytes holds the ten digits 409 times and 6 more characters, so the
    // expected text ends in '5'.
    for (int i = 0; i < 4096; ++i) token += static_cast<char>('0' + i % 10);
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), userId);
    EXPECT_EQ(answer.Get("access_token").GetString(), token);
}

TEST_F(IdentitySdkOperations, AFaultInsideTheSdkBecomesAnExceptionAndTheSdkIsStillDeinitialised) {
    for (const char* function : {"idsdk_get_user_info", "idsdk_get_token"}) {
        SCOPED_TRACE(function);
        Script("{'reset': true, 'signed_in': true}");
        Script(std::string("{'fault_in': '") + function + "'}");
        JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 300}");
        try {
            GetUserID(answer);
            ADD_FAILURE() << "no exception";
        } catch (const tev::SystemException& fault) {
            // This is the code Windows gives an access violation.
            EXPECT_EQ(fault.Code(), 0xC0000005u);
        }
        const Calls calls = RecordedCalls();
        // While the exception passes through, the guard adds two calls: its look whether the SDK
        // is initialised, then idsdk_deinit. The function that faulted is therefore third from the
        // end.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[calls.size() - 3].front(), function);
        EXPECT_EQ(calls.back(), identity_testing::Call{"idsdk_deinit"});
        // Asked only after the calls were copied, because this look is recorded as well and would
        // shift the positions checked above.
        EXPECT_FALSE(IDSDKWrapper::GetBoolean(tev::kIdsdkBooleanInitialized));
    }
    // The binding goes on working afterwards.
    Script("{'reset': true, 'signed_in': true, 'user_id': 'after'}");
    JsonValue answer = Request("{'idsdk': true}");
    EXPECT_EQ(GetUserID(answer), 0);
    EXPECT_EQ(answer.Get("user_info").Get("user_id").GetString(), "after");
}

TEST_F(IdentitySdkOperations, ACancelRequestSetsTheFlagAndAnswersItsOwnCopy) {
    // The flag need not be a boolean: 1 cancels just as true does.
    JsonValue answer = Request("{'idsdk': true, '_cancel': 1, 'kept': 'as sent'}");
    // Taken before the call, since Login writes its answer into the same value.
    const std::string sent = TextOf(answer);
    EXPECT_EQ(Login(answer), 0);
    EXPECT_EQ(TextOf(answer), sent);
    EXPECT_TRUE(tev::SignInWaitsCancelled());
    EXPECT_TRUE(Logged(kLogDebug, "IDSDKWrapper: Cancelling wait"));
    // Nothing was set up, so there is nothing to clean up either.
    EXPECT_EQ(RecordedCalls(), Calls{});
}

TEST_F(IdentitySdkOperations, ASignInIsStartedWaitedForAndAnsweredWithTheUser) {
    // The third look at the state is the first to find the user signed in.
    Script("{'user_id': 'bob', 'sign_in_after_polls': 3}");
    JsonValue answer = Request("{'idsdk': true, 'wait': 300}");
    EXPECT_EQ(Login(answer), 0);
    // After the wait Login runs the user query, so its answer has the same form as that of
    // GetUserID.
    EXPECT_EQ(TextOf(answer), "{\n    " + UserInfo("bob") + "\n}");
    EXPECT_EQ(CallsOf("idsdk_login").size(), 1u);
    EXPECT_TRUE(Logged(kLogDebug, "IDSDKWrapper::Login: waiting for login to complete"));
    EXPECT_TRUE(Logged(kLogDebug, "IDSDKWrapper::Login: login to completed in  0 millisecond"));
    // idsdk_init once: the second Init, inside GetUserID, finds the SDK initialised.
    EXPECT_EQ(CallsOf("idsdk_init").size(), 1u);
}

TEST_F(IdentitySdkOperations, ASignInThatNeverCompletesEndsAtTheWaitLimit) {
    Script("{'sign_in_after_polls': -1}");
    JsonValue answer = Request("{'idsdk': true, 'wait': 200}");
    const auto start = Clock::now();
    // Reaching the limit is not a failure of Login. The code is 0, and the user query that follows
    // leaves a null answer and its error line.
    EXPECT_EQ(Login(answer), 0);
    const auto elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 700);
    EXPECT_TRUE(answer.IsNull());
    EXPECT_TRUE(Logged(kLogDebug, "IDSDKWrapper::Login: login to completed in  0 millisecond"));
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper::GetUserID user is not logged in yet"));
}

TEST_F(IdentitySdkOperations, WaitLimitsReadAsNumbers) {
    // true reads as 1 ms, a text as 0 ms: both end at the first look.
    for (const char* wait : {"true", "'long'", "0"}) {
        SCOPED_TRACE(wait);
        Script("{'reset': true, 'sign_in_after_polls': -1}");
        // A 'wait' of 0 is a limit of 0 ms. It differs from a request without the member, which
        // waits without limit and would never return here.
        JsonValue answer = Request(std::string("{'idsdk': true, 'wait': ") + wait + "}");
        const auto start = Clock::now();
        EXPECT_EQ(Login(answer), 0);
        EXPECT_LT(MillisecondsSince(start), 200);
    }
}

TEST_F(IdentitySdkOperations, TheSignInStateDecidesWhatLoginDoes) {
    struct Case {
        const char* name;
        bool signedIn;
        const char* request;
        std::size_t logins;
        std::size_t logouts;
        bool answersUser;
        bool answersRequestCopy;
    };
    // logged_in names the state wanted, and a missing member means true. When that state already
    // holds, neither idsdk_login nor idsdk_logout is called and the user query gives the answer. A
    // sign-out that is carried out answers with a copy of the request instead. The number 0 counts
    // as false.
    const Case cases[] = {
        {"sign in while signed in", true, "{'idsdk': true}", 0, 0, true, false},
        {"logged_in true while signed in", true, "{'idsdk': true, 'logged_in': true}", 0, 0, true, false},
        {"sign out while signed in", true, "{'idsdk': true, 'logged_in': false, 'wait': 300}", 0, 1, false, true},
        {"logged_in 0 while signed in", true, "{'idsdk': true, 'logged_in': 0, 'wait': 300}", 0, 1, false, true},
        {"sign out while nobody is", false, "{'idsdk': true, 'logged_in': false}", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("{'reset': true, 'user_id': 'carol'}");
        Script(std::string("{'signed_in': ") + (c.signedIn ? "true" : "false") + "}");
        ClearLog();
        JsonValue answer = Request(c.request);
        const std::string sent = TextOf(answer);
        EXPECT_EQ(Login(answer), 0);
        EXPECT_EQ(CallsOf("idsdk_login").size(), c.logins);
        // Builds as many copies of the one-argument call as there should be sign-outs; with 0 the
        // list is empty.
        EXPECT_EQ(CallsOf("idsdk_logout"), Calls(c.logouts, {"0x10000000"}));
        EXPECT_EQ(answer.HasMember("user_info"), c.answersUser);
        if (c.answersRequestCopy) {
            EXPECT_EQ(TextOf(answer), sent);
        }
        if (c.logouts) {
            EXPECT_TRUE(Logged(kLogDebug, "IDSDKWrapper::Login: logout to completed in  0 millisecond"));
        }
        // In the row where nobody is signed in there is nothing to sign out, so Login goes
        // straight to the user query, which logs this line.
        if (!c.signedIn) {
            EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper::GetUserID user is not logged in yet"));
        }
    }
}

// A refused sign-in or sign-out is a failure, not a success: its code is the answer's. A
// refused sign-in still answers who is signed in.
TEST_F(IdentitySdkOperations, FailuresToStartASignInOrSignOut) {
    struct Case {
        const char* name;
        const char* script;
        const char* request;
        const char* error;
        std::int32_t code;
        bool answersRequestCopy;
    };
    // A scripted 0 again becomes 2000. The rows differ in their answer: a refused sign-out returns
    // the copy of the request, while a refused sign-in goes on to the user query.
    const Case cases[] = {
        {"logout refused", "{'signed_in': true, 'fail': {'idsdk_logout': 1099}}", "{'idsdk': true, 'logged_in': false}",
         "IDSDKWrapper: idsdk_logout failed with 1099", 1099, true},
        {"logout gives no code", "{'signed_in': true, 'fail': {'idsdk_logout': 0}}",
         "{'idsdk': true, 'logged_in': false}", "IDSDKWrapper: idsdk_logout failed with 2000", 2000, true},
        {"login refused", "{'fail': {'idsdk_login': 1042}}", "{'idsdk': true}",
         "IDSDKWrapper: idsdk_login failed with 1042", 1042, false},
        {"login gives no code", "{'fail': {'idsdk_login': 0}}", "{'idsdk': true}",
         "IDSDKWrapper: idsdk_login failed with 2000", 2000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("{'reset': true}");
        Script(c.script);
        ClearLog();
        // Parsed separately, because Login overwrites the value it is given.
        const std::string sent = TextOf(Request(c.request));
        JsonValue answer = Request(c.request);
        EXPECT_EQ(Login(answer), c.code);
        // Only the first line is compared: after a refused sign-in the user query adds an error
        // line of its own.
        EXPECT_EQ(LinesAt(kLogError).front(), c.error);
        // When the SDK refuses to start the change there is nothing to wait for, so the wait is
        // skipped.
        EXPECT_FALSE(LoggedStartingWith(kLogDebug, "IDSDKWrapper::Login: waiting"));
        if (c.answersRequestCopy) {
            EXPECT_EQ(TextOf(answer), sent);
        } else {
            // The answer of the user query that follows: nobody is signed in.
            EXPECT_TRUE(answer.IsNull());
            EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper::GetUserID user is not logged in yet"));
        }
    }
    // A failed initialisation ends a Login with its code.
    Script("{'reset': true, 'fail': {'idsdk_init': 1500}}");
    JsonValue answer = Request("{'idsdk': true}");
    EXPECT_EQ(Login(answer), 1500);
    EXPECT_TRUE(CallsOf("idsdk_login").empty());
}

TEST_F(IdentitySdkOperations, ACancelFromAnotherThreadEndsAWaitWithoutLimit) {
    Script("{'sign_in_after_polls': -1}");
    // This request has no 'wait' and the double never completes the sign-in, so the thread goes on
    // polling until it is cancelled.
    auto waiting = std::async(std::launch::async, [this] {
        JsonValue answer = Request("{'idsdk': true}");
        return Login(answer);
    });
    // Lets the other thread get into its wait first. A wait clears the cancel flag when it starts,
    // so a cancel sent too early would be lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    JsonValue cancel = Request("{'idsdk': true, '_cancel': true}");
    // Called without the guard, since a cancel request initialises nothing and so has nothing to
    // clean up.
    EXPECT_EQ(IDSDKWrapper::Login(cancel), 0);
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(1600)), std::future_status::ready);
    EXPECT_LT(MillisecondsSince(start), 1600);
    // A cancelled wait is not a failure; only the log line tells it from one that ran out.
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_TRUE(LoggedStartingWith(kLogDebug, "IDSDKWrapper::Login: login to cancelled in  "));
}

TEST_F(IdentitySdkOperations, AWaitThatStartsClearsAnEarlierCancel) {
    // Sets the flag while no wait is running, as a cancel that comes too late would.
    tev::CancelSignInWaits();
    Script("{'sign_in_after_polls': -1}");
    JsonValue answer = Request("{'idsdk': true, 'wait': 100}");
    EXPECT_EQ(Login(answer), 0);
    // Had the old flag survived, the wait would have ended at once and logged "cancelled" instead.
    EXPECT_TRUE(Logged(kLogDebug, "IDSDKWrapper::Login: login to completed in  0 millisecond"));
    EXPECT_FALSE(tev::SignInWaitsCancelled());
}

// The waiting thread is inside the SDK when the library is finalised: unloading waits for that
// call, and the wait then ends as cancelled.
TEST_F(IdentitySdkOperations, FinalizingWhileASignInWaitsGivesTheWaitItsAnswer) {
    testing_support::ScratchFolder userData;
    // Points the user data folder at a scratch one before the handler is created. Declared after
    // the folder, this object is destroyed first, so the variable no longer names the folder when
    // that goes.
    testing_support::ScopedEnvironment xdg("XDG_DATA_HOME", userData.Path().string());
    Script("{'sign_in_after_polls': -1, 'delay': {'idsdk_get_boolean': 300}}");
    auto waiting = std::async(std::launch::async, [this] {
        JsonValue answer = Request("{'idsdk': true, 'wait': 3000}");
        return Login(answer);
    });
    // Once the sign-in has started, the wait's first look at the state takes 300 ms inside the SDK.
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    // The deadline keeps a sign-in that never starts from hanging the test. As the loop can end
    // either way, the check after it tells which one happened.
    while (CallsOf("idsdk_login").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(CallsOf("idsdk_login").empty());
    const auto start = Clock::now();
    auto* handler = TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetOrCreate);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->Finalize(), 0);
    // Well before the 3 s limit: the wait ends at its next poll, 300 ms apart.
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(1500)), std::future_status::ready);
    EXPECT_LT(MillisecondsSince(start), 1500);
    // An exception thrown in the waiting thread would come out of this call. The code is left
    // open; what counts is that the wait ends in the ordinary way.
    EXPECT_NO_THROW(waiting.get());
    EXPECT_TRUE(LoggedStartingWith(kLogDebug, "IDSDKWrapper::Login: login to cancelled in  "));
}

// An SDK built with another compiler may answer "true" with any non-zero byte.
TEST_F(IdentitySdkOperations, AnyNonZeroByteIsTrue) {
    for (const int byte : {1, 2, 255}) {
        SCOPED_TRACE(byte);
        // The sign-out never completes in the double, so the second request below can end only at
        // its limit.
        Script("{'reset': true, 'signed_in': true, 'user_id': 'dana', 'sign_out_after_polls': -1, 'true_byte': " +
               std::to_string(byte) + "}");
        ClearLog();
        EXPECT_TRUE(IDSDKWrapper::GetBoolean(tev::kIdsdkBooleanSignedIn));
        JsonValue answer = Request("{'idsdk': 1}");
        EXPECT_EQ(GetUserID(answer), 0);
        EXPECT_EQ(TextOf(answer), "{\n    " + UserInfo("dana") + "\n}");
        // Still signed in: the sign-out wait runs to its limit.
        answer = Request("{'idsdk': 1, 'logged_in': false, 'wait': 300}");
        const auto start = Clock::now();
        EXPECT_EQ(Login(answer), 0);
        // If a byte such as 2 or 255 were read as false, the wait would take the user for signed
        // out and end long before 300 ms.
        EXPECT_GE(MillisecondsSince(start), 300);
        // One for the user query and one for the sign-out, as each request initialised the SDK for
        // itself.
        EXPECT_EQ(CallsOf("idsdk_deinit").size(), 2u) << "each clean-up read the SDK as initialised";
    }
}

// The SDK answers 1003 for a buffer too small for the text: the buffer doubles until the text
// fits, up to 64 KiB.
TEST_F(IdentitySdkOperations, ALongUserOrTokenGrowsItsBufferUntilItFits) {
    struct Case {
        std::size_t userLength;
        std::size_t tokenLength;
        // Left empty where the list would be long; then only the last size is compared.
        Calls userSizes;
        Calls tokenSizes;
    };
    // The terminating zero needs room too: 63 characters fit into 64 bytes, but 64 characters need
    // 65 and so a buffer of 128. For 1000 characters the sizes run 64, 128, 256, 512, 1024. The
    // longest text, 65535 characters and its zero, fills 64 KiB exactly.
    const Case cases[] = {
        {63, 4095, {{"size=64 zeroed"}}, {{"size=4096"}}},
        {64, 4096, {{"size=64 zeroed"}, {"size=128 zeroed"}}, {{"size=4096"}, {"size=8192"}}},
        {1000,
         5000,
         {{"size=64 zeroed"}, {"size=128 zeroed"}, {"size=256 zeroed"}, {"size=512 zeroed"}, {"size=1024 zeroed"}},
         {{"size=4096"}, {"size=8192"}}},
        {65535, 65535, {}, {{"size=4096"}, {"size=8192"}, {"size=16384"}, {"size=32768"}, {"size=65536"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userLength);
        const std::string user(c.userLength, 'u');
        const std::string token(c.tokenLength, 't');
        Script("{'reset': true, 'signed_in': true, 'user_id': '" + user + "', 'token': '" + token + "'}");
        ClearLog();
        // With 5000 ms the polls are 500 ms apart, so the bound of 400 ms below leaves no room for
        // even one sleep.
        JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 5000}");
        const auto start = Clock::now();
        EXPECT_EQ(GetUserID(answer), 0);
        EXPECT_LT(MillisecondsSince(start), 400) << "a larger buffer is asked for at once, not at the next poll";
        // Compared without printing texts this long.
        const std::string userGot = answer.Get("user_info").Get("user_id").GetString();
        EXPECT_TRUE(userGot == user) << userGot.size() << " bytes";
        const std::string tokenGot = answer.Get("access_token").GetString();
        EXPECT_TRUE(tokenGot == token) << tokenGot.size() << " bytes";
        if (!c.userSizes.empty()) {
            EXPECT_EQ(CallsOf("idsdk_get_user_info"), c.userSizes);
        } else {
            EXPECT_EQ(CallsOf("idsdk_get_user_info").back(), identity_testing::Call{"size=65536 zeroed"});
        }
        EXPECT_EQ(CallsOf("idsdk_get_token"), c.tokenSizes);
        EXPECT_TRUE(LinesAt(kLogError).empty());
    }
}

TEST_F(IdentitySdkOperations, ATextThatDoesNotFitTheLargestBufferAnswers1003) {
    // With its zero this text needs 65537 bytes, one more than the largest buffer.
    const std::string tooLong(65536, 'x');
    Script("{'signed_in': true, 'user_id': '" + tooLong + "', 'token': '" + tooLong + "'}");
    JsonValue answer = Request("{'idsdk': true, 'access_token': true, '_timeout': 200}");
    // The code is that of the user query. The token fails with the same one, and each failure has
    // its own log line below.
    EXPECT_EQ(GetUserID(answer), 1003);
    EXPECT_FALSE(answer.HasMember("user_info"));
    EXPECT_FALSE(answer.HasMember("access_token"));
    // Doubling from 2^6 to 2^16 makes 11 sizes, each asked once; a refusal at the largest ends the
    // query.
    EXPECT_EQ(CallsOf("idsdk_get_user_info").size(), 11u);  // 64 bytes to 64 KiB
    EXPECT_EQ(CallsOf("idsdk_get_user_info").back(), identity_testing::Call{"size=65536 zeroed"});
    // The number of token asks is left open here; only the size reached last is fixed.
    EXPECT_EQ(CallsOf("idsdk_get_token").back(), identity_testing::Call{"size=65536"});
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_get_user_info failed with 1003"));
    EXPECT_TRUE(Logged(kLogError, "IDSDKWrapper: idsdk_get_token failed with 1003"));
}

// A sign-in or sign-out that the SDK reports failed once it was under way (the user query
// answers a failure other than 1004, "nobody signed in") ends the wait at its next look, and
// Login answers that code. Without a limit, a wait that missed the failure would never end:
// the test's own time limit fails it then.
TEST_F(IdentitySdkOperations, AChangeThatFailsAfterItStartedEndsTheWaitWithItsCode) {
    struct Case {
        const char* name;
        bool signedIn;
        const char* request;
        std::int64_t longest;  // the wait's interval and what a busy machine may add
        const char* error;
    };
    // With a limit of 3000 ms the looks are 300 ms apart. A failure 200 ms after the start is
    // therefore seen at about 300 ms, well within the 1200 allowed.
    const Case cases[] = {
        {"sign-in with a limit", false, "{'idsdk': true, 'wait': 3000}", 1200,
         "IDSDKWrapper: idsdk_login failed with 1017"},
        {"sign-in without a limit", false, "{'idsdk': true}", 1900, "IDSDKWrapper: idsdk_login failed with 1017"},
        {"sign-out with a limit", true, "{'idsdk': true, 'logged_in': false, 'wait': 3000}", 1200,
         "IDSDKWrapper: idsdk_logout failed with 1017"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change is accepted at first and fails 200 ms later, unlike a refused start, which
        // never gets as far as a wait.
        Script("{'reset': true, 'change_fails': {'code': 1017, 'after_ms': 200}}");
        Script(std::string("{'signed_in': ") + (c.signedIn ? "true" : "false") + "}");
        ClearLog();
        const std::string sent = TextOf(Request(c.request));
        JsonValue answer = Request(c.request);
        const auto start = Clock::now();
        const std::int32_t code = Login(answer);
        EXPECT_EQ(code, 1017);
        // The start itself succeeds, so an earlier end would mean that the wait did not stop
        // because of this failure.
        EXPECT_GE(MillisecondsSince(start), 200);
        EXPECT_LT(MillisecondsSince(start), c.longest);
        EXPECT_TRUE(Logged(kLogError, c.error));
        EXPECT_TRUE(LoggedStartingWith(
            kLogDebug, std::string("IDSDKWrapper::Login: ") + (c.signedIn ? "logout" : "login") + " to failed in "));
        // The answer keeps to the rule for refused starts: a sign-out gives back the request, a
        // sign-in what the user query found.
        if (c.signedIn) {
            EXPECT_EQ(TextOf(answer), sent);
        } else {
            EXPECT_TRUE(answer.IsNull()) << "nobody signed in";
        }
    }
}

// A user query that answers "nobody signed in" (1004), no code, or that the buffer is too
// small, says nothing of a failure: the wait goes on.
TEST_F(IdentitySdkOperations, OnlyAFailureOfTheUserQueryEndsAWait) {
    for (const char* failure : {"1004", "0", "1003"}) {
        SCOPED_TRACE(failure);
        Script(std::string("{'reset': true, 'sign_in_after_polls': -1, 'fail': {'idsdk_get_user_info': ") + failure +
               "}}");
        JsonValue answer = Request("{'idsdk': true, 'wait': 300}");
        const auto start = Clock::now();
        // The code is 0 because the user query that follows the wait finds nobody signed in and
        // stops there, before it asks for the user information that is scripted to fail.
        EXPECT_EQ(Login(answer), 0);
        // Running to the full limit proves that none of these codes cut the wait short.
        EXPECT_GE(MillisecondsSince(start), 300);
    }
}

// A user query while a sign-in waits, on another thread: the request that initialised the SDK
// is the one that de-initialises it, once, after its wait.
TEST_F(IdentitySdkOperations, ConcurrentUserQueryDuringASignInWaitLeavesTheSdkInitialised) {
    Script("{'refuse_uninitialised': true, 'sign_in_after_polls': -1, 'user_id': 'erin'}");
    auto waiting = std::async(std::launch::async, [this] {
        JsonValue answer = Request("{'idsdk': true, 'wait': 3000}");
        const std::int32_t code = Login(answer);
        // The answer is turned into text inside the thread, since the JSON value ends with this
        // function.
        return std::make_pair(code, TextOf(answer));
    });
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (CallsOf("idsdk_login").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(CallsOf("idsdk_login").empty());
    // Joined at once, so the query and its clean-up are over before the calls are checked. It runs
    // on a thread of its own, as a second request from the application would.
    std::thread([this] {
        JsonValue answer = Request("{'idsdk': true}");
        EXPECT_EQ(GetUserID(answer), 0);
        EXPECT_TRUE(answer.IsNull()) << "nobody signed in yet";
    }).join();
    EXPECT_TRUE(CallsOf("idsdk_deinit").empty()) << "de-initialised under the waiting sign-in";
    // The user completes the sign-in: the wait sees it at its next look.
    const auto signedIn = Clock::now();
    // Only this script completes the sign-in. The waiting thread looks every 300 ms, so it should
    // notice well within the time allowed.
    Script("{'signed_in': true}");
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(1500)), std::future_status::ready);
    EXPECT_LT(MillisecondsSince(signedIn), 1500);
    const auto [code, answer] = waiting.get();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(answer, "{\n    " + UserInfo("erin") + "\n}");
    // The query found the SDK initialised and used it as it was, so both requests share one
    // idsdk_init.
    EXPECT_EQ(CallsOf("idsdk_init").size(), 1u);
    EXPECT_EQ(CallsOf("idsdk_deinit").size(), 1u);
    // The clean-up comes after everything else, including the user query that the sign-in makes
    // once its wait is over.
    EXPECT_EQ(RecordedCalls().back(), identity_testing::Call{"idsdk_deinit"});
}

}  // namespace

}  // namespace tev
