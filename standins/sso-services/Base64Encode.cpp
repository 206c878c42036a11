#include "Base64Encode.h"

namespace Quandrel::WebServices::Standin {

namespace {

std::string Encode(const std::uint8_t* bytes, std::size_t length, const char* alphabet, bool pad) {
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t left = length - i;
        const std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                    (left > 1 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0u) |
                                    (left > 2 ? static_cast<std::uint32_t>(bytes[i + 2]) : 0u);
        text += alphabet[group >> 18 & 0x3F];
        text += alphabet[group >> 12 & 0x3F];
        if (left > 1) {
            text += alphabet[group >> 6 & 0x3F];
        } else if (pad) {
            text += '=';
        }
        if (left > 2) {
            text += alphabet[group & 0x3F];
        } else if (pad) {
            text += '=';
        }
    }
    return text;
}

}  // namespace

std::string Base64Encode(const std::uint8_t* bytes, std::size_t length) {
    return Encode(bytes, length, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string Base64UrlEncode(const std::uint8_t* bytes, std::size_t length) {
    return Encode(bytes, length, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

}  // namespace Quandrel::WebServices::Standin
