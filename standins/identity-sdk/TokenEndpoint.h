#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "SignInFailure.h"
#include "Url.h"

namespace standin {

// What the token endpoint gave.
struct TokenSet {
    std::string accessToken;
    std::string refreshToken;           // empty when none was given
    std::string idToken;                // empty when none was given
    std::int64_t expiresInSeconds = 0;  // 0 when the answer did not say

    ~TokenSet();
};

// Posts the form to the token endpoint ("the code exchange", "the refresh": purpose names it in
// a failure). An OAuth error answer is a refusal (1018, with the provider's error code); an
// answer without a bearer access token is 1018 too; out of reach is 1011 or 1012.
Failure RequestTokens(const std::string& endpoint, const FormFields& form, std::int64_t timeoutMs,
                      const std::atomic<bool>* cancel, const std::string& purpose, TokenSet& tokens);

// Asks the revocation endpoint (RFC 7009) to revoke the token; a failure is only reported.
Failure RevokeToken(const std::string& endpoint, const std::string& clientId, const std::string& token,
                    const std::string& typeHint, std::int64_t timeoutMs);

}  // namespace standin
