#pragma once

// A class library may throw from any member. The members named in the environment variable
// TEV_VENDOR_SSO_SERVICES_THROW (names separated by ',', as "WebServicesManager::GetInstance")
// throw std::runtime_error when they are called; constructors are named as
// "OAuth2Token::OAuth2Token". Read at every call, so a test may change it between requests.

namespace Quandrel::WebServices {

inline constexpr char kThrowingMembersVariable[] = "TEV_VENDOR_SSO_SERVICES_THROW";

// Throws when the variable names the member.
void ThrowIfNamed(const char* member);

}  // namespace Quandrel::WebServices
