#pragma once

#include <cstdint>
#include <string>

#include "AuthorizationRequest.h"
#include "BackgroundSignIn.h"
#include "Browser.h"
#include "LoopbackListener.h"
#include "StandInLog.h"

// The sign-in's wait for the browser's redirect: the listener is served in short slices, so
// that a stop and the sign-in's deadline are seen at once whatever connects meanwhile.
namespace standin {

struct RedirectWaitFor {
    LoopbackListener& listener;
    BrowserLaunch& browser;
    const AuthorizationRequest& request;
    const ProviderEndpoints& endpoints;
    const std::string& redirectPath;
    std::int64_t timeoutSeconds;
};

// The redirect of this sign-in (kCode, or kFailure for one that tells the sign-in failed), or
// kFailure with no redirect within the time (1020), a failed browser (1019) or a broken
// listener (1021); kOther when stopped. Requests of no sign-in of ours are answered and
// waited past; what the listener refused is logged.
RedirectResult WaitForRedirect(const RedirectWaitFor& wait, const StopRequest& stop, StandInLog& log);

}  // namespace standin
