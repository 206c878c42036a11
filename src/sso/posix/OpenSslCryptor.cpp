#include "sso/posix/OpenSslCryptor.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <climits>
#include <cstring>
#include <vector>

#include "sso/AesPieces.h"
#include "sso/CryptorArguments.h"
#include "sso/CryptorFailureTexts.h"
#include "sso/LastErrorText.h"
#include "sso/SecretBytes.h"
#include "util/Text.h"

namespace Quandrel::WebServices {

namespace {

constexpr std::size_t kHmacKeyLimit = 128;
constexpr std::size_t kSha1Size = 20;
constexpr char kArmourBegin[] = "-----BEGIN";
constexpr char kArmourEnd[] = "-----END";
constexpr char kArmourDashes[] = "-----";

struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DecoderContextFree {
    void operator()(OSSL_DECODER_CTX* context) const { OSSL_DECODER_CTX_free(context); }
};
struct EncodeContextFree {
    void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;
using DecoderContext = std::unique_ptr<OSSL_DECODER_CTX, DecoderContextFree>;
using EncodeContext = std::unique_ptr<EVP_ENCODE_CTX, EncodeContextFree>;
using Mac = std::unique_ptr<EVP_MAC, MacFree>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacContextFree>;

// The code part comes from the oldest entry of the thread's error queue, the root cause (the
// newer ones tend to say only which layer passed it on). The queue is emptied so that a later
// failure never reports a stale entry.
std::u16string OpenSslFailure(const char16_t* prefix) {
    const unsigned long code = ERR_peek_error();
    const char* reason = ERR_reason_error_string(code);
    ERR_clear_error();
    return CodeFailureText(prefix, static_cast<std::uint32_t>(code), Utf8ToUtf16(reason ? reason : ""));
}

// Standard Base64, line breaks and blanks allowed, nothing else; empty text is refused.
bool DecodeBase64(const char* text, std::size_t length, SecretBytes& bytes) {
    if (length == 0 || length > INT_MAX) return false;
    EncodeContext context(EVP_ENCODE_CTX_new());
    if (!context) return false;
    SecretBytes decoded(length / 4 * 3 + 3);
    int produced = 0;
    int tail = 0;
    EVP_DecodeInit(context.get());
    if (EVP_DecodeUpdate(context.get(), decoded.data(), &produced, reinterpret_cast<const unsigned char*>(text),
                         static_cast<int>(length)) < 0 ||
        EVP_DecodeFinal(context.get(), decoded.data() + produced, &tail) != 1) {
        ERR_clear_error();
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(produced) + static_cast<std::size_t>(tail);
    if (size == 0) return false;
    bytes.Assign(decoded.data(), size);
    return true;
}

// PEM armour: "-----BEGIN <label>-----", the Base64 body, "-----END <label>-----", on one line
// or several. The label is not looked at: what the body holds is the decoder's concern.
bool DecodeArmour(const std::string& text, SecretBytes& der) {
    const std::size_t begin = text.find(kArmourBegin);
    if (begin == std::string::npos) return false;
    const std::size_t headerEnd = text.find(kArmourDashes, begin + std::strlen(kArmourBegin));
    if (headerEnd == std::string::npos) return false;
    const std::size_t body = headerEnd + std::strlen(kArmourDashes);
    const std::size_t end = text.find(kArmourEnd, body);
    if (end == std::string::npos) return false;
    if (text.find(kArmourDashes, end + std::strlen(kArmourEnd)) == std::string::npos) return false;
    return DecodeBase64(text.data() + body, end - body, der);
}

}  // namespace

OpenSslCryptor::OpenSslCryptor(const std::string& privateKeyText, const std::string& publicKeyText,
                               const std::string& aesKeyText, const std::string& aesIvText) {
    if (!privateKeyText.empty()) ImportPrivateKey(privateKeyText);
    if (!publicKeyText.empty()) ImportPublicKey(publicKeyText);
    // Last: the AES key and IV arrive enciphered for the private key.
    if (!aesKeyText.empty()) ImportAesKey(aesKeyText, aesIvText);
}

OpenSslCryptor::~OpenSslCryptor() {
    WipeBytes(aesKey_.data(), aesKey_.size());
    WipeBytes(aesIv_.data(), aesIv_.size());
}

void OpenSslCryptor::Fail(const char16_t* prefix) { lastError_ = OpenSslFailure(prefix); }

bool OpenSslCryptor::ImportPrivateKey(const std::string& text) {
    privateKey_.reset();
    if (text.empty()) return true;
    std::u16string failure;
    // A key that does not import leaves the length at its previous value rather than 0.
    std::uint64_t lengthBits = 0;
    const bool ok = ImportRsaKey(text, true, privateKey_, lengthBits, failure);
    if (ok) {
        keyLengthBits_ = lengthBits;
    } else {
        lastError_ = kFailedToImportPrivateKey + failure;
    }
    return ok;
}

bool OpenSslCryptor::ImportPublicKey(const std::string& text) {
    publicKey_.reset();
    if (text.empty()) return true;
    std::u16string failure;
    std::uint64_t ignoredLength = 0;
    const bool ok = ImportRsaKey(text, false, publicKey_, ignoredLength, failure);
    if (!ok) lastError_ = kFailedToImportPublicKey + failure;
    return ok;
}

bool OpenSslCryptor::ImportRsaKey(const std::string& text, bool isPrivate, Pkey& key, std::uint64_t& lengthBits,
                                  std::u16string& failure) {
    key.reset();
    lengthBits = 0;
    failure.clear();
    if (text.empty()) return false;
    ERR_clear_error();

    SecretBytes der;
    if (!DecodeArmour(text, der)) {
        failure = kFailedToParseKey;
        return false;
    }

    // PKCS#1 only: RSAPrivateKey or RSAPublicKey, nothing else.
    EVP_PKEY* decoded = nullptr;
    const int selection = isPrivate ? OSSL_KEYMGMT_SELECT_PRIVATE_KEY : OSSL_KEYMGMT_SELECT_PUBLIC_KEY;
    DecoderContext decoder(
        OSSL_DECODER_CTX_new_for_pkey(&decoded, "DER", "type-specific", "RSA", selection, nullptr, nullptr));
    if (!decoder || OSSL_DECODER_CTX_get_num_decoders(decoder.get()) == 0) {
        failure = OpenSslFailure(kAcquireContextFailed);
        return false;
    }
    const unsigned char* cursor = der.data();
    std::size_t remaining = der.size();
    if (OSSL_DECODER_from_data(decoder.get(), &cursor, &remaining) != 1 || decoded == nullptr) {
        EVP_PKEY_free(decoded);
        failure = OpenSslFailure(kDecodeBlobFailed);
        return false;
    }
    Pkey candidate(decoded);

    PkeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, candidate.get(), nullptr));
    const int usable = !check      ? 0
                       : isPrivate ? EVP_PKEY_pairwise_check(check.get())
                                   : EVP_PKEY_public_check(check.get());
    if (usable != 1) {
        failure = OpenSslFailure(kImportKeyFailed);
        return false;
    }

