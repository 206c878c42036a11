/*
 * Answers the user-ID and login messages through the identity SDK or the SSO services adapter, as
 * each request selects. The handlers assign the input to the output and pass on that one value, so
 * it is both the request read and the answer filled. Only the user-ID path falls back on the login
 * cache.
 */
#include "boundary/IdentityRequests.h"

#include "boundary/RequestCleanup.h"
#include "boundary/RequestGuard.h"
#include "core/Logger.h"
#include "identity/AnswerWriters.h"
#include "identity/IDSDKWrapper.h"
#include "sso/LoginCache.h"
#include "sso/SsoServicesAdapter.h"

namespace tev {

namespace {

constexpr char kCacheProviderName[] = "Hx";

bool UsesIdentitySdk(const JsonValue& request) { return request.HasMember("idsdk"); }

// The login cache's user (and, when asked for and stored, its token); always 0, since the
// cache may hold nothing.
std::int32_t CompleteFromLoginCache(JsonValue& answer, bool wantsToken) {
    LogMessage(kLogDebug, "Reading user info from cache");
    const bool tokenStored = HasCachedToken();
    SetUserInfo(answer, TextValue(GetCachedUserId()), true, kCacheProviderName);
    if (wantsToken && tokenStored) SetAccessToken(answer, TextValue(GetCachedAccessToken()));
    return 0;
}

std::int32_t GetUserId(JsonValue& answer) {
    // Read first, while the value still holds the request.
    const bool wantsToken = answer.HasMember("access_token");
    if (UsesIdentitySdk(answer)) {
        const IdentitySdkRequestScope cleanup;
        return IDSDKWrapper::GetUserID(answer);
    }
    std::int32_t code = 0;
    {
        SsoServicesAdapter adapter;
        // Declared after the adapter it refers to, so it is destroyed first; both are gone before
        // the cache is read.
        const SsoServicesRequestScope cleanup(adapter);
        code = adapter.GetUserID(answer);
    }
    // A true answer that lacks a requested access_token also goes to the cache, and the adapter's
    // code gives way to 0.
    if (!answer.AsBool() || (wantsToken && !answer.HasMember("access_token")))
        return CompleteFromLoginCache(answer, wantsToken);
    return code;
}

std::int32_t Login(JsonValue& answer) {
    if (UsesIdentitySdk(answer)) {
        const IdentitySdkRequestScope cleanup;
        return IDSDKWrapper::Login(answer);
    }
    SsoServicesAdapter adapter;
    const SsoServicesRequestScope cleanup(adapter);
    // The result is computed before the scope, then the adapter, are destroyed.
    return adapter.Login(answer);
}

}  // namespace

std::int32_t HandleGetUserID(void*, MessageRequest& request) {
    request.output = request.input;
    return RunGuarded("Failed to get user_id", [&] { return GetUserId(request.output); });
}

std::int32_t HandleLogin(void*, MessageRequest& request) {
    request.output = request.input;
    return RunGuarded("Failed to login", [&] { return Login(request.output); });
}

}  // namespace tev
