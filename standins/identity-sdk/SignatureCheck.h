#pragma once

#include <string>

// The digest and the two JWS signature checks an ID token needs (OpenSSL EVP off Windows,
// BCrypt on Windows). Numbers are unsigned big-endian byte strings, as a JWK holds them.
namespace standin {

// The 32 bytes of SHA-256 of the data; empty on failure.
std::string Sha256(const std::string& data);

// RSASSA-PKCS1-v1_5 with SHA-256 under the public key (modulus, exponent).
bool VerifyRs256(const std::string& modulus, const std::string& exponent, const std::string& data,
                 const std::string& signature);

// ECDSA on P-256 with SHA-256 under the public point (x, y); the signature is r and s, 32
// bytes each, as JWS writes it.
bool VerifyEs256(const std::string& x, const std::string& y, const std::string& data, const std::string& signature);

}  // namespace standin
