#pragma once

#include <memory>
#include <mutex>

#include "sso/IRsaCryptor.h"

namespace Quandrel::WebServices {

// Serialises every operation on a cryptor that is not thread-safe itself. The mutex is
// recursive, so an operation may call back into the same SafeCryptor on its own thread.
class SafeCryptor : public IRsaCryptor {
public:
    // inner must not be empty.
    explicit SafeCryptor(std::shared_ptr<IRsaCryptor> inner);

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
    const std::shared_ptr<IRsaCryptor> inner_;
    std::recursive_mutex mutex_;
};

}  // namespace Quandrel::WebServices
