// The cryptor's primitives on OpenSSL 3's EVP interface (no low-level RSA calls). The code part
// of a failure is OpenSSL's error code and reason.
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>

#include "sso/AesPieces.h"
#include "sso/CryptoPrimitives.h"
#include "sso/SecretBytes.h"
#include "util/Text.h"

namespace Quandrel::WebServices {

namespace {

// DecodeArmour searches for the closing dashes only behind these 10 characters, as the marker's
// own leading dashes would match otherwise.
constexpr char kArmourBegin[] = "-----BEGIN";
constexpr char kArmourEnd[] = "-----END";
constexpr char kArmourDashes[] = "-----";

// Owns an OpenSSL object and frees it with the function its type comes with.
template <typename T, void (*Free)(T*)>
struct FreeWith {
    void operator()(T* object) const { Free(object); }
};
using Pkey = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY, EVP_PKEY_free>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, FreeWith<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using DecoderContext = std::unique_ptr<OSSL_DECODER_CTX, FreeWith<OSSL_DECODER_CTX, OSSL_DECODER_CTX_free>>;
using EncodeContext = std::unique_ptr<EVP_ENCODE_CTX, FreeWith<EVP_ENCODE_CTX, EVP_ENCODE_CTX_free>>;
using Mac = std::unique_ptr<EVP_MAC, FreeWith<EVP_MAC, EVP_MAC_free>>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, FreeWith<EVP_MAC_CTX, EVP_MAC_CTX_free>>;

// The code part comes from the oldest entry of the thread's error queue, the root cause (the
// newer ones tend to say only which layer passed it on). The queue is emptied so that a later
// failure never reports a stale entry. OpenSSL 3 packs its codes into 32 bits.
bool QueueFailure(CryptoStep step, CryptoFailure& failure) {
    const unsigned long code = ERR_peek_error();
    // Null when no text is registered for the code; the failure then carries an empty reason.
    const char* reason = ERR_reason_error_string(code);
    failure = CryptoFailure{step, static_cast<std::uint32_t>(code), tev::Utf8ToUtf16(reason ? reason : "")};
    ERR_clear_error();
    // The constant result lets a caller report a failure and leave in one return statement.
    return false;
}

// Standard Base64, line breaks and blanks allowed, nothing else; empty text is refused.
bool DecodeBase64Text(const char* text, std::size_t length, SecretBytes& bytes) {
    // EVP_DecodeUpdate takes an int, so a longer text is refused before the cast below could
    // change its length.
    if (length == 0 || length > INT_MAX) return false;
    EncodeContext context(EVP_ENCODE_CTX_new());
    if (!context) return false;
    // Four characters give three bytes, and the extra 3 make up for the division rounding down: 10
    // characters get room for 10 / 4 * 3 + 3 = 9 bytes.
    SecretBytes decoded(length / 4 * 3 + 3);
    int produced = 0;
    int tail = 0;
    EVP_DecodeInit(context.get());
    // EVP_DecodeUpdate returns 0 once it has met the end of the data and 1 while more may follow,
    // so only a negative result is an error. EVP_DecodeFinal fails when the characters left over
    // make no full group of four.
    if (EVP_DecodeUpdate(context.get(), decoded.data(), &produced, reinterpret_cast<const unsigned char*>(text),
                         static_cast<int>(length)) < 0 ||
        EVP_DecodeFinal(context.get(), decoded.data() + produced, &tail) != 1) {
        // Callers learn of this failure only through the result, so no entry may stay behind for a
        // later QueueFailure to find.
        ERR_clear_error();
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(produced) + static_cast<std::size_t>(tail);
    // A text of blanks alone decodes without error to nothing and is refused like an empty one.
    if (size == 0) return false;
    bytes.Assign(decoded.data(), size);
    return true;
}

// PEM armour: "-----BEGIN <label>-----", the Base64 body, "-----END <label>-----", on one line
// or several. The label is not looked at: what the body holds is the decoder's concern.
bool DecodeArmour(const std::string& text, SecretBytes& der) {
    // Text before the first marker is skipped. In "-----BEGIN X-----AAAA-----END X-----" the
    // marker is at 0, the closing dashes at 12, the body starts at 17 and ends at 21.
    const std::size_t begin = text.find(kArmourBegin);
    if (begin == std::string::npos) return false;
    const std::size_t headerEnd = text.find(kArmourDashes, begin + std::strlen(kArmourBegin));
    if (headerEnd == std::string::npos) return false;
    const std::size_t body = headerEnd + std::strlen(kArmourDashes);
    const std::size_t end = text.find(kArmourEnd, body);
    if (end == std::string::npos) return false;
    // The last line must have its closing dashes too, so a text cut off inside it is refused.
    if (text.find(kArmourDashes, end + std::strlen(kArmourEnd)) == std::string::npos) return false;
    return DecodeBase64Text(text.data() + body, end - body, der);
}

// A fresh context per message: every message starts from the IV.
class OpenSslAesMessage : public AesMessage {
public:
    OpenSslAesMessage(CipherContext context, CryptoStep step) : context_(std::move(context)), step_(step) {}

    // Runs one piece through the context, which carries the chaining on to the next. Decryption
    // holds back a block until it knows whether padding follows: the first 32 bytes with final
    // false give 16. Encryption grows at the end instead: 16 bytes with final true give 32, so
    // work needs room for the padding as well.
    bool TransformPiece(std::uint8_t* work, std::size_t piece, bool final, std::size_t& produced,
                        CryptoFailure& failure) override {
        produced = 0;
        // EVP refuses to decrypt in place once it holds back a block, so the piece is
        // transformed into a second buffer and copied back.
        std::uint8_t result[kAesWorkBufferSize];
        int updated = 0;
        int finished = 0;
        // The final call writes right behind the bytes of the update, so both form one run to copy
        // back. On decryption it also checks and removes the padding.
        const bool ok = EVP_CipherUpdate(context_.get(), result, &updated, work, static_cast<int>(piece)) == 1 &&
                        (!final || EVP_CipherFinal_ex(context_.get(), result + updated, &finished) == 1);
        if (ok) {
            produced = static_cast<std::size_t>(updated) + static_cast<std::size_t>(finished);
            std::memcpy(work, result, produced);
        } else {
            QueueFailure(step_, failure);
        }
        // The buffer may hold plaintext, so it is wiped after a failure as well; that is why the
        // failing branch does not return early.
        WipeBytes(result, sizeof result);
        return ok;
    }

private:
    const CipherContext context_;
    // The step reported when a piece fails, fixed by the message's direction.
    const CryptoStep step_;
};

}  // namespace

// Keeps the two RSA keys and the AES key with its IV; each operation builds its own OpenSSL
// context from them, so no other state lasts between calls. The imports come first: SignSha1 and
// RsaDecrypt use the private key, VerifySha1 and RsaEncrypt the public one, StartAesMessage the
// AES key.
class OpenSslCryptor : public CryptoPrimitives {
public:
    OpenSslCryptor() = default;
    ~OpenSslCryptor() override {
        // The RSA keys are freed by their owners, but the AES bytes lie in plain arrays that
        // nothing else would overwrite.
        WipeBytes(aesKey_.data(), aesKey_.size());
        WipeBytes(aesIv_.data(), aesIv_.size());
    }
    OpenSslCryptor(const OpenSslCryptor&) = delete;
    OpenSslCryptor& operator=(const OpenSslCryptor&) = delete;

