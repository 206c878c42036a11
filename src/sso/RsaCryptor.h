#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sso/CryptoPrimitives.h"
#include "sso/IRsaCryptor.h"

namespace Quandrel::WebServices {

// The cryptor's contract over a platform's primitives: the argument and key checks, the key
// import order, the buffer rules, the AES pieces and the failure texts. Construction never
// fails: a key that does not import is missing, with the reason in the last-error text. Not
// thread-safe; callers reach it through a SafeCryptor.
class RsaCryptor : public IRsaCryptor {
public:
    // primitives must not be empty.
    RsaCryptor(std::unique_ptr<CryptoPrimitives> primitives, const std::string& privateKeyText,
               const std::string& publicKeyText, const std::string& aesKeyText, const std::string& aesIvText);
    RsaCryptor(const RsaCryptor&) = delete;
    RsaCryptor& operator=(const RsaCryptor&) = delete;

    std::size_t GetBlockSize() override;
    bool Sign(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t capacity,
              std::size_t& written) override;
    bool Verify(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                std::size_t signatureLength) override;
    bool RsaEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                    std::size_t& written) override;
    bool RsaDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                    std::size_t& written) override;
    bool AesEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                    std::size_t& written) override;
    bool AesDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                    std::size_t& written) override;
    bool ComputeHmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data,
                         std::uint32_t dataLength, std::uint8_t* output, std::size_t& written) override;
    std::uint32_t GetLastErrorText(char* buffer, std::size_t capacity) override;

private:
    // Whether the key is held, and its length in bits.
    struct RsaKey {
        bool present = false;
        std::uint64_t lengthBits = 0;
    };

    void ImportRsaKey(RsaKeyKind kind, const std::string& text, RsaKey& key, const char16_t* failurePrefix);
    void ImportAesKey(const std::string& keyText, const std::string& ivText);
    bool LoadAesKey(const std::string& keyText, const std::string& ivText, std::u16string& failure);
    // Base64 text -> RSA-decrypted bytes, into a buffer of the key part's size.
    bool DecryptKeyText(const std::string& text, SecretBytes& plain, std::u16string& failure);
    bool TransformAes(AesDirection direction, const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                      std::size_t capacity, std::size_t& written);
    bool Fail(const char16_t* text);
    bool Fail(const CryptoFailure& failure);

    const std::unique_ptr<CryptoPrimitives> primitives_;
    RsaKey privateKey_;
    RsaKey publicKey_;
    // The block size without a private key too.
    std::uint64_t keyLengthBits_ = 1024;
    bool hasAesKey_ = false;
    std::u16string lastError_;
};

}  // namespace Quandrel::WebServices
