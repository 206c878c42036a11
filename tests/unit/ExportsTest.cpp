/*
 * Drives the library through its exported C functions as a host would: initialise with a JSON
 * configuration, send named messages, free the answers, finalise. Send takes care of the answer's
 * ownership, and the Exports fixture finalises around each test so that no logger or registered
 * handler passes from one to the next. Tests register handlers directly on the message handler
 * singleton, which lets them choose the return code, the output or the failure. The last ones set
 * calls and finalisation against each other, from several threads and from inside a log callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TevSDKIdentityWrapper.h"
#include "boundary/HostConfiguration.h"
#include "boundary/LibraryMessageHandler.h"
#include "boundary/TevSDKIdentityWrapperMessageHandler.h"
#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

namespace tev {

namespace {

using testing_support::LogCapture;
using testing_support::ScratchFolder;
using testing_support::TemporaryFolderOverride;

// The answer to a name that has no handler. Answers are compared as text, so the indentation and
// line breaks count too.
const char kCodeTwoAnswer[] = "{\n    \"_returnCode\": 2\n}";

// The caller owns the answer and must give it back through FreeMessage_TevSDKIdentityWrapper. The
// text is copied into the returned string before the guard frees it. A null answer becomes
// "<null>", which no JSON answer can equal.
std::string Send(const char* name, const char* data) {
    std::unique_ptr<char, decltype(&FreeMessage_TevSDKIdentityWrapper)> answer(
        ProcessMessage_TevSDKIdentityWrapper(name, data), &FreeMessage_TevSDKIdentityWrapper);
    return answer ? answer.get() : "<null>";
}

// Every test starts from an unloaded-looking library whose temporary folder has no markers.
class Exports : public testing::Test {
protected:
    void SetUp() override {
        // Finalising first drops whatever an earlier test left, so the next logger is created with
        // the temporary folder already replaced.
        Finalize_TevSDKIdentityWrapper();
        temp_ = std::make_unique<TemporaryFolderOverride>(folder_.Path());
    }
    void TearDown() override {
        // Finalised while the replacement folder is still in force; only then does the real one
        // come back.
        Finalize_TevSDKIdentityWrapper();
        temp_.reset();
    }
    // A logger at DEV level, so the entry and exit lines of each message are emitted.
    void UseDevLogging() {
        // An existing logger is dropped so that the next one is created with the marker file in
        // place. Call this before initialising.
        Finalize_TevSDKIdentityWrapper();
        folder_.Touch("tevdev");
    }
    // Creates the handler when there is none, so a test can register its own messages without
    // initialising first.
    static TevSDKIdentityWrapperMessageHandler* Handler() {
        return TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetOrCreate);
    }

    ScratchFolder folder_;
    std::unique_ptr<TemporaryFolderOverride> temp_;
};

// No call to Initialize comes first: the message itself brings up what it needs.
TEST_F(Exports, MessageBeforeInitialisationIsAnswered) { EXPECT_EQ(Send("Whatever", "{}"), kCodeTwoAnswer); }

TEST_F(Exports, NullNameHasNoAnswerWhateverTheData) {
    // Null here means no answer at all, not an answer with an error code, so a host has to check
    // for it.
    EXPECT_EQ(Send(nullptr, "{}"), "<null>");
    EXPECT_EQ(Send(nullptr, nullptr), "<null>");
    EXPECT_EQ(Send(nullptr, "garbage"), "<null>");
}

TEST_F(Exports, UnknownNameWarnsAndAnswersCodeTwo) {
    // The capture is declared before initialising, because the configuration passes the address of
    // its callback to the library.
    LogCapture capture;
    ASSERT_EQ(InitializeEx_TevSDKIdentityWrapper(LogCapture::Configuration().c_str()), 0);
    EXPECT_EQ(Send("GetUserIDs", "{}"), kCodeTwoAnswer);
    EXPECT_EQ(Send("Nothing", nullptr), kCodeTwoAnswer);
    EXPECT_TRUE(capture.Contains(kLogWarn, "No message handler for GetUserIDs\n"));
}

TEST_F(Exports, InitialisationWithoutConfigurationReturnsZero) {
    EXPECT_EQ(Initialize_TevSDKIdentityWrapper(), 0);
    EXPECT_EQ(InitializeEx_TevSDKIdentityWrapper(nullptr), 0);
    // Text that cannot be parsed is not reported as a failure; the return code is 0 as if no
    // configuration had been given.
    EXPECT_EQ(InitializeEx_TevSDKIdentityWrapper("not json"), 0);
    FreeMessage_TevSDKIdentityWrapper(nullptr);
}

TEST_F(Exports, LoggerAddressIsReadInItsSpellings) {
    struct Case {
        const char* configuration;
        std::uintptr_t stored;
    };
    // The text is read as hexadecimal with or without 0x, after leading blanks and up to the first
    // character that is no hex digit, so "  0xFfz9" gives 0xFf = 255. A JSON number, a sign, a
    // value too wide for an address or a missing key gives 0.
    const Case cases[] = {
        {R"({"logger_fn": "0xff"})", 255},
        {R"({"logger_fn": "0XFF"})", 255},
        {R"({"logger_fn": "ff"})", 255},
        {R"({"logger_fn": "FF"})", 255},
        {R"({"logger_fn": "  0xFfz9"})", 255},
        {R"({"logger_fn": "0"})", 0},
        {R"({"logger_fn": 123})", 0},
        {R"({"logger_fn": "xyz"})", 0},
        {R"({"logger_fn": ""})", 0},
        {R"({"logger_fn": "-ff"})", 0},
        {R"({"logger_fn": "0x1ffffffffffffffff"})", 0},
        {"logger_fn", 0},
        {R"({"other": "0xff"})", 0},
    };
    for (const Case& c : cases) {
        // A zero address leaves a stored callback alone, so without a fresh logger the 255 of one
        // case could show up in a later case that expects 0.
        Finalize_TevSDKIdentityWrapper();
        ApplyHostConfiguration(c.configuration);
        Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
        ASSERT_NE(logger, nullptr);
        // Compared and then cleared within the same pass, because the Finalize at the top of the
        // next one logs a line through the callback.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(logger->GetCallback()), c.stored) << c.configuration;
        // The fake address must never be called.
        logger->SetCallback(nullptr);
    }
}

TEST_F(Exports, ZeroAddressKeepsTheCallbackAlreadySet) {
    LogCapture capture;
    InitializeEx_TevSDKIdentityWrapper(LogCapture::Configuration().c_str());
    // The second configuration is valid but its address is 0, which counts as no address and does
    // not remove the callback.
    InitializeEx_TevSDKIdentityWrapper(R"({"logger_fn": "0"})");
    EXPECT_EQ(Logger::GetLogger(SingletonAccess::kGetExisting)->GetCallback(), LogCapture::Callback());
}

TEST_F(Exports, FinaliseTwiceReturnsZeroAndTheSecondLogsNothing) {
    LogCapture capture;
    InitializeEx_TevSDKIdentityWrapper(LogCapture::Configuration().c_str());
    EXPECT_EQ(Finalize_TevSDKIdentityWrapper(), 0);
    // Initialising has logged nothing at this level, so the single line is the one from Finalize.
    EXPECT_EQ(capture.Lines().size(), 1u);
    EXPECT_TRUE(capture.Contains(kLogInfo, "Finalize_TevSDKIdentityWrapper called"));
    // kGetExisting does not create anything, so null shows that the registry is really gone and
    // has not just been rebuilt by the question.
    EXPECT_EQ(SingletonManager::GetManager(SingletonAccess::kGetExisting), nullptr);
    EXPECT_EQ(Finalize_TevSDKIdentityWrapper(), 0);
    EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST_F(Exports, WorkAfterFinaliseStartsFreshWithoutTheCallback) {
    LogCapture capture;
    InitializeEx_TevSDKIdentityWrapper(LogCapture::Configuration().c_str());
    Finalize_TevSDKIdentityWrapper();
    const std::size_t before = capture.Lines().size();
    // This call needs a logger and a handler again and creates both. The warning about the unknown
    // name goes to the new logger, which has no callback, so the capture must not grow.
    EXPECT_EQ(Send("Unknown", "{}"), kCodeTwoAnswer);
    Logger* logger = Logger::GetLogger(SingletonAccess::kGetExisting);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->GetCallback(), nullptr);
    EXPECT_EQ(capture.Lines().size(), before);
}

TEST_F(Exports, DevLinesCarryRequestAndAnswer) {
    UseDevLogging();
    LogCapture capture;
    InitializeEx_TevSDKIdentityWrapper(LogCapture::Configuration().c_str());
    if (Logger::GetLogger(SingletonAccess::kGetExisting)->GetLevel() != kLogDev)
        GTEST_SKIP() << "DEV level not reached";
    Send("Unknown", R"({"x": 1})");
    EXPECT_TRUE(capture.Contains(kLogDev, "ProcessMessage_TevSDKIdentityWrapper: msg: 'Unknown' msgData: {\"x\": 1}"));
    EXPECT_TRUE(capture.Contains(
        kLogDev, std::string("ProcessMessage_TevSDKIdentityWrapper msg: 'Unknown' result: ") + kCodeTwoAnswer));
    // Null name and null data are written as empty strings in the entry line.
    Send(nullptr, nullptr);
    EXPECT_TRUE(capture.Contains(kLogDev, "ProcessMessage_TevSDKIdentityWrapper: msg: '' msgData: "));
}

TEST_F(Exports, AccessTokensNeverReachTheLog) {
    UseDevLogging();
    LogCapture capture;
    // Cuts the closing brace off the capture's configuration and appends one more member, so the
    // logger is set up by the same text that holds a token.
    const std::string configuration = LogCapture::Configuration().substr(0, LogCapture::Configuration().size() - 1) +
                                      R"(, "access_token": "cfg-secret"})";
    InitializeEx_TevSDKIdentityWrapper(configuration.c_str());
    if (Logger::GetLogger(SingletonAccess::kGetExisting)->GetLevel() != kLogDev)
        GTEST_SKIP() << "DEV level not reached";
    Handler()->RegisterHandler("Token", MessageCallable(MessageCallable::FunctionObject([](MessageRequest& request) {
                                   request.output[TextValue("access_token")] = JsonValue("answer-secret");
                                   return 0;
                               })));
    // Each of the three tokens contains the word secret, so one search covers the configuration,
    // the request and the answer. The caller still gets the real token; only the log has *** in
    // its place.
    const std::string answer = Send("Token", R"({"access_token": "request-secret", "keep": "visible"})");
    EXPECT_NE(answer.find("answer-secret"), std::string::npos);
    EXPECT_FALSE(capture.Mentions("secret"));
    EXPECT_TRUE(capture.Mentions("\"keep\": \"visible\""));
    EXPECT_TRUE(capture.Mentions("\"access_token\": \"***\""));
    // Malformed requests are logged as they came, but still without their tokens.
    Send("Malformed", R"({"name": "O"Brien", "access_token": "SECRETTOKEN123"})");
    // The key runs on after an escaped NUL, and its value has to stay out of the log all the same.
    Send("Malformed", R"({"access_token\u0000x": "SECRETTOKEN456"})");
    EXPECT_TRUE(capture.Mentions("O\"Brien"));
    EXPECT_FALSE(capture.Mentions("SECRETTOKEN"));
}

TEST_F(Exports, ThrowingHandlerAnswersSevenAndLogsTheMessageName) {
    LogCapture capture;
    InitializeEx_TevSDKIdentityWrapper(LogCapture::Configuration().c_str());
    // One handler throws a standard exception and the other a plain int. Both must end as code 7
    // at the boundary, since an exception must not pass into a host that calls through a C
    // interface.
    Handler()->RegisterHandler("Explode",
                               MessageCallable(MessageCallable::FunctionObject(
                                   [](MessageRequest&) -> std::int32_t { throw std::runtime_error("boom"); })));
    Handler()->RegisterHandler(
        "Odd", MessageCallable(MessageCallable::FunctionObject([](MessageRequest&) -> std::int32_t { throw 42; })));
    EXPECT_EQ(Send("Explode", "{}"), "{\n    \"_returnCode\": 7\n}");
    EXPECT_EQ(Send("Odd", "{}"), "{\n    \"_returnCode\": 7\n}");
    bool explodeNamed = false;
    bool oddNamed = false;
    for (const auto& line : capture.Lines()) {
        // Only error lines count, so a mention of the name in a line of another level does not
        // satisfy the test.
        if (line.level != kLogError) continue;
        explodeNamed |= line.message.find("'Explode'") != std::string::npos;
        oddNamed |= line.message.find("'Odd'") != std::string::npos;
    }
    EXPECT_TRUE(explodeNamed);
    EXPECT_TRUE(oddNamed);
}

TEST_F(Exports, AllocationFailureInAHandlerGivesNoAnswer) {
    Handler()->RegisterHandler("Starve", MessageCallable(MessageCallable::FunctionObject(
                                             [](MessageRequest&) -> std::int32_t { throw std::bad_alloc(); })));
    // bad_alloc is treated apart from other exceptions: there is no answer, not even one with code
    // 7.
    EXPECT_EQ(Send("Starve", "{}"), "<null>");
}

TEST_F(Exports, DeepNestingIsAnsweredNormally) {
    // 1 << 20 is 1,048,576 open brackets, far too many for a parser that uses a stack frame for
    // each. The handler returns 4 only if its input is not null, so the answer also shows that the
    // input was not turned into null.
    const std::string deep(1 << 20, '[');
    Handler()->RegisterHandler("Deep", MessageCallable(MessageCallable::FunctionObject(
                                           [](MessageRequest& request) { return request.input.IsNull() ? 1 : 4; })));
    EXPECT_EQ(Send("Deep", deep.c_str()), "{\n    \"_returnCode\": 4\n}");
    EXPECT_EQ(Send("Unknown", deep.c_str()), kCodeTwoAnswer);
}

// An answer that copies such a request must still be whole JSON with its return code.
TEST_F(Exports, RequestsWithDataJsonCannotCarryGetCompleteAnswers) {
    Handler()->RegisterHandler("Echo", MessageCallable(MessageCallable::FunctionObject([](MessageRequest& request) {
                                   request.output = request.input;
                                   return 0;
                               })));
    // 2e308 is beyond the largest double, about 1.8e308, and comes back as null. The keys are in
    // byte order, so _returnCode stands between A and b.
    EXPECT_EQ(Send("Echo", R"({"A": 2e308, "b": 1})"), "{\n    \"A\": null,\n    \"_returnCode\": 0,\n    \"b\": 1\n}");
    EXPECT_EQ(Send("Echo", "{\"s\": \"x\xFFy\", \"\xC0\": -1e-400}"),
              "{\n    \"_returnCode\": 0,\n    \"s\": \"x\\uFFFDy\",\n    \"\\uFFFD\": 0\n}");
}

TEST_F(Exports, ConcurrentMessagesAreEachAnswered) {
    // Registered before the threads start, so they only look handlers up.
    Handler()->RegisterHandler("Echo", MessageCallable(MessageCallable::FunctionObject([](MessageRequest& request) {
                                   request.output = request.input;
                                   return static_cast<std::int32_t>(request.input.Get(TextValue("n")).AsInt64());
                               })));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                // i stays below 200, so no two threads share a number: thread 3 at step 7 sends
                // 3007 and must get 3007 back both as n and as the return code. An answer mixed up
                // between threads would differ.
                const int n = t * 1000 + i;
                const std::string data = "{\"n\": " + std::to_string(n) + "}";
                const std::string expected =
                    "{\n    \"_returnCode\": " + std::to_string(n) + ",\n    \"n\": " + std::to_string(n) + "\n}";
                // Odd steps go to Echo and even ones to a name without a handler, so both paths
                // run at the same time.
                if (Send(i % 2 ? "Echo" : "Unknown", data.c_str()) != (i % 2 ? expected : kCodeTwoAnswer)) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Exports, ConcurrentFirstCallsShareOneLoggerAndHandler) {
    // The fixture has finalised: these calls create the registry, the logger and the handler.
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    // Sized beforehand so that each thread writes only its own slot and no lock is needed.
    std::vector<Singleton*> handlers(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ready, &wrong, &handlers] {
            // Each thread waits until all 8 have arrived, so that their first calls fall together
            // and compete to create the singletons.
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            if (Send(t % 2 ? "Unknown" : "Other", "{}") != kCodeTwoAnswer) ++wrong;
            auto* handler = TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetExisting);
            handlers[t] = handler;
            if (!handler || handler->GetName() != "TevSDKIdentityWrapperMessageHandler" ||
                handler->GetPriority() != 100)
                ++wrong;
            Logger* logger = Logger::GetLogger(SingletonAccess::kGetExisting);
            if (!logger || logger->GetName() != "Logger" || logger->GetPriority() != 1) ++wrong;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    // If two threads had each created a handler, the pointers would differ.
    for (Singleton* handler : handlers) EXPECT_EQ(handler, handlers[0]);
}

// A host that finalises while another thread's message is being served: finalisation waits
// until that call has left, so the handler and the logger it uses stay alive.
TEST_F(Exports, ConcurrentFinalizeWaitsForTheCallInFlight) {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    // The handler reports that it is inside and then stays there until released. It logs after the
    // release, when Finalize is already waiting, so the logger must still be alive at that point.
    Handler()->RegisterHandler("Hold", MessageCallable(MessageCallable::FunctionObject([&](MessageRequest&) {
                                   entered = true;
                                   while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   LogMessage(kLogInfo, "still served");
                                   return 5;
                               })));
    std::string answer;
    std::thread serving([&] { answer = Send("Hold", "{}"); });
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> finalized{false};
    std::thread finalizing([&] {
        Finalize_TevSDKIdentityWrapper();
        finalized = true;
    });
    // Time for a finalisation that does not wait to destroy the handler under the call.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause can only miss a fault, not invent one: a finalisation that waits stays unfinished
    // however slow the machine is. EXPECT is used because ASSERT would leave the function with
    // both threads still running, and destroying them would end the program.
    EXPECT_FALSE(finalized) << "finalised while a call was inside the handler";
    // This has to come before the joins, as the handler waits for it and Finalize waits for the
    // handler.
    release = true;
    serving.join();
    finalizing.join();
    EXPECT_EQ(answer, "{\n    \"_returnCode\": 5\n}");
    EXPECT_EQ(SingletonManager::GetManager(SingletonAccess::kGetExisting), nullptr);
    // A call after it builds everything up again.
    EXPECT_EQ(Send("Hold", "{}"), kCodeTwoAnswer);
}

// Global because the log callback is a plain function and is given no context. It is set only
// around the one Send that needs it.
std::atomic<bool> gFinalizeFromCallback{false};

// Finalize logs a line of its own, so the callback acts only on the exact text and does not answer
// that line with another Finalize.
void TEVSDK_CALL FinalizingCallback(const char* message, std::int32_t) {
    if (gFinalizeFromCallback && message && std::string(message) == "finalise now") Finalize_TevSDKIdentityWrapper();
}

// A host whose log callback finalises: the call that logged still completes, and the
// finalisation happens once it has left.
TEST_F(Exports, AFinalizeFromInsideACallRunsWhenTheCallHasLeft) {
    // The fixed text and a 64-bit address take 17 + 16 + 2 = 35 characters, so 64 leaves room to
    // spare.
    char configuration[64];
    std::snprintf(configuration, sizeof configuration, "{\"logger_fn\": \"0x%" PRIxPTR "\"}",
                  reinterpret_cast<std::uintptr_t>(&FinalizingCallback));
    ASSERT_EQ(InitializeEx_TevSDKIdentityWrapper(configuration), 0);
    Handler()->RegisterHandler("Log", MessageCallable(MessageCallable::FunctionObject([](MessageRequest& request) {
                                   LogMessage(kLogInfo, "finalise now");
                                   // The callback has already asked for finalisation when this
                                   // line runs, and the handler must still exist.
                                   EXPECT_NE(TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetExisting),
                                             nullptr);
                                   request.output[TextValue("served")] = JsonValue(true);
                                   return 3;
                               })));
    gFinalizeFromCallback = true;
    const std::string answer = Send("Log", "{}");
    gFinalizeFromCallback = false;
    EXPECT_EQ(answer, "{\n    \"_returnCode\": 3,\n    \"served\": true\n}");
    // Send has returned by now, so the postponed finalisation ran before the host got its answer
    // back.
    EXPECT_EQ(SingletonManager::GetManager(SingletonAccess::kGetExisting), nullptr) << "finalised after the call";
}

}  // namespace

}  // namespace tev
