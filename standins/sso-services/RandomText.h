#pragma once

#include <cstddef>
#include <string>

namespace Quandrel::WebServices::Standin {

// Bytes from the system's cryptographic random source, written as URL-safe Base64 (for tokens)
// or as hexadecimal (for challenges). Throws std::runtime_error when the source fails.
std::string RandomBase64Url(std::size_t bytes);
std::string RandomHex(std::size_t bytes);

}  // namespace Quandrel::WebServices::Standin
