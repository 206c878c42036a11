#pragma once

#include <cstddef>

namespace Quandrel::WebServices {

// The input check of the buffer-to-buffer operations (RSA and AES encryption and decryption).
inline bool HasBufferArguments(const void* input, std::size_t length, const void* output, std::size_t capacity) {
    return input != nullptr && length != 0 && output != nullptr && capacity != 0;
}

}  // namespace Quandrel::WebServices
