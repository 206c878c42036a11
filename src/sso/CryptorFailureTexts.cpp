#include "sso/CryptorFailureTexts.h"

namespace Quandrel::WebServices {

namespace {

constexpr char16_t kMissingAesKey[] = u"Failed to encrypt using AES. Key handle is null. ";

}  // namespace

std::u16string ToHexText(std::uint32_t code) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    do {
        text.insert(text.begin(), kDigits[code & 0xF]);
        code >>= 4;
    } while (code != 0);
    return text;
}

std::u16string CodeFailureText(const char16_t* prefix, std::uint32_t code, const std::u16string& reason) {
    return prefix + ToHexText(code) + u": " + reason;
}

std::u16string MissingAesKeyText(const std::u16string& previous) {
    const std::u16string prefix = kMissingAesKey;
    std::size_t start = 0;
    while (previous.compare(start, prefix.size(), prefix) == 0) start += prefix.size();
    return prefix + previous.substr(start);
}

}  // namespace Quandrel::WebServices
