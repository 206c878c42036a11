#include "sso/CryptorFailureTexts.h"

namespace Quandrel::WebServices {

namespace {

constexpr char16_t kMissingAesKey[] = u"Failed to encrypt using AES. Key handle is null. ";
constexpr char16_t kFailedToParseKey[] = u"Failed to parse key";

// Each ends in "0x" for the code that follows. The names are CryptoAPI's on every target, so
// that a failure reads the same everywhere.
const char16_t* StepPrefix(CryptoStep step) {
    switch (step) {
        case CryptoStep::ParseKey:  // a text of its own, without code
            break;
        case CryptoStep::AcquireContext:
            return u"Failed to acquire context: 0x";
        case CryptoStep::DecodeBlob:
            return u"Failed to decode blob: 0x";
        case CryptoStep::ImportKey:
            return u"Failed to import key: 0x";
        case CryptoStep::GetKeyLength:
            return u"Failed to get key length: 0x";
        case CryptoStep::ImportAesKey:
            return u"Failed to import AES key: 0x";
        case CryptoStep::CreateHash:
            return u"CryptCreateHash failed: 0x";
        case CryptoStep::HashData:
            return u"CryptHashData failed: 0x";
        case CryptoStep::SignHash:
            return u"CryptSignHash failed: 0x";
        case CryptoStep::VerifySignature:
            return u"CryptVerifySignature failed: 0x";
        case CryptoStep::Encrypt:
            return u"CryptEncrypt failed: 0x";
        case CryptoStep::Decrypt:
            return u"CryptDecrypt failed: 0x";
    }
    return nullptr;
}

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

std::u16string StepFailureText(const CryptoFailure& failure) {
    const char16_t* prefix = StepPrefix(failure.step);
    if (prefix == nullptr) return kFailedToParseKey;
    return prefix + ToHexText(failure.code) + u": " + failure.reason;
}

std::u16string MissingAesKeyText(const std::u16string& previous) {
    const std::u16string prefix = kMissingAesKey;
    std::size_t start = 0;
    while (previous.compare(start, prefix.size(), prefix) == 0) start += prefix.size();
    return prefix + previous.substr(start);
}

}  // namespace Quandrel::WebServices