    bool DecodeBase64(const std::string& text, SecretBytes& bytes) override {
        return DecodeBase64Text(text.data(), text.size(), bytes);
    }

    // Goes from armour to DER, to a key object, to a checked key and its length, and each stage
    // reports a step of its own. The member is emptied first and set last, so a failure leaves no
    // key of this kind, even if there was one before.
    bool ImportRsaKey(RsaKeyKind kind, const std::string& text, std::uint64_t& lengthBits,
                      CryptoFailure& failure) override {
        const bool isPrivate = kind == RsaKeyKind::Private;
        Pkey& key = isPrivate ? privateKey_ : publicKey_;
        key.reset();
        // QueueFailure reports the oldest entry, so entries left by earlier calls would hide the
        // cause of a failure here.
        ERR_clear_error();

        SecretBytes der;
        if (!DecodeArmour(text, der)) {
            // A missing marker has no OpenSSL error behind it, so the step alone describes the
            // failure.
            failure = CryptoFailure{CryptoStep::ParseKey, 0, {}};
            return false;
        }

        // PKCS#1 only: RSAPrivateKey or RSAPublicKey, nothing else.
        EVP_PKEY* decoded = nullptr;
        // Selects which of the two structures to expect, so a public key text is not taken for a
        // private key.
        const int selection = isPrivate ? OSSL_KEYMGMT_SELECT_PRIVATE_KEY : OSSL_KEYMGMT_SELECT_PUBLIC_KEY;
        DecoderContext decoder(
            OSSL_DECODER_CTX_new_for_pkey(&decoded, "DER", "type-specific", "RSA", selection, nullptr, nullptr));
        // OpenSSL can return a context even when it found no decoder for the format, hence the
        // count.
        if (!decoder || OSSL_DECODER_CTX_get_num_decoders(decoder.get()) == 0) {
            return QueueFailure(CryptoStep::AcquireContext, failure);
        }
        const unsigned char* cursor = der.data();
        std::size_t remaining = der.size();
        if (OSSL_DECODER_from_data(decoder.get(), &cursor, &remaining) != 1 || decoded == nullptr) {
            // No owner holds the object yet if the decoder set it before failing; EVP_PKEY_free
            // accepts null.
            EVP_PKEY_free(decoded);
            return QueueFailure(CryptoStep::DecodeBlob, failure);
        }
        Pkey candidate(decoded);

        PkeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, candidate.get(), nullptr));
        // The pairwise check tests that the private and public halves belong together; a public
        // key can only be checked by itself. Results other than 1, and a context that could not be
        // made, count as unusable.
        const int usable = !check      ? 0
                           : isPrivate ? EVP_PKEY_pairwise_check(check.get())
                                       : EVP_PKEY_public_check(check.get());
        if (usable != 1) return QueueFailure(CryptoStep::ImportKey, failure);

