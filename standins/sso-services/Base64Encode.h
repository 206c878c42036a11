#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quandrel::WebServices::Standin {

// Standard Base64 with '=' padding, as the login cache reader decodes it.
std::string Base64Encode(const std::uint8_t* bytes, std::size_t length);

// Base64 with the URL-safe alphabet and no padding, for token texts.
std::string Base64UrlEncode(const std::uint8_t* bytes, std::size_t length);

}  // namespace Quandrel::WebServices::Standin
