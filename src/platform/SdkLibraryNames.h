#pragma once

// The file names of the desktop SDK's outside libraries on this target, in one place.
namespace platform {

#if defined(_WIN32)
inline constexpr char16_t kIdentitySdkFileName[] = u"QndlIdentitySDK.dll";
inline constexpr char16_t kSsoServicesFileName[] = u"QnSSOServices.dll";
#else
inline constexpr char16_t kIdentitySdkFileName[] = u"libQndlIdentitySDK.so";
inline constexpr char16_t kSsoServicesFileName[] = u"libQnSSOServices.so";
#endif

}  // namespace platform
