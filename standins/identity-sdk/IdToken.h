#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// A signing key of the provider's key set (JWKS) that the stand-in can check: RSA or EC P-256.
struct PublicKey {
    std::string kid;
    std::string kty;                // "RSA" or "EC"
    std::string alg;                // empty when the key does not name one
    std::string modulus, exponent;  // RSA, big-endian bytes
    std::string x, y;               // EC P-256, 32 bytes each
};

// The usable signing keys of a key set; keys of other types, curves or uses are skipped. False
// when the text is no key set.
bool ParseKeySet(const rapidjson::Value& document, std::vector<PublicKey>& keys);

struct IdTokenExpectations {
    std::string issuer;
    std::string clientId;
    std::string nonce;
    std::int64_t nowSeconds = 0;
    std::int64_t skewSeconds = 0;
};

// The checks in the order they are made; the first that fails is the one reported.
enum class IdTokenCheck {
    kValid,
    kMalformed,  // not three Base64url parts of JSON objects, or larger than 16 KiB
    kAlgorithm,  // neither RS256 nor ES256, or a critical header
    kKey,        // no key of the key set fits the header
    kSignature,
    kIssuer,
    kAudience,
    kExpired,
    kIssuedLater,  // issued after now (beyond the clock skew)
    kNonce,
    kSubject,
};

// For a log line: "the signature does not verify", "the audience is not this client"...
const char* DescribeIdTokenCheck(IdTokenCheck check);

// Validates the ID token as OpenID Connect asks of a client; on success claims holds its claims.
IdTokenCheck ValidateIdToken(const std::string& token, const std::vector<PublicKey>& keys,
                             const IdTokenExpectations& expected, rapidjson::Document& claims);

}  // namespace standin
