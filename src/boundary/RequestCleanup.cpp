#include "boundary/RequestCleanup.h"

#include "boundary/RequestGuard.h"
#include "core/Logger.h"
#include "identity/IDSDKWrapper.h"
#include "util/ErrorText.h"

namespace tev {

namespace {

// Inside a catch block of a destructor: nothing may leave it, not even a failure to log.
void ReportCleanupFailure(const char* failure) noexcept {
    try {
        LogMessage(kLogWarn, "%s %s", failure, GetErrorText(CurrentExceptionCode()).c_str());
    } catch (...) {
    }
}

}  // namespace

IdentitySdkRequestScope::IdentitySdkRequestScope() { IDSDKWrapper::BeginRequest(); }

IdentitySdkRequestScope::~IdentitySdkRequestScope() {
    try {
        IDSDKWrapper::EndRequest();
    } catch (...) {
        ReportCleanupFailure("Failed to de-initialise the identity SDK");
    }
}

SsoServicesRequestScope::~SsoServicesRequestScope() {
    try {
        adapter_.ReleaseWebServicesUI();
    } catch (...) {
        ReportCleanupFailure("Failed to release the SSO user interface");
    }
}

}  // namespace tev
