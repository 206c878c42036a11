#include "sso/RsaCryptor.h"

#include <cstring>
#include <stdexcept>

#include "sso/AesPieces.h"
#include "sso/CryptorArguments.h"
#include "sso/CryptorFailureTexts.h"
#include "sso/LastErrorText.h"

namespace Quandrel::WebServices {

namespace {

// RSA signatures and ciphertexts are as long as the key's modulus.
std::size_t OutputSize(std::uint64_t lengthBits) { return static_cast<std::size_t>((lengthBits + 7) / 8); }

}  // namespace

// The key texts come in the order of CreatePlatformCryptor, which names them for its callers.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)
RsaCryptor::RsaCryptor(std::unique_ptr<CryptoPrimitives> primitives, const std::string& privateKeyText,
                       const std::string& publicKeyText, const std::string& aesKeyText, const std::string& aesIvText)
    // NOLINTEND(bugprone-easily-swappable-parameters)
    : primitives_(std::move(primitives)) {
    if (!primitives_) throw std::invalid_argument("RsaCryptor needs a platform's primitives");
    ImportRsaKey(RsaKeyKind::Private, privateKeyText, privateKey_, kFailedToImportPrivateKey);
    // A key that does not import leaves the length at its default rather than 0.
    if (privateKey_.present) keyLengthBits_ = privateKey_.lengthBits;
    ImportRsaKey(RsaKeyKind::Public, publicKeyText, publicKey_, kFailedToImportPublicKey);
    // Last: the AES key and IV arrive enciphered for the private key.
    ImportAesKey(aesKeyText, aesIvText);
}

bool RsaCryptor::Fail(const char16_t* text) {
    lastError_ = text;
    return false;
}

bool RsaCryptor::Fail(const CryptoFailure& failure) {
    lastError_ = StepFailureText(failure);
    return false;
}

void RsaCryptor::ImportRsaKey(RsaKeyKind kind, const std::string& text, RsaKey& key, const char16_t* failurePrefix) {
    key = RsaKey{};
    if (text.empty()) return;
    CryptoFailure failure;
    std::uint64_t lengthBits = 0;
    if (!primitives_->ImportRsaKey(kind, text, lengthBits, failure)) {
        lastError_ = failurePrefix + StepFailureText(failure);
        return;
    }
    key = RsaKey{true, lengthBits};
}

void RsaCryptor::ImportAesKey(const std::string& keyText, const std::string& ivText) {
    hasAesKey_ = false;
    // Without a key text the IV text is not looked at.
    if (keyText.empty()) return;
    std::u16string failure;
    hasAesKey_ = LoadAesKey(keyText, ivText, failure);
    if (!hasAesKey_) lastError_ = kFailedToImportAesKey + failure;
}

bool RsaCryptor::LoadAesKey(const std::string& keyText, const std::string& ivText, std::u16string& failure) {
    SecretBytes key(kAesKeySize);
    SecretBytes iv(kAesIvSize);
    if (!DecryptKeyText(keyText, key, failure) || !DecryptKeyText(ivText, iv, failure)) return false;
    CryptoFailure importFailure;
    if (!primitives_->ImportAesKey(key.data(), iv.data(), importFailure)) {
        failure = StepFailureText(importFailure);
        return false;
    }
    return true;
}

bool RsaCryptor::DecryptKeyText(const std::string& text, SecretBytes& plain, std::u16string& failure) {
    SecretBytes enciphered;
    if (!primitives_->DecodeBase64(text, enciphered)) {
        failure = kFailedToConvertBase64Key;
        return false;
    }
    // A shorter plaintext leaves the rest of the key part zero.
    std::size_t produced = 0;
    if (!RsaDecrypt(enciphered.data(), enciphered.size(), plain.data(), plain.size(), produced)) {
        failure = kFailedToImportAesKey + lastError_;
        return false;
    }
    return true;
}

std::size_t RsaCryptor::GetBlockSize() { return static_cast<std::size_t>(keyLengthBits_ / 8); }

bool RsaCryptor::Sign(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t capacity,
                      std::size_t& written) {
    written = 0;
    // An empty message is signed like any other.
    if (data == nullptr || signature == nullptr || capacity == 0) return Fail(kInvalidInputArgument);
    if (!privateKey_.present) return Fail(kPrivateKeyIsNull);
    const std::size_t size = OutputSize(privateKey_.lengthBits);
    if (capacity < size) return Fail(kInsufficientBufferSize);
    CryptoFailure failure;
    std::size_t produced = 0;
    if (!primitives_->SignSha1(data, length, signature, size, produced, failure)) return Fail(failure);
    written = produced;
    return true;
}

bool RsaCryptor::Verify(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                        std::size_t signatureLength) {
    if (data == nullptr || length == 0 || signature == nullptr || signatureLength == 0) {
        return Fail(kInvalidInputArgument);
    }
    if (!publicKey_.present) return Fail(kPublicKeyIsNull);
    CryptoFailure failure;
    return primitives_->VerifySha1(data, length, signature, signatureLength, failure) || Fail(failure);
}

bool RsaCryptor::RsaEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) {
    written = 0;
    if (!HasBufferArguments(input, length, output, capacity)) return Fail(kInvalidInputArgument);
    if (!publicKey_.present) return Fail(kPublicKeyIsNull);
    const std::size_t size = OutputSize(publicKey_.lengthBits);
    if (capacity < length || capacity < size) return Fail(kInsufficientBufferSize);
    // The input may share the caller's output buffer.
    SecretBytes plain(length);
    std::memcpy(plain.data(), input, length);
    std::memset(output, 0, size);
    CryptoFailure failure;
    std::size_t produced = 0;
    if (!primitives_->RsaEncrypt(plain.data(), length, output, size, produced, failure)) {
        // Leave no copy of the plaintext behind in the caller's buffer.
        WipeBytes(output, size);
        return Fail(failure);
    }
    written = produced;
    return true;
}

