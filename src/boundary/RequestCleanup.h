#pragma once

#include "sso/SsoServicesAdapter.h"

namespace tev {

// The clean-up after one identity request, bound to the request's scope so that it also runs
// when the request ends with an exception or a processor fault. A clean-up that fails is
// logged at WARN and dropped: it runs while the first failure may still be unwinding, and that
// failure, or the back end's own result, gives the answer.

// One request's use of the identity SDK: the end of the last request that runs
// de-initialises what the requests initialised, and nothing else.
class IdentitySdkRequestScope {
public:
    IdentitySdkRequestScope();
    ~IdentitySdkRequestScope();
    IdentitySdkRequestScope(const IdentitySdkRequestScope&) = delete;
    IdentitySdkRequestScope& operator=(const IdentitySdkRequestScope&) = delete;
};

// Shuts the SSO services library's user-interface manager down.
class SsoServicesRequestScope {
public:
    explicit SsoServicesRequestScope(SsoServicesAdapter& adapter) : adapter_(adapter) {}
    ~SsoServicesRequestScope();
    SsoServicesRequestScope(const SsoServicesRequestScope&) = delete;
    SsoServicesRequestScope& operator=(const SsoServicesRequestScope&) = delete;

private:
    SsoServicesAdapter& adapter_;
};

}  // namespace tev
