#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sso/IRsaCryptor.h"

namespace Quandrel::WebServices {

// The cryptor on OpenSSL 3's EVP interface, with the contract of the CryptoAPI one: the same
// checks, buffer rules, piece sizes and failure texts, whose code part is OpenSSL's error code
// and reason. Construction never fails: a key that does not import is missing, with the reason
// in the last-error text. Not thread-safe; callers reach it through a SafeCryptor.
class OpenSslCryptor : public IRsaCryptor {
public:
    OpenSslCryptor(const std::string& privateKeyText, const std::string& publicKeyText, const std::string& aesKeyText,
                   const std::string& aesIvText);
    ~OpenSslCryptor() override;
    OpenSslCryptor(const OpenSslCryptor&) = delete;
    OpenSslCryptor& operator=(const OpenSslCryptor&) = delete;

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
    struct PkeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

    bool ImportPrivateKey(const std::string& text);
    bool ImportPublicKey(const std::string& text);
    bool ImportAesKey(const std::string& keyText, const std::string& ivText);
    bool ImportRsaKey(const std::string& text, bool isPrivate, Pkey& key, std::uint64_t& lengthBits,
                      std::u16string& failure);
    bool LoadAesKey(const std::string& keyText, const std::string& ivText, std::u16string& failure);
    bool DecryptKeyText(const std::string& text, std::uint8_t* plain, std::size_t size, std::u16string& failure);
    bool TransformAes(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                      std::size_t& written, bool encrypt);
    // Records the failure with the root cause from OpenSSL's error queue, then empties it.
    void Fail(const char16_t* prefix);

    Pkey publicKey_;
    Pkey privateKey_;
    std::uint64_t keyLengthBits_ = 1024;
    bool hasAesKey_ = false;
    std::array<std::uint8_t, 32> aesKey_{};
    std::array<std::uint8_t, 16> aesIv_{};
    std::u16string lastError_;
};

}  // namespace Quandrel::WebServices