    const int bits = EVP_PKEY_get_bits(candidate.get());
    if (bits <= 0) {
        failure = OpenSslFailure(kGetKeyLengthFailed);
        return false;
    }
    lengthBits = static_cast<std::uint64_t>(bits);
    key = std::move(candidate);
    return true;
}

bool OpenSslCryptor::ImportAesKey(const std::string& keyText, const std::string& ivText) {
    hasAesKey_ = false;
    WipeBytes(aesKey_.data(), aesKey_.size());
    WipeBytes(aesIv_.data(), aesIv_.size());
    if (keyText.empty()) return true;
    std::u16string failure;
    const bool ok = LoadAesKey(keyText, ivText, failure);
    if (!ok) lastError_ = kFailedToImportAesKey + failure;
    return ok;
}

bool OpenSslCryptor::DecryptKeyText(const std::string& text, std::uint8_t* plain, std::size_t size,
                                    std::u16string& failure) {
    SecretBytes enciphered;
    if (!DecodeBase64(text.data(), text.size(), enciphered)) {
        failure = kFailedToConvertBase64Key;
        return false;
    }
    // A shorter plaintext leaves the rest of the key part zero.
    std::size_t produced = 0;
    if (!RsaDecrypt(enciphered.data(), enciphered.size(), plain, size, produced)) {
        failure = kFailedToImportAesKey + lastError_;
        return false;
    }
    return true;
}

bool OpenSslCryptor::LoadAesKey(const std::string& keyText, const std::string& ivText, std::u16string& failure) {
    failure.clear();
    if (keyText.empty()) return false;
    SecretBytes keyBytes(aesKey_.size());
    SecretBytes ivBytes(aesIv_.size());
    if (!DecryptKeyText(keyText, keyBytes.data(), keyBytes.size(), failure)) return false;
    if (!DecryptKeyText(ivText, ivBytes.data(), ivBytes.size(), failure)) return false;
    std::memcpy(aesKey_.data(), keyBytes.data(), aesKey_.size());
    std::memcpy(aesIv_.data(), ivBytes.data(), aesIv_.size());
    hasAesKey_ = true;
    return true;
}

std::size_t OpenSslCryptor::GetBlockSize() { return static_cast<std::size_t>(keyLengthBits_ / 8); }

bool OpenSslCryptor::Sign(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t capacity,
                          std::size_t& written) {
    written = 0;
    if (data == nullptr || signature == nullptr || capacity == 0) {
        lastError_ = kInvalidInputArgument;
        return false;
    }
    if (!privateKey_) {
        lastError_ = kPrivateKeyIsNull;
        return false;
    }
    ERR_clear_error();
    MdContext context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestSignInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, privateKey_.get(), nullptr) != 1) {
        Fail(kCreateHashFailed);
        return false;
    }
    if (EVP_DigestSignUpdate(context.get(), data, length) != 1) {
        Fail(kHashDataFailed);
        return false;
    }
    std::size_t size = 0;
    if (EVP_DigestSignFinal(context.get(), nullptr, &size) != 1) {
        Fail(kSignHashFailed);
        return false;
    }
    if (capacity < size) {
        lastError_ = kInsufficientBufferSize;
        return false;
    }
    if (EVP_DigestSignFinal(context.get(), signature, &size) != 1) {
        Fail(kSignHashFailed);
        return false;
    }
    written = size;
    return true;
}

