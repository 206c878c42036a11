#pragma once

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <cstdint>
#include <string>

#include "sso/IRsaCryptor.h"

namespace Quandrel::WebServices {

// The cryptor on the Windows CryptoAPI. Construction never fails: a key that does not import
// is missing, with the reason in the last-error text. Not thread-safe; callers reach it
// through a SafeCryptor.
class WinCryptor : public IRsaCryptor {
public:
    WinCryptor(const std::string& privateKeyText, const std::string& publicKeyText, const std::string& aesKeyText,
               const std::string& aesIvText);
    ~WinCryptor() override;
    WinCryptor(const WinCryptor&) = delete;
    WinCryptor& operator=(const WinCryptor&) = delete;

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
    bool ImportPrivateKey(const std::string& text);
    bool ImportPublicKey(const std::string& text);
    bool ImportAesKey(const std::string& keyText, const std::string& ivText);
    bool ImportRsaKey(const std::string& text, bool isPrivate, HCRYPTKEY& key, std::uint64_t& lengthBits,
                      std::u16string& failure);
    bool LoadAesKey(const std::string& keyText, const std::string& ivText, HCRYPTKEY& key, std::u16string& failure);
    // Base64 text -> RSA-decrypted bytes, into a buffer of the key part's size.
    bool DecryptKeyText(const std::string& text, std::uint8_t* plain, std::size_t size, std::u16string& failure);
    bool HashData(const std::uint8_t* data, std::size_t length, HCRYPTHASH& hash);
    bool TransformAes(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                      std::size_t& written, bool encrypt);
    bool AesEncryptPiece(HCRYPTKEY key, std::uint8_t* buffer, std::size_t piece, std::size_t size, bool final,
                         std::size_t& produced);
    bool AesDecryptPiece(HCRYPTKEY key, std::uint8_t* buffer, std::size_t piece, bool final, std::size_t& produced);

    HCRYPTPROV rsaProvider_ = 0;
    HCRYPTKEY publicKey_ = 0;
    HCRYPTKEY privateKey_ = 0;
    std::uint64_t keyLengthBits_ = 1024;
    HCRYPTPROV aesProvider_ = 0;
    // Never used directly: each AES call works on a copy, so every call starts from the IV.
    HCRYPTKEY aesKey_ = 0;
    std::u16string lastError_;
};

}  // namespace Quandrel::WebServices