        const int bits = EVP_PKEY_get_bits(candidate.get());
        if (bits <= 0) return QueueFailure(CryptoStep::GetKeyLength, failure);
        // The length of the modulus in bits, for example 2048 for a key whose signatures take 256
        // bytes.
        lengthBits = static_cast<std::uint64_t>(bits);
        key = std::move(candidate);
        return true;
    }

    // Reads kAesKeySize bytes from key and kAesIvSize bytes from iv, so both must be that long.
    // OpenSSL sees them only in StartAesMessage, which is where a failure would show.
    bool ImportAesKey(const std::uint8_t* key, const std::uint8_t* iv, CryptoFailure& /*failure*/) override {
        std::memcpy(aesKey_.data(), key, aesKey_.size());
        std::memcpy(aesIv_.data(), iv, aesIv_.size());
        return true;
    }

    // Hashes and signs in one context. As no padding is set, an RSA key signs with its default,
    // PKCS#1 v1.5.
    bool SignSha1(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t size,
                  std::size_t& written, CryptoFailure& failure) override {
        ERR_clear_error();
        MdContext context(EVP_MD_CTX_new());
        if (!context ||
            EVP_DigestSignInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, privateKey_.get(), nullptr) != 1) {
            return QueueFailure(CryptoStep::CreateHash, failure);
        }
        if (EVP_DigestSignUpdate(context.get(), data, length) != 1) return QueueFailure(CryptoStep::HashData, failure);
        // Goes in as the room in signature and comes back as the length used.
        std::size_t produced = size;
        if (EVP_DigestSignFinal(context.get(), signature, &produced) != 1) {
            return QueueFailure(CryptoStep::SignHash, failure);
        }
        written = produced;
        return true;
    }

    bool VerifySha1(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                    std::size_t signatureLength, CryptoFailure& failure) override {
        ERR_clear_error();
        MdContext context(EVP_MD_CTX_new());
        if (!context ||
            EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, publicKey_.get(), nullptr) != 1) {
            return QueueFailure(CryptoStep::CreateHash, failure);
        }
        if (EVP_DigestVerifyUpdate(context.get(), data, length) != 1) {
            return QueueFailure(CryptoStep::HashData, failure);
        }
        // 0 stands for a signature that does not match and a negative value for another error;
        // both are reported as the same step.
        if (EVP_DigestVerifyFinal(context.get(), signature, signatureLength) != 1) {
            return QueueFailure(CryptoStep::VerifySignature, failure);
        }
        return true;
    }

    // PKCS#1 v1.5 padding takes at least 11 bytes, so a 2048-bit key encrypts at most 256 - 11 =
    // 245 bytes; a longer plaintext makes EVP_PKEY_encrypt fail.
    bool RsaEncrypt(const std::uint8_t* plain, std::size_t length, std::uint8_t* cipher, std::size_t size,
                    std::size_t& written, CryptoFailure& failure) override {
        ERR_clear_error();
        PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey_.get(), nullptr));
        std::size_t produced = size;
        if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_encrypt(context.get(), cipher, &produced, plain, length) != 1) {
            return QueueFailure(CryptoStep::Encrypt, failure);
        }
        written = produced;
        return true;
    }

    bool RsaDecrypt(const std::uint8_t* cipher, std::size_t length, SecretBytes& plain,
                    CryptoFailure& failure) override {
        ERR_clear_error();
        PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey_.get(), nullptr));
        std::size_t size = 0;
        // With a null output the decrypt call only tells the largest size the plaintext can have;
        // nothing is decrypted yet.
        if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_decrypt(context.get(), nullptr, &size, cipher, length) != 1) {
            return QueueFailure(CryptoStep::Decrypt, failure);
        }
        SecretBytes result(size);
        std::size_t produced = size;
        if (EVP_PKEY_decrypt(context.get(), result.data(), &produced, cipher, length) != 1) {
            return QueueFailure(CryptoStep::Decrypt, failure);
        }
        // The second call has set the real length, which is below the size asked for because the
        // padding is gone.
        plain.Assign(result.data(), produced);
        return true;
    }

    std::unique_ptr<AesMessage> StartAesMessage(AesDirection direction, CryptoFailure& failure) override {
        const bool encrypt = direction == AesDirection::Encrypt;
        const CryptoStep step = encrypt ? CryptoStep::Encrypt : CryptoStep::Decrypt;
        ERR_clear_error();
        CipherContext context(EVP_CIPHER_CTX_new());
        // EVP's default padding stays on, so ciphertexts are whole blocks and the final piece
        // completes the last one. Key and IV are handed over anew here, which puts the message at
        // the start of the chain.
        if (!context || EVP_CipherInit_ex2(context.get(), EVP_aes_256_cbc(), aesKey_.data(), aesIv_.data(),
                                           encrypt ? 1 : 0, nullptr) != 1) {
            QueueFailure(step, failure);
            return nullptr;
        }
        return std::make_unique<OpenSslAesMessage>(std::move(context), step);
    }

    // Computes into a local buffer with room for the largest digest and copies to mac only after
    // each call worked and the size is right; on failure mac stays as it was.
    bool HmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data, std::uint32_t dataLength,
                  std::uint8_t (&mac)[kSha1Size]) override {
        Mac algorithm(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        MacContext context(algorithm ? EVP_MAC_CTX_new(algorithm.get()) : nullptr);
        // OSSL_PARAM_construct_utf8_string wants a writable pointer, hence the array; the size 0
        // makes it measure the string itself.
        char digest[] = "SHA1";
        const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                         OSSL_PARAM_construct_end()};
        unsigned char value[EVP_MAX_MD_SIZE];
        std::size_t size = 0;
        const bool ok = context && EVP_MAC_init(context.get(), key, keyLength, parameters) == 1 &&
                        EVP_MAC_update(context.get(), data, dataLength) == 1 &&
                        EVP_MAC_final(context.get(), value, &size, sizeof value) == 1 && size == kSha1Size;
        // This operation reports no failure; leave nothing in the queue either.
        ERR_clear_error();
        if (ok) std::memcpy(mac, value, kSha1Size);
        return ok;
    }

private:
    // Null until ImportRsaKey has accepted a key of that kind.
    Pkey publicKey_;
    Pkey privateKey_;
    std::array<std::uint8_t, kAesKeySize> aesKey_{};
    std::array<std::uint8_t, kAesIvSize> aesIv_{};
};

// The new object holds no imported keys; the caller has to run the import methods before the
// operations that need them.
std::unique_ptr<CryptoPrimitives> CreatePlatformPrimitives() { return std::make_unique<OpenSslCryptor>(); }

}  // namespace Quandrel::WebServices
