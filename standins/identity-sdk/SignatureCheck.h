#pragma once

#include <string>

#include "JwsAlgorithm.h"

// The digest and the JWS signature checks an ID token needs (OpenSSL EVP off Windows, BCrypt on
// Windows). Numbers are unsigned big-endian byte strings, as a JWK holds them.
namespace standin {

// The 32 bytes of SHA-256 of the data; empty on failure.
std::string Sha256(const std::string& data);

// Whether this platform's cryptography checks the algorithm at all.
bool PlatformVerifies(JwsAlgorithm algorithm);

// RSASSA-PKCS1-v1_5 (RS*) or RSASSA-PSS with a salt as long as the digest (PS*) under the public
// key (modulus, exponent).
bool VerifyRsa(JwsAlgorithm algorithm, const std::string& modulus, const std::string& exponent, const std::string& data,
               const std::string& signature);

// ECDSA (ES256 on P-256, ES384 on P-384, ES512 on P-521) under the public point (x, y); the
// signature is r and s, each as long as a coordinate, as JWS writes it.
bool VerifyEcdsa(JwsAlgorithm algorithm, const std::string& x, const std::string& y, const std::string& data,
                 const std::string& signature);

// Ed25519 under the 32-byte public key.
bool VerifyEd25519(const std::string& publicKey, const std::string& data, const std::string& signature);

}  // namespace standin
