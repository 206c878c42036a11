#pragma once

#include <cstdint>
#include <string>

#include "sso/CryptoFailure.h"

// Failure texts every cryptor reports, whatever the platform's cryptography.
namespace Quandrel::WebServices {

inline constexpr char16_t kInvalidInputArgument[] = u"Invalid input argument";
inline constexpr char16_t kPrivateKeyIsNull[] = u"Private key is null";
inline constexpr char16_t kPublicKeyIsNull[] = u"Public key is null";
inline constexpr char16_t kInsufficientBufferSize[] = u"Insufficient buffer size";
inline constexpr char16_t kInsufficientBuffer[] = u"Insufficient buffer";
inline constexpr char16_t kFailedToImportPrivateKey[] = u"Failed to import private key: ";
inline constexpr char16_t kFailedToImportPublicKey[] = u"Failed to import public key: ";
inline constexpr char16_t kFailedToImportAesKey[] = u"Failed to import AES key: ";
inline constexpr char16_t kFailedToConvertBase64Key[] = u"Failed to import AES key: Failed to convert base64 key";

// Lower-case hexadecimal without leading zeros; 0 gives "0".
std::u16string ToHexText(std::uint32_t code);

// The step's prefix (ending in "0x"), the code as ToHexText writes it, ": " and the reason;
// "Failed to parse key" alone for a key text that could not be read.
std::u16string StepFailureText(const CryptoFailure& failure);

// The failure of an AES operation without key, naming the reason the key is missing. The
// previous text is taken without a prefix of this kind, so repeated calls do not stack it.
std::u16string MissingAesKeyText(const std::u16string& previous);

}  // namespace Quandrel::WebServices
