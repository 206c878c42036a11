// The requests served by the identity SDK: who is signed in, the access token, and a waited,
// cancellable sign-in or sign-out.
#include <atomic>

#include "core/Logger.h"
#include "identity/AnswerWriters.h"
#include "identity/BufferPool.h"
#include "identity/IDSDKWrapper.h"
#include "platform/Clock.h"
#include "util/Time.h"
#include "util/WaitUntil.h"

namespace tev {

namespace {

constexpr char kUserBufferName[] = "ui";
constexpr std::int32_t kUserBufferSize = 64;
constexpr char kTokenBufferName[] = "at";
constexpr std::int32_t kTokenBufferSize = 4096;
// The user query of a wait only tells whether the change failed; its text is not read.
constexpr char kWaitUserBufferName[] = "wait";
constexpr std::int64_t kLongestTokenWait = 15000;
constexpr char kProviderName[] = "Identity";

// Shared by every wait in the process: a cancel ends all that run.
std::atomic<bool> gSignInCancelled{false};
// Unlike a cancel, no wait that starts clears it.
std::atomic<bool> gRequestWaitsStopped{false};

std::int32_t CodeOrNoCode(std::int32_t code) { return code == 0 ? kIdsdkNoCode : code; }

std::int64_t MillisecondsSince(std::uint64_t start) {
    return static_cast<std::int64_t>(platform::MonotonicMilliseconds() - start);
}

// Asks the SDK to write into the pool's named buffer, doubling it while the SDK answers that it
// is too small, up to the largest buffer. The size is the buffer's size from then on.
template <typename Ask>
std::int32_t AskWithGrowingBuffer(BufferPool& pool, const char* name, std::int32_t& size, const Ask& ask) {
    std::int32_t code = CodeOrNoCode(ask(pool.Get(name, size)));
    while (code == kIdsdkBufferTooSmall && size < kIdsdkLargestBuffer) {
        size = size > kIdsdkLargestBuffer / 2 ? kIdsdkLargestBuffer : size * 2;
        code = CodeOrNoCode(ask(pool.Get(name, size)));
    }
    return code;
}

// The user query into a fresh record around the pool's buffer.
std::int32_t AskUserInfo(BufferPool& pool, const char* name, std::int32_t& size) {
    return AskWithGrowingBuffer(pool, name, size, [](IdsdkBuffer buffer) {
        IdsdkUserInfo info;
        info.userId = buffer;
        return IDSDKWrapper::GetUserInfo(&info);
    });
}

// The SDK's code when its user query reports a failure: not success, not a buffer too small
// for the user (someone is signed in), not "nobody signed in yet", and not the missing code of
// an SDK that cannot tell.
std::int32_t SignInFailure(BufferPool& pool) {
    IdsdkUserInfo info;
    info.userId = pool.Get(kWaitUserBufferName, kUserBufferSize);
    const std::int32_t code = IDSDKWrapper::GetUserInfo(&info);
    if (code == 0 || code == kIdsdkSuccess || code == kIdsdkBufferTooSmall || code == kIdsdkNotSignedIn) return 0;
    return code;
}

}  // namespace

void CancelSignInWaits() { gSignInCancelled.store(true); }

bool SignInWaitsCancelled() { return gSignInCancelled.load(); }

void StopRequestWaits(bool stopped) { gRequestWaitsStopped.store(stopped); }

std::int32_t FetchAccessToken(BufferPool& pool, JsonValue& answer, std::int64_t maximumWait) {
    if (maximumWait < 1 || maximumWait > kLongestTokenWait) maximumWait = kLongestTokenWait;
    LogMessage(kLogInfo, "IDSDKWrapper::GetUserID - access token fetch start - max wait %s",
               FormatDuration(maximumWait).c_str());
    const std::uint64_t start = platform::MonotonicMilliseconds();
    std::int32_t code = kIdsdkNoCode;
    bool ready = false;
    std::int32_t size = kTokenBufferSize;
    const WaitCondition tokenIsReady(WaitCondition::FunctionObject([&](void*&) {
        code = AskWithGrowingBuffer(pool, kTokenBufferName, size,
                                    [](IdsdkBuffer buffer) { return IDSDKWrapper::GetToken(&buffer); });
        if (code != kIdsdkSuccess) return gRequestWaitsStopped.load();
        SetAccessToken(answer, ReadBufferText(pool.Get(kTokenBufferName, size)));
        ready = true;
        return true;
    }));
    WaitUntil(tokenIsReady, nullptr, maximumWait);
    std::int64_t elapsed = MillisecondsSince(start);
    if (elapsed < 1) elapsed = 0;
    LogMessage(kLogInfo, "IDSDKWrapper::GetUserID - access token fetch end - actual wait %s %s",
               FormatDuration(elapsed).c_str(), ready ? "" : "timeout");
    return code;
}

std::int32_t WaitForLoginChange(bool signingOut, std::int64_t limitMilliseconds) {
    gSignInCancelled.store(false);
    const std::uint64_t start = platform::MonotonicMilliseconds();
    const char* what = signingOut ? "logout" : "login";
    LogMessage(kLogDebug, "IDSDKWrapper::Login: waiting for %s to complete", what);
    // The cancel is looked at first, so that a cancelled wait asks nothing more of an SDK that
    // may be on its way out.
    const auto cancelled = [] { return gSignInCancelled.load() || gRequestWaitsStopped.load(); };
    BufferPool pool;
    std::int32_t failure = 0;
    const WaitCondition changed(WaitCondition::FunctionObject([&](void*&) {
        if (cancelled() || IDSDKWrapper::GetBoolean(kIdsdkBooleanSignedIn) != signingOut) return true;
        // A cancel that came while the SDK answered: finalisation may be unloading it.
        if (cancelled()) return true;
        failure = SignInFailure(pool);
        return failure != 0;
    }));
    WaitUntil(changed, nullptr, limitMilliseconds);
    std::int64_t elapsed = MillisecondsSince(start);
    if (elapsed < 1000) elapsed = 0;
    const char* outcome = failure != 0 ? "failed" : cancelled() ? "cancelled" : "completed";
    LogMessage(kLogDebug, "IDSDKWrapper::Login: %s to %s in %s", what, outcome, FormatDuration(elapsed).c_str());
    return failure;
}

std::int32_t IDSDKWrapper::GetUserID(JsonValue& answer) {
    const JsonValue request = answer;
    const bool wantsToken = request.HasMember("access_token");
    answer = JsonValue();
    const std::int32_t initCode = Init(request);
    if (initCode != 0) return initCode;
    if (!GetBoolean(kIdsdkBooleanSignedIn)) {
        LogMessage(kLogError, "IDSDKWrapper::GetUserID user is not logged in yet");
        return 0;
    }
    BufferPool pool;
    std::int32_t userSize = kUserBufferSize;
    const std::int32_t userCode = AskUserInfo(pool, kUserBufferName, userSize);
    std::int32_t result = 0;
    if (userCode == kIdsdkSuccess) {
        // Read through the pool's own descriptor: the SDK may have written over the record's.
        SetUserInfo(answer, ReadBufferText(pool.Get(kUserBufferName, userSize)), true, kProviderName);
    } else {
        LogMessage(kLogError, "IDSDKWrapper: idsdk_get_user_info failed with %d", userCode);
        result = userCode;
    }
    if (wantsToken) {
        const std::int32_t tokenCode = FetchAccessToken(pool, answer, request.Get("_timeout").AsInt64());
        if (tokenCode != kIdsdkSuccess)
            LogMessage(kLogError, "IDSDKWrapper: idsdk_get_token failed with %d", tokenCode);
    }
    return result;
}

std::int32_t IDSDKWrapper::Login(JsonValue& answer) {
    if (answer.HasMember("_cancel")) {
        LogMessage(kLogDebug, "IDSDKWrapper: Cancelling wait");
        CancelSignInWaits();
        return 0;
    }
    const std::int32_t initCode = Init(answer);
    if (initCode != 0) return initCode;
    const bool wasSignedIn = GetBoolean(kIdsdkBooleanSignedIn);
    const bool signOut = answer.HasMember("logged_in") && !answer.Get("logged_in").AsBool();
    if (wasSignedIn) {
        if (!signOut) return GetUserID(answer);
        const std::int32_t code = CodeOrNoCode(Logout());
        if (code != kIdsdkSuccess) {
            LogMessage(kLogError, "IDSDKWrapper: idsdk_logout failed with %d", code);
            return code;
        }
    } else {
        if (signOut) return GetUserID(answer);
        const std::int32_t code = CallCode("idsdk_login");
        if (code != kIdsdkSuccess) {
            LogMessage(kLogError, "IDSDKWrapper: idsdk_login failed with %d", code);
            // The answer still tells who is signed in, but the sign-in itself failed.
            const std::int32_t userCode = GetUserID(answer);
            return userCode != 0 ? userCode : code;
        }
    }
    const std::int64_t limit = answer.HasMember("wait") ? answer.Get("wait").AsInt64() : -1;
    const std::int32_t failure = WaitForLoginChange(signOut, limit);
    if (failure != 0)
        LogMessage(kLogError, "IDSDKWrapper: %s failed with %d", signOut ? "idsdk_logout" : "idsdk_login", failure);
    if (signOut) return failure;
    const std::int32_t userCode = GetUserID(answer);
    return userCode != 0 ? userCode : failure;
}

}  // namespace tev
