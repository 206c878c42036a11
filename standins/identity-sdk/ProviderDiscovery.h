#pragma once

#include <atomic>
#include <string>

#include "SignInFailure.h"

namespace standin {

// What a sign-in needs of the provider's discovery document.
struct ProviderEndpoints {
    std::string issuer;
    std::string authorization;
    std::string token;
    std::string jwks;
    std::string revocation;  // empty when the provider offers none
    // The provider names itself in the redirect ("iss", RFC 9207), so a redirect without it
    // is not taken.
    bool issuerInRedirect = false;
};

// Reads <issuer>/.well-known/openid-configuration. It must name exactly the configured issuer,
// endpoints that are https (or http on this machine), the code flow and, when it lists any,
// PKCE's S256. A failure is 1011, 1012 or 1013.
Failure DiscoverProvider(const std::string& issuer, std::int64_t timeoutMs, const std::atomic<bool>* cancel,
                         ProviderEndpoints& endpoints);

}  // namespace standin
