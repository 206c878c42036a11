#include "sso/CryptorFailureTexts.h"

namespace Quandrel::WebServices {

namespace {

constexpr char16_t kMissingAesKey[] = u"Failed to encrypt using AES. Key handle is null. ";

// The names are CryptoAPI's on every target, so that a failure reads the same everywhere.
const char16_t* StepPrefix(CryptoStep step) {
    switch (step) {
        case CryptoStep::ParseKey:
            break;
        case CryptoStep::AcquireContext:
            return kAcquireContextFailed;
        case CryptoStep::DecodeBlob:
            return kDecodeBlobFailed;
        case CryptoStep::ImportKey:
            return kImportKeyFailed;
        case CryptoStep::GetKeyLength:
            return kGetKeyLengthFailed;
        case CryptoStep::ImportAesKey:
            return kImportAesKeyFailed;
        case CryptoStep::CreateHash:
            return kCreateHashFailed;
        case CryptoStep::HashData:
            return kHashDataFailed;
        case CryptoStep::SignHash:
            return kSignHashFailed;
        case CryptoStep::VerifySignature:
            return kVerifySignatureFailed;
        case CryptoStep::Encrypt:
            return kEncryptFailed;
        case CryptoStep::Decrypt:
            return kDecryptFailed;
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

std::u16string CodeFailureText(const char16_t* prefix, std::uint32_t code, const std::u16string& reason) {
    return prefix + ToHexText(code) + u": " + reason;
}

std::u16string StepFailureText(const CryptoFailure& failure) {
    const char16_t* prefix = StepPrefix(failure.step);
    if (prefix == nullptr) return kFailedToParseKey;
    return CodeFailureText(prefix, failure.code, failure.reason);
}

std::u16string MissingAesKeyText(const std::u16string& previous) {
    const std::u16string prefix = kMissingAesKey;
    std::size_t start = 0;
    while (previous.compare(start, prefix.size(), prefix) == 0) start += prefix.size();
    return prefix + previous.substr(start);
}

}  // namespace Quandrel::WebServices