bool RsaCryptor::RsaDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) {
    written = 0;
    if (!HasBufferArguments(input, length, output, capacity)) return Fail(kInvalidInputArgument);
    std::memset(output, 0, capacity);
    if (!privateKey_.present) return Fail(kPrivateKeyIsNull);
    SecretBytes plain;
    CryptoFailure failure;
    if (!primitives_->RsaDecrypt(input, length, plain, failure)) return Fail(failure);
    if (plain.size() > capacity) return Fail(kInsufficientBufferSize);
    std::memcpy(output, plain.data(), plain.size());
    written = plain.size();
    return true;
}

bool RsaCryptor::TransformAes(AesDirection direction, const std::uint8_t* input, std::size_t length,
                              std::uint8_t* output, std::size_t capacity, std::size_t& written) {
    written = 0;
    if (!HasBufferArguments(input, length, output, capacity)) return Fail(kInvalidInputArgument);
    // Both directions name the missing key the same way.
    if (!hasAesKey_) {
        lastError_ = MissingAesKeyText(lastError_);
        return false;
    }
    CryptoFailure failure;
    // Every call is one whole message from the IV; a call that stops half way leaves nothing
    // behind for the next.
    const std::unique_ptr<AesMessage> message = primitives_->StartAesMessage(direction, failure);
    if (!message) return Fail(failure);
    return TransformInPieces(input, length, output, capacity, written, lastError_,
                             [&](const std::uint8_t* in, std::size_t piece, bool final, std::uint8_t* out,
                                 std::size_t room, std::size_t& produced) {
                                 return message->TransformPiece(in, piece, final, out, room, produced, failure) ||
                                        Fail(failure);
                             });
}

bool RsaCryptor::AesEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) {
    return TransformAes(AesDirection::Encrypt, input, length, output, capacity, written);
}

bool RsaCryptor::AesDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) {
    return TransformAes(AesDirection::Decrypt, input, length, output, capacity, written);
}

bool RsaCryptor::ComputeHmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data,
                                 std::uint32_t dataLength, std::uint8_t* output, std::size_t& written) {
    // This operation records no failure text and leaves written alone when it fails.
    if (output == nullptr || keyLength > kHmacKeyLimit || (key == nullptr && keyLength != 0) ||
        (data == nullptr && dataLength != 0)) {
        return false;
    }
    // The platforms take empty input only through a pointer.
    static const std::uint8_t kNothing = 0;
    std::uint8_t mac[kSha1Size];
    if (!primitives_->HmacSha1(key ? key : &kNothing, keyLength, data ? data : &kNothing, dataLength, mac)) {
        return false;
    }
    std::memcpy(output, mac, sizeof mac);
    written = sizeof mac;
    return true;
}

std::uint32_t RsaCryptor::GetLastErrorText(char* buffer, std::size_t capacity) {
    return CopyLastErrorText(lastError_, buffer, capacity);
}

}  // namespace Quandrel::WebServices
