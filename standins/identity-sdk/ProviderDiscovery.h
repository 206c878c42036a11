#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "JwsAlgorithm.h"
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
    // The ID token algorithms the provider lists that this platform checks.
    std::vector<JwsAlgorithm> idTokenAlgorithms;
};

// Reads <issuer>/.well-known/openid-configuration. It must name exactly the configured issuer,
// endpoints that are https (or http on this machine), the code flow, when it lists any, PKCE's
// S256, and an ID token algorithm this platform checks (RS256 when it lists none). A failure is
// 1011, 1012 or 1013.
Failure DiscoverProvider(const std::string& issuer, std::int64_t timeoutMs, const std::atomic<bool>* cancel,
                         ProviderEndpoints& endpoints);

}  // namespace standin
