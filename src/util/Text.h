#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tev {

// Conversions stop at the first zero unit and never fail outwardly: text the platform
// cannot convert gives an empty result.
void Utf16ToUtf8(const std::u16string& wide, std::string& narrow);
std::string Utf16ToUtf8(const std::u16string& wide);
void Utf8ToUtf16(const std::string& narrow, std::u16string& wide);
std::u16string Utf8ToUtf16(const std::string& narrow);

// Strips leading and trailing spaces, tabs, carriage returns and line feeds.
std::string TrimWhitespace(const std::string& text);

// Decodes standard Base64 up to the end, the first '=' or the first character outside the
// alphabet; replaces the buffer's contents and returns the number of bytes decoded.
std::size_t Base64Decode(const std::string& encoded, std::vector<std::uint8_t>& bytes);

}  // namespace tev
