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
inline constexpr char16_t kFailedToParseKey[] = u"Failed to parse key";
inline constexpr char16_t kFailedToImportPrivateKey[] = u"Failed to import private key: ";
inline constexpr char16_t kFailedToImportPublicKey[] = u"Failed to import public key: ";
inline constexpr char16_t kFailedToImportAesKey[] = u"Failed to import AES key: ";
inline constexpr char16_t kFailedToConvertBase64Key[] = u"Failed to import AES key: Failed to convert base64 key";

// Prefixes completed by a code part: the code in hexadecimal, ": " and the reason text.
inline constexpr char16_t kAcquireContextFailed[] = u"Failed to acquire context: 0x";
inline constexpr char16_t kDecodeBlobFailed[] = u"Failed to decode blob: 0x";
inline constexpr char16_t kImportKeyFailed[] = u"Failed to import key: 0x";
inline constexpr char16_t kGetKeyLengthFailed[] = u"Failed to get key length: 0x";
inline constexpr char16_t kImportAesKeyFailed[] = u"Failed to import AES key: 0x";
inline constexpr char16_t kCreateHashFailed[] = u"CryptCreateHash failed: 0x";
inline constexpr char16_t kHashDataFailed[] = u"CryptHashData failed: 0x";
inline constexpr char16_t kSignHashFailed[] = u"CryptSignHash failed: 0x";
inline constexpr char16_t kVerifySignatureFailed[] = u"CryptVerifySignature failed: 0x";
inline constexpr char16_t kEncryptFailed[] = u"CryptEncrypt failed: 0x";
inline constexpr char16_t kDecryptFailed[] = u"CryptDecrypt failed: 0x";

// Lower-case hexadecimal without leading zeros; 0 gives "0".
std::u16string ToHexText(std::uint32_t code);

// prefix, the code as ToHexText writes it, ": " and the reason.
std::u16string CodeFailureText(const char16_t* prefix, std::uint32_t code, const std::u16string& reason);

// The step's prefix, the platform's code and its reason as CodeFailureText writes them;
// "Failed to parse key" alone for a key text that could not be read.
std::u16string StepFailureText(const CryptoFailure& failure);

// The failure of an AES operation without key, naming the reason the key is missing. The
// previous text is taken without a prefix of this kind, so repeated calls do not stack it.
std::u16string MissingAesKeyText(const std::u16string& previous);

}  // namespace Quandrel::WebServices
