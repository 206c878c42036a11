#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

#include "JwsAlgorithm.h"

namespace standin {

// A signing key of the provider's key set (JWKS) that the stand-in can check: RSA, EC on P-256,
// P-384 or P-521, or OKP Ed25519.
struct PublicKey {
    std::string kid;
    std::string kty;                // "RSA", "EC" or "OKP"
    std::string crv;                // EC and OKP
    std::string alg;                // empty when the key does not name one
    std::string modulus, exponent;  // RSA, big-endian bytes
    std::string x, y;               // EC: the coordinates, each as long as the curve's; OKP: the key in x
};

// The usable signing keys of a key set; keys of other types, curves or uses are skipped. False
// when the text is no key set.
bool ParseKeySet(const rapidjson::Value& document, std::vector<PublicKey>& keys);

struct IdTokenExpectations {
    std::string issuer;
    std::string clientId;
    std::string nonce;
    // What the provider's discovery document lists; the platform may check fewer.
    std::vector<JwsAlgorithm> algorithms;
    std::int64_t nowSeconds = 0;
    std::int64_t skewSeconds = 0;  // also for "nbf"
};

// The checks in the order they are made; the first that fails is the one reported.
enum class IdTokenCheck {
    kValid,
    kMalformed,  // not three Base64url parts of JSON objects (at most 64 levels deep), or larger than 16 KiB
    kAlgorithm,  // not one the provider lists and the platform checks, or a critical header
    kKey,        // no key of the key set fits the header
    kSignature,
    kIssuer,
    kAudience,
    kExpired,
    kNotYetValid,  // "nbf" after now (beyond the clock skew)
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
