#pragma once

#include <cstdint>

// Every code the stand-in returns (README.md lists them for users).
namespace standin {

constexpr std::int32_t kSuccess = 1000;
constexpr std::int32_t kNotInitialized = 1001;
constexpr std::int32_t kInvalidArgument = 1002;
constexpr std::int32_t kBufferTooSmall = 1003;
constexpr std::int32_t kNotSignedIn = 1004;
constexpr std::int32_t kTokenNotReady = 1005;
constexpr std::int32_t kNoProductConfig = 1006;
constexpr std::int32_t kStateUnavailable = 1007;
constexpr std::int32_t kSettingsInvalid = 1008;
constexpr std::int32_t kProfileInvalid = 1009;
constexpr std::int32_t kInternalFailure = 1010;
// The sign-in against an OpenID Connect provider.
constexpr std::int32_t kProviderUnreachable = 1011;
constexpr std::int32_t kTlsCheckFailed = 1012;
constexpr std::int32_t kDiscoveryInvalid = 1013;
constexpr std::int32_t kConsentRefused = 1014;
constexpr std::int32_t kAuthorizationRefused = 1015;
constexpr std::int32_t kStateMismatch = 1016;
constexpr std::int32_t kIdTokenInvalid = 1017;
constexpr std::int32_t kTokenEndpointRefused = 1018;
constexpr std::int32_t kBrowserFailed = 1019;
constexpr std::int32_t kSignInTimedOut = 1020;
constexpr std::int32_t kListenerFailed = 1021;

}  // namespace standin
