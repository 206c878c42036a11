#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quandrel::WebServices {

// The buffer rules of IRsaCryptor::GetLastErrorText over a cryptor's wide failure text.
std::uint32_t CopyLastErrorText(const std::u16string& lastError, char* buffer, std::size_t capacity);

}  // namespace Quandrel::WebServices
