#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The signature algorithms an ID token may carry: RSASSA-PKCS1-v1_5, RSASSA-PSS and ECDSA of
// JWA (RFC 7518) and EdDSA with Ed25519 (RFC 8037). Never "none" nor a MAC: a public client has
// no secret that a MAC could prove.
enum class JwsAlgorithm { kRs256, kRs384, kRs512, kPs256, kPs384, kPs512, kEs256, kEs384, kEs512, kEdDsa };

enum class JwsDigest { kSha256, kSha384, kSha512, kNone };

struct JwsAlgorithmFacts {
    JwsAlgorithm algorithm;
    const char* name;      // as a JOSE header and a discovery document write it
    const char* keyType;   // the JWK's "kty"
    const char* curve;     // the JWK's "crv" (EC, OKP); empty for RSA
    std::size_t keyBytes;  // the size of an EC coordinate or an OKP key; 0 for RSA
    JwsDigest digest;      // kNone: EdDSA hashes inside the algorithm
    bool pss;
};

// The algorithm of that name; none for any other name.
std::optional<JwsAlgorithm> JwsAlgorithmNamed(std::string_view name);
const JwsAlgorithmFacts& FactsOf(JwsAlgorithm algorithm);

// The names of the algorithms, space-separated, for a log line.
std::string JwsAlgorithmNames(const std::vector<JwsAlgorithm>& algorithms);

}  // namespace standin
