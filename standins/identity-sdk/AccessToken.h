#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct TokenClaims {
    std::string issuer;
    std::string subject;
    std::string audience;
    std::string scope;
    std::int64_t issuedAt = 0;  // seconds since 1970
    std::int64_t expiresAt = 0;
    std::string tokenId;
};

// header.payload.signature, each part Base64url: {"alg":"HS256","typ":"JWT"}, the claims
// (iss, sub, aud, scope, iat, exp, jti) and their HMAC-SHA256 with the key. Empty when the
// signature could not be made.
std::string MakeAccessToken(const TokenClaims& claims, const std::vector<std::uint8_t>& key);

}  // namespace standin
