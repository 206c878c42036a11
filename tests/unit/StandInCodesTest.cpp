// The header names the identity SDK's codes as the embedded stand-in returns them.
#include <gtest/gtest.h>

#include "StandInCodes.h"
#include "TevSDKIdentityWrapper.h"

namespace {

TEST(HeaderResultCodes, NameEachCodeOfTheStandInIdentitySdk) {
    struct Case {
        std::int32_t standIn;
        TevSDK_ReturnCode header;
    };
    const Case cases[] = {
        {standin::kNotInitialized, TEVSDK_IDSDK_NOT_INITIALIZED},
        {standin::kInvalidArgument, TEVSDK_IDSDK_INVALID_ARGUMENT},
        {standin::kBufferTooSmall, TEVSDK_IDSDK_BUFFER_TOO_SMALL},
        {standin::kNotSignedIn, TEVSDK_IDSDK_NOT_SIGNED_IN},
        {standin::kTokenNotReady, TEVSDK_IDSDK_TOKEN_NOT_READY},
        {standin::kNoProductConfig, TEVSDK_IDSDK_NO_PRODUCT_CONFIG},
        {standin::kStateUnavailable, TEVSDK_IDSDK_STATE_UNAVAILABLE},
        {standin::kSettingsInvalid, TEVSDK_IDSDK_SETTINGS_INVALID},
        {standin::kProfileInvalid, TEVSDK_IDSDK_PROFILE_INVALID},
        {standin::kInternalFailure, TEVSDK_IDSDK_INTERNAL_FAILURE},
        {standin::kProviderUnreachable, TEVSDK_IDSDK_PROVIDER_UNREACHABLE},
        {standin::kTlsCheckFailed, TEVSDK_IDSDK_TLS_CHECK_FAILED},
        {standin::kDiscoveryInvalid, TEVSDK_IDSDK_DISCOVERY_INVALID},
        {standin::kConsentRefused, TEVSDK_IDSDK_CONSENT_REFUSED},
        {standin::kAuthorizationRefused, TEVSDK_IDSDK_AUTHORIZATION_REFUSED},
        {standin::kStateMismatch, TEVSDK_IDSDK_STATE_MISMATCH},
        {standin::kIdTokenInvalid, TEVSDK_IDSDK_ID_TOKEN_INVALID},
        {standin::kTokenEndpointRefused, TEVSDK_IDSDK_TOKEN_ENDPOINT_REFUSED},
        {standin::kBrowserFailed, TEVSDK_IDSDK_BROWSER_FAILED},
        {standin::kSignInTimedOut, TEVSDK_IDSDK_SIGN_IN_TIMED_OUT},
        {standin::kListenerFailed, TEVSDK_IDSDK_LISTENER_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standIn);
        EXPECT_EQ(c.standIn, static_cast<std::int32_t>(c.header));
        // Equal numbers are not enough: the lookup works from the bare number, so a code that has
        // its constant but no entry in the name function fails here.
        EXPECT_NE(TevSDK_ReturnCodeName(c.standIn), nullptr);
    }
    // Null is how the lookup says that a number has no name, and success must stay among those.
    EXPECT_EQ(TevSDK_ReturnCodeName(standin::kSuccess), nullptr) << "the SDK's success never reaches a host";
}

}  // namespace
