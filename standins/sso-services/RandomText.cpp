#include "RandomText.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Base64Encode.h"
#include "platform/SecureRandom.h"

namespace Quandrel::WebServices::Standin {

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (!platform::FillSecureRandom(bytes.data(), bytes.size())) {
        throw std::runtime_error("the system's random source failed");
    }
    return bytes;
}

}  // namespace

std::string RandomBase64Url(std::size_t bytes) {
    const std::vector<std::uint8_t> random = RandomBytes(bytes);
    return Base64UrlEncode(random.data(), random.size());
}

std::string RandomHex(std::size_t bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : RandomBytes(bytes)) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace Quandrel::WebServices::Standin
