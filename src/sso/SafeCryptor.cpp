#include "sso/SafeCryptor.h"

#include <stdexcept>

namespace Quandrel::WebServices {

SafeCryptor::SafeCryptor(std::shared_ptr<IRsaCryptor> inner) : inner_(std::move(inner)) {
    if (!inner_) throw std::invalid_argument("SafeCryptor needs a cryptor to guard");
}

std::size_t SafeCryptor::GetBlockSize() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->GetBlockSize();
}

bool SafeCryptor::Sign(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t capacity,
                       std::size_t& written) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->Sign(data, length, signature, capacity, written);
}

bool SafeCryptor::Verify(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                         std::size_t signatureLength) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->Verify(data, length, signature, signatureLength);
}

bool SafeCryptor::RsaEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                             std::size_t& written) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->RsaEncrypt(input, length, output, capacity, written);
}

bool SafeCryptor::RsaDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                             std::size_t& written) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->RsaDecrypt(input, length, output, capacity, written);
}

bool SafeCryptor::AesEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                             std::size_t& written) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->AesEncrypt(input, length, output, capacity, written);
}

bool SafeCryptor::AesDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                             std::size_t& written) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->AesDecrypt(input, length, output, capacity, written);
}

bool SafeCryptor::ComputeHmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data,
                                  std::uint32_t dataLength, std::uint8_t* output, std::size_t& written) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->ComputeHmacSha1(key, keyLength, data, dataLength, output, written);
}

std::uint32_t SafeCryptor::GetLastErrorText(char* buffer, std::size_t capacity) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->GetLastErrorText(buffer, capacity);
}

}  // namespace Quandrel::WebServices
