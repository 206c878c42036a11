#pragma once

#include <cstdint>
#include <string>

namespace Quandrel::WebServices {

// The platform call that failed, which the cryptor names in its failure text.
enum class CryptoStep {
    ParseKey,  // carries no code
    AcquireContext,
    DecodeBlob,
    ImportKey,
    GetKeyLength,
    ImportAesKey,
    CreateHash,
    HashData,
    SignHash,
    VerifySignature,
    Encrypt,
    Decrypt,
};

// A failed step with the platform's code for it and the platform's text for that code, taken
// right after the failing call, before clean-up can change what the platform reports.
struct CryptoFailure {
    CryptoStep step = CryptoStep::ParseKey;
    std::uint32_t code = 0;
    std::u16string reason;
};

}  // namespace Quandrel::WebServices
