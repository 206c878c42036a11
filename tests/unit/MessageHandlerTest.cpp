/*
 * Drives a message handler through registration and dispatch: small handlers go in under a name, a
 * message goes out with that name and JSON text, and the answer is compared as exact text,
 * indentation included. In that text the handler's return value appears as _returnCode among the
 * members it put into the output, and a name without a handler answers code 2. The later tests
 * call the Callable wrapper directly and run the identity handler through its start and end calls.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "boundary/LibraryMessageHandler.h"
#include "boundary/TevSDKIdentityWrapperMessageHandler.h"

namespace tev {

namespace {

// The 5 and the member "a" come by different routes, the return value and the output, so an answer
// shows whether both arrived.
std::int32_t AddMemberAndReturnFive(MessageRequest& request, void*) {
    request.output[TextValue("a")] = JsonValue("x");
    return 5;
}

// Writes 99 as the code that must lose. The context carries a number in the pointer itself and is
// never dereferenced.
std::int32_t SetOwnReturnCode(void* context, MessageRequest& request) {
    request.output[TextValue("_returnCode")] = JsonValue(99.0);
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(context));
}

std::int32_t LeaveOutputEmpty(MessageRequest&, void*) { return 0; }

// Returns 10 for a null input and 11 for any other, which makes visible in the answer what the
// data text was turned into.
std::int32_t EchoInput(MessageRequest& request, void*) {
    request.output = request.input;
    return request.input.IsNull() ? 10 : 11;
}

// Starts from "stale" so that a call that leaves the answer untouched fails the comparison. The
// bool result is dropped, so tests that need it call ProcessMessage themselves.
std::string Answer(LibraryMessageHandler& handler, const std::string& name, const std::string& data = "{}") {
    std::string answer = "stale";
    handler.ProcessMessage(name, data, answer);
    return answer;
}

const char kCodeTwoAnswer[] = "{\n    \"_returnCode\": 2\n}";

TEST(MessageFramework, UnknownNameAnswersCodeTwoOnThreeLines) {
    LibraryMessageHandler handler;
    std::string answer;
    EXPECT_FALSE(handler.ProcessMessage("Nope", "{}", answer));
    EXPECT_EQ(answer, kCodeTwoAnswer);
}

TEST(MessageFramework, HandlerResultBecomesTheReturnCodeAmongItsMembers) {
    LibraryMessageHandler handler;
    handler.RegisterHandler("Add", MessageCallable(&AddMemberAndReturnFive, nullptr));
    std::string answer;
    EXPECT_TRUE(handler.ProcessMessage("Add", "{}", answer));
    EXPECT_EQ(answer, "{\n    \"_returnCode\": 5,\n    \"a\": \"x\"\n}");
}

TEST(MessageFramework, ReturnValueReplacesAReturnCodeTheHandlerSet) {
    LibraryMessageHandler handler;
    handler.RegisterHandler("Own", MessageCallable(&SetOwnReturnCode, reinterpret_cast<void*>(std::intptr_t{3})));
    EXPECT_EQ(Answer(handler, "Own"), "{\n    \"_returnCode\": 3\n}");
}

TEST(MessageFramework, OutputWithoutNodeStillAnswersAnObject) {
    LibraryMessageHandler handler;
    handler.RegisterHandler("Empty", MessageCallable(&LeaveOutputEmpty, nullptr));
    // The handler never touches request.output, so the object around _returnCode has to be made
    // after it returns.
    EXPECT_EQ(Answer(handler, "Empty"), "{\n    \"_returnCode\": 0\n}");
}

TEST(MessageFramework, NamesMatchExactly) {
    LibraryMessageHandler handler;
    handler.RegisterHandler("GetUserID", MessageCallable(&LeaveOutputEmpty, nullptr));
    EXPECT_EQ(Answer(handler, "getuserid"), kCodeTwoAnswer);
    EXPECT_EQ(Answer(handler, "GetUserID "), kCodeTwoAnswer);
    EXPECT_EQ(Answer(handler, "GetUserID"), "{\n    \"_returnCode\": 0\n}");
}

TEST(MessageFramework, EmptyOrMalformedDataStillRunsTheHandler) {
    LibraryMessageHandler handler;
    handler.RegisterHandler("Echo", MessageCallable(&EchoInput, nullptr));
    // Empty data reaches the handler as a null input, hence 10, and echoing that null still gives
    // an object.
    EXPECT_EQ(Answer(handler, "Echo", ""), "{\n    \"_returnCode\": 10\n}");
    // Malformed data is not null, hence 11, yet it adds no members to the answer.
    EXPECT_EQ(Answer(handler, "Echo", "{oops"), "{\n    \"_returnCode\": 11\n}");
    // Members come out sorted by name: "b" is sent first and answered last.
    EXPECT_EQ(Answer(handler, "Echo", R"({"b":1,"a":2})"),
              "{\n    \"_returnCode\": 11,\n    \"a\": 2,\n    \"b\": 1\n}");
}

TEST(MessageFramework, NullTargetRemovesAndASecondRegistrationReplaces) {
    LibraryMessageHandler handler;
    handler.RegisterHandler("M", MessageCallable(&LeaveOutputEmpty, nullptr));
    handler.RegisterHandler("M", MessageCallable(&AddMemberAndReturnFive, nullptr));
    EXPECT_EQ(Answer(handler, "M"), "{\n    \"_returnCode\": 5,\n    \"a\": \"x\"\n}");
    // The cast selects the plain function form, since a bare nullptr fits more than one form.
    handler.RegisterHandler("M", MessageCallable(static_cast<MessageCallable::PlainFunction>(nullptr), nullptr));
    EXPECT_EQ(Answer(handler, "M"), kCodeTwoAnswer);
    handler.RegisterHandler("Gone", MessageCallable());
    EXPECT_EQ(Answer(handler, "Gone"), kCodeTwoAnswer);
}

TEST(MessageFramework, HandlerExceptionsAreNotCaughtHere) {
    LibraryMessageHandler handler;
    handler.RegisterHandler("Throw", MessageCallable(MessageCallable::FunctionObject(
                                         [](MessageRequest&) -> std::int32_t { throw std::runtime_error("x"); })));
    std::string answer;
    EXPECT_THROW(handler.ProcessMessage("Throw", "{}", answer), std::runtime_error);
}

TEST(Callables, EachFormCallsItsTarget) {
    int counter = 0;
    // The counter is captured by reference, so the object and its copy share it: the first call
    // gives 10 + 1, the copy's call 10 + 2.
    Callable<int> object(Callable<int>::FunctionObject([&counter](int& value) { return value + ++counter; }));
    Callable<int> copy = object;
    int argument = 10;
    EXPECT_EQ(object(argument), 11);
    EXPECT_EQ(copy(argument), 12);
    EXPECT_EQ(copy.GetForm(), Callable<int>::kFunctionObject);

    Callable<int> plain([](int& value, void* context) { return value * *static_cast<int*>(context); }, &argument);
    // The context is counter, which the two calls above left at 2, hence 2 - 10 below.
    Callable<int> contextFirst([](void* context, int& value) { return *static_cast<int*>(context) - value; }, &counter);
    EXPECT_EQ(plain(argument), 100);
    EXPECT_EQ(contextFirst(argument), 2 - 10);
    EXPECT_EQ(Callable<int>()(argument), 0);
    // Wrapping an empty function object counts as having no target, just like a default Callable.
    EXPECT_FALSE(Callable<int>(Callable<int>::FunctionObject()).HasTarget());
}

// The identity messages themselves are served in the tests of the loaded library
// (tests/integration/IdentityMessagesTest.cpp), where the back ends are doubles.
TEST(LibraryHandler, IdentityNamesMatchOnlyInTheirOwnCase) {
    TevSDKIdentityWrapperMessageHandler handler;
    EXPECT_EQ(Answer(handler, "getuserid"), kCodeTwoAnswer);
    EXPECT_EQ(Answer(handler, "LOGIN"), kCodeTwoAnswer);
    EXPECT_EQ(handler.Initialize(nullptr), 0);
    EXPECT_EQ(handler.Finalize(), 0);
    // A second Finalize, with nothing left to end, must report success as well.
    EXPECT_EQ(handler.Finalize(), 0);
}

}  // namespace

}  // namespace tev
