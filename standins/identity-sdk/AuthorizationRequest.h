#pragma once

#include <string>

#include "ProviderDiscovery.h"
#include "SignInFailure.h"

namespace standin {

// One authorization request of the code flow with PKCE: fresh random state, nonce and code
// verifier (32 bytes each), the S256 challenge, and the URL that the browser opens.
struct AuthorizationRequest {
    std::string url;
    std::string redirectUri;
    std::string state;
    std::string nonce;
    std::string codeVerifier;

    ~AuthorizationRequest();
};

// False when no random bytes or no digest could be had.
bool MakeAuthorizationRequest(const ProviderEndpoints& endpoints, const std::string& clientId, const std::string& scope,
                              const std::string& redirectUri, AuthorizationRequest& request);

// What arrived at the loopback listener.
struct RedirectResult {
    enum class Kind {
        kOther,    // not the redirect (another path, another method): answered 404, keep waiting
        kForeign,  // a redirect without this sign-in's state: answered 400, keep waiting
        kCode,     // the authorization code, for this sign-in
        kFailure,  // the redirect of a sign-in that failed
    };
    Kind kind = Kind::kOther;
    std::string code;
    Failure failure;
    // The whole HTTP answer for the browser.
    std::string answer;

    ~RedirectResult();
};

// Reads one HTTP request head that reached the listener. A request to the redirect path
// without this sign-in's state belongs to no sign-in of ours (kForeign, its failure 1016);
// with it, an error there is the user's refusal (1014, "access_denied") or another refusal
// (1015); a code is taken only with the issuer's name when the provider sends one.
RedirectResult ReadRedirect(const std::string& head, const std::string& redirectPath,
                            const AuthorizationRequest& request, const ProviderEndpoints& endpoints);

}  // namespace standin
