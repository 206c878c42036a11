#pragma once

#include <cstddef>
#include <cstdint>

namespace Quandrel::WebServices {

// The cryptor behind the signing callback and the login cache reader: RSA PKCS#1 v1.5 (SHA-1
// signatures), AES-256-CBC with the built-in key and IV, HMAC-SHA1. RSA signatures and
// ciphertexts are big-endian at this interface. `written` receives the bytes produced. A false
// result leaves its reason in the last-error text, except from ComputeHmacSha1.
class IRsaCryptor {
public:
    virtual ~IRsaCryptor() = default;

    // RSA key length in bytes.
    virtual std::size_t GetBlockSize() = 0;
    virtual bool Sign(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t capacity,
                      std::size_t& written) = 0;
    virtual bool Verify(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                        std::size_t signatureLength) = 0;
    virtual bool RsaEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) = 0;
    virtual bool RsaDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) = 0;
    virtual bool AesEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) = 0;
    virtual bool AesDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) = 0;
    // The output must hold 20 bytes; keys longer than 128 bytes are refused.
    virtual bool ComputeHmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data,
                                 std::uint32_t dataLength, std::uint8_t* output, std::size_t& written) = 0;
    // With a null buffer, the text's length in UTF-16 units; otherwise the UTF-8 text and its
    // NUL when both fit (returns the length in bytes), else an empty buffer and 0.
    virtual std::uint32_t GetLastErrorText(char* buffer, std::size_t capacity) = 0;
};

}  // namespace Quandrel::WebServices
