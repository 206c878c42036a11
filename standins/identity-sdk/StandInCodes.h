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

}  // namespace standin