bool OpenSslCryptor::Verify(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                            std::size_t signatureLength) {
    if (data == nullptr || length == 0 || signature == nullptr || signatureLength == 0) {
        lastError_ = kInvalidInputArgument;
        return false;
    }
    if (!publicKey_) {
        lastError_ = kPublicKeyIsNull;
        return false;
    }
    ERR_clear_error();
    MdContext context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, publicKey_.get(), nullptr) != 1) {
        Fail(kCreateHashFailed);
        return false;
    }
    if (EVP_DigestVerifyUpdate(context.get(), data, length) != 1) {
        Fail(kHashDataFailed);
        return false;
    }
    if (EVP_DigestVerifyFinal(context.get(), signature, signatureLength) != 1) {
        Fail(kVerifySignatureFailed);
        return false;
    }
    return true;
}

bool OpenSslCryptor::RsaEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                                std::size_t capacity, std::size_t& written) {
    written = 0;
    if (!HasBufferArguments(input, length, output, capacity)) {
        lastError_ = kInvalidInputArgument;
        return false;
    }
    if (!publicKey_) {
        lastError_ = kPublicKeyIsNull;
        return false;
    }
    ERR_clear_error();
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey_.get(), nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        Fail(kEncryptFailed);
        return false;
    }
    std::size_t size = 0;
    if (EVP_PKEY_encrypt(context.get(), nullptr, &size, input, length) != 1) {
        Fail(kEncryptFailed);
        return false;
    }
    if (capacity < length || capacity < size) {
        lastError_ = kInsufficientBufferSize;
        return false;
    }
    // The input may share the caller's output buffer.
    SecretBytes plain(length);
    std::memcpy(plain.data(), input, length);
    std::memset(output, 0, size);
    std::size_t produced = size;
    if (EVP_PKEY_encrypt(context.get(), output, &produced, plain.data(), length) != 1) {
        Fail(kEncryptFailed);
        return false;
    }
    written = produced;
    return true;
}

