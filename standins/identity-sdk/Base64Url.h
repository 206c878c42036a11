#pragma once

#include <optional>
#include <string>

namespace standin {

// Base64 with the URL alphabet and no padding.
std::string Base64UrlEncode(const std::string& bytes);

// The bytes of Base64url text without padding; none for any other character or a length that
// no encoding has.
std::optional<std::string> Base64UrlDecode(const std::string& text);

}  // namespace standin
