#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sso/CryptoFailure.h"
#include "sso/SecretBytes.h"

namespace Quandrel::WebServices {

inline constexpr std::size_t kAesKeySize = 32;
inline constexpr std::size_t kAesIvSize = 16;
inline constexpr std::size_t kHmacKeyLimit = 128;
inline constexpr std::size_t kSha1Size = 20;

enum class RsaKeyKind { Private, Public };
enum class AesDirection { Encrypt, Decrypt };

// The chaining state of one AES message, from the key's IV.
class AesMessage {
public:
    virtual ~AesMessage() = default;
    // Transforms the `piece` bytes of input into `out`, which has room for `room` bytes (the
    // piece and two blocks at least); `final` adds or removes the padding. produced receives the
    // bytes written there.
    virtual bool TransformPiece(const std::uint8_t* input, std::size_t piece, bool final, std::uint8_t* out,
                                std::size_t room, std::size_t& produced, CryptoFailure& failure) = 0;
};

// What each platform's cryptography does on its own handles. The cryptor checks every argument
// and key before it calls in, so pointers are valid and the needed key is present; a failure
// fills `failure`. RSA signatures and ciphertexts are big-endian here.
class CryptoPrimitives {
public:
    virtual ~CryptoPrimitives() = default;

    // Standard Base64 as the platform reads it; false for text it does not take.
    virtual bool DecodeBase64(const std::string& text, SecretBytes& bytes) = 0;
    // A PEM-armoured PKCS#1 key of that kind replaces the one held; a failed import leaves none.
    virtual bool ImportRsaKey(RsaKeyKind kind, const std::string& text, std::uint64_t& lengthBits,
                              CryptoFailure& failure) = 0;
    // kAesKeySize key bytes and kAesIvSize IV bytes for AES-256-CBC with PKCS#7 padding.
    virtual bool ImportAesKey(const std::uint8_t* key, const std::uint8_t* iv, CryptoFailure& failure) = 0;

    // PKCS#1 v1.5 over SHA-1 with the private key, into `size` bytes (the key's length).
    virtual bool SignSha1(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t size,
                          std::size_t& written, CryptoFailure& failure) = 0;
    // A signature that does not match is a failure of the step VerifySignature.
    virtual bool VerifySha1(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                            std::size_t signatureLength, CryptoFailure& failure) = 0;
    // PKCS#1 v1.5 with the public key into a zeroed `size` bytes (the key's length); `plain`
    // never shares that buffer.
    virtual bool RsaEncrypt(const std::uint8_t* plain, std::size_t length, std::uint8_t* cipher, std::size_t size,
                            std::size_t& written, CryptoFailure& failure) = 0;
    // PKCS#1 v1.5 with the private key; plain receives the whole plaintext.
    virtual bool RsaDecrypt(const std::uint8_t* cipher, std::size_t length, SecretBytes& plain,
                            CryptoFailure& failure) = 0;
    // Null when the message cannot start.
    virtual std::unique_ptr<AesMessage> StartAesMessage(AesDirection direction, CryptoFailure& failure) = 0;
    // Keys of 0 to kHmacKeyLimit bytes; reports no failure.
    virtual bool HmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data,
                          std::uint32_t dataLength, std::uint8_t (&mac)[kSha1Size]) = 0;
};

// This target's primitives: CryptoAPI on Windows, OpenSSL elsewhere.
std::unique_ptr<CryptoPrimitives> CreatePlatformPrimitives();

}  // namespace Quandrel::WebServices