bool OpenSslCryptor::RsaDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                                std::size_t capacity, std::size_t& written) {
    written = 0;
    if (!HasBufferArguments(input, length, output, capacity)) {
        lastError_ = kInvalidInputArgument;
        return false;
    }
    std::memset(output, 0, capacity);
    if (!privateKey_) {
        lastError_ = kPrivateKeyIsNull;
        return false;
    }
    ERR_clear_error();
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey_.get(), nullptr));
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        Fail(kDecryptFailed);
        return false;
    }
    std::size_t size = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &size, input, length) != 1) {
        Fail(kDecryptFailed);
        return false;
    }
    SecretBytes plain(size);
    std::size_t produced = size;
    if (EVP_PKEY_decrypt(context.get(), plain.data(), &produced, input, length) != 1) {
        Fail(kDecryptFailed);
        return false;
    }
    if (produced > capacity) {
        lastError_ = kInsufficientBufferSize;
        return false;
    }
    std::memcpy(output, plain.data(), produced);
    written = produced;
    return true;
}

bool OpenSslCryptor::TransformAes(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                                  std::size_t capacity, std::size_t& written, bool encrypt) {
    written = 0;
    if (!HasBufferArguments(input, length, output, capacity)) {
        lastError_ = kInvalidInputArgument;
        return false;
    }
    if (!hasAesKey_) {
        lastError_ = MissingAesKeyText(lastError_);
        return false;
    }
    const char16_t* prefix = encrypt ? kEncryptFailed : kDecryptFailed;
    ERR_clear_error();
    // A fresh context per call: every call is one whole message from the IV.
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex2(context.get(), EVP_aes_256_cbc(), aesKey_.data(), aesIv_.data(), encrypt ? 1 : 0,
                                       nullptr) != 1) {
        Fail(prefix);
        return false;
    }
    return TransformInPieces(
        input, length, output, capacity, written, lastError_,
        [&](std::uint8_t* work, std::size_t piece, bool final, std::size_t& produced) {
            produced = 0;
            // EVP refuses to decrypt in place once it holds back a block, so the piece is
            // transformed into a second buffer and copied back.
            std::uint8_t result[kAesWorkBufferSize];
            int updated = 0;
            int finished = 0;
            const bool ok = EVP_CipherUpdate(context.get(), result, &updated, work, static_cast<int>(piece)) == 1 &&
                            (!final || EVP_CipherFinal_ex(context.get(), result + updated, &finished) == 1);
            if (ok) {
                produced = static_cast<std::size_t>(updated) + static_cast<std::size_t>(finished);
                std::memcpy(work, result, produced);
            } else {
                Fail(prefix);
            }
            WipeBytes(result, sizeof result);
            return ok;
        });
}

bool OpenSslCryptor::AesEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                                std::size_t capacity, std::size_t& written) {
    return TransformAes(input, length, output, capacity, written, true);
}

bool OpenSslCryptor::AesDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                                std::size_t capacity, std::size_t& written) {
    return TransformAes(input, length, output, capacity, written, false);
}

bool OpenSslCryptor::ComputeHmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data,
                                     std::uint32_t dataLength, std::uint8_t* output, std::size_t& written) {
    if (output == nullptr || keyLength > kHmacKeyLimit || (key == nullptr && keyLength != 0) ||
        (data == nullptr && dataLength != 0)) {
        return false;
    }
    // OpenSSL takes an empty key only through a non-null pointer.
    static const unsigned char kNothing = 0;
    Mac mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    MacContext context(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
    char digest[] = "SHA1";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
    unsigned char value[EVP_MAX_MD_SIZE];
    std::size_t size = 0;
    const bool ok = context && EVP_MAC_init(context.get(), key ? key : &kNothing, keyLength, parameters) == 1 &&
                    EVP_MAC_update(context.get(), data ? data : &kNothing, dataLength) == 1 &&
                    EVP_MAC_final(context.get(), value, &size, sizeof value) == 1 && size == kSha1Size;
    // This operation reports no failure text; leave nothing in the queue either.
    ERR_clear_error();
    if (!ok) return false;
    std::memcpy(output, value, size);
    written = size;
    return true;
}

std::uint32_t OpenSslCryptor::GetLastErrorText(char* buffer, std::size_t capacity) {
    return CopyLastErrorText(lastError_, buffer, capacity);
}

}  // namespace Quandrel::WebServices
