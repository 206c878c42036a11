// The cryptor's primitives on the Windows CryptoAPI. CryptoAPI writes RSA ciphertexts and
// signatures least significant byte first, so they are reversed at this boundary. The code
// part of a failure is the thread's last error and the system's text for it.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "sso/AesPieces.h"
#include "sso/CryptoPrimitives.h"
#include "sso/SecretBytes.h"
#include "util/ErrorText.h"

namespace Quandrel::WebServices {

namespace {

// CRYPT_VERIFYCONTEXT gives a context without a stored key container, and CRYPT_SILENT keeps the
// provider from showing a window.
constexpr DWORD kAesProviderFlags = CRYPT_VERIFYCONTEXT | CRYPT_SILENT | CRYPT_NEWKEYSET;
// Eight bytes of blob header and four of key size precede the key: 12 + 32 = 44 bytes for AES-256.
constexpr DWORD kAesKeyBlobSize = 12 + kAesKeySize;
// HmacSha1 passes this full size for shorter keys too; the size field inside the blob tells how
// many key bytes count.
constexpr DWORD kHmacKeyBlobSize = 12 + kHmacKeyLimit;
// CryptHashData takes 32-bit lengths; longer data is hashed in parts.
constexpr std::size_t kHashChunk = 0x40000000;

// Call right after the failing call, before anything can change the thread's last error.
bool LastErrorFailure(CryptoStep step, CryptoFailure& failure) {
    const DWORD code = GetLastError();
    failure = CryptoFailure{step, code, tev::GetSystemErrorText(code)};
    return false;
}

// A key text that is no PEM armour around Base64 has no code to report.
bool UnreadableKeyText(CryptoFailure& failure) {
    failure = CryptoFailure{CryptoStep::ParseKey, 0, {}};
    return false;
}

// CryptoAPI lengths are 32-bit; a larger length saturates, so the call refuses it rather than
// seeing a wrapped one.
DWORD ToDword(std::size_t value) {
    // On a 64-bit system 0x100000005 becomes 0xFFFFFFFF, where the cast alone would give 5.
    return static_cast<DWORD>(std::min<std::size_t>(value, std::numeric_limits<DWORD>::max()));
}

// Reversing twice restores the order, so the same function serves data going into CryptoAPI and
// coming out of it.
void ReverseBytes(std::uint8_t* buffer, std::size_t length) { std::reverse(buffer, buffer + length); }

void PutUint32(std::uint8_t* at, std::uint32_t value) {
    // Least significant byte first, as the blob's fields are laid out: 32 becomes 0x20, 0, 0, 0.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// PLAINTEXTKEYBLOB: blob header (type, version, reserved, algorithm), key size, key bytes.
void FillPlainKeyBlob(std::uint8_t* blob, ALG_ID algorithm, DWORD keySize, const std::uint8_t* key) {
    blob[0] = PLAINTEXTKEYBLOB;
    blob[1] = CUR_BLOB_VERSION;
    blob[2] = 0;
    blob[3] = 0;
    PutUint32(blob + 4, algorithm);
    PutUint32(blob + 8, keySize);
    // The blob must have room for 12 + keySize bytes. With size 0 the key may be null, which
    // memcpy would not allow.
    if (keySize != 0) std::memcpy(blob + 12, key, keySize);
}

// Resetting the handle makes a second call harmless, so the importers can clear a key that was
// never set.
void DestroyKey(HCRYPTKEY& key) {
    if (key) CryptDestroyKey(key);
    key = 0;
}

// The keys and hashes made in a provider have to go before it; callers keep that order.
void ReleaseProvider(HCRYPTPROV& provider) {
    if (provider) CryptReleaseContext(provider, 0);
    provider = 0;
}

// Frees the hash on each way out of a method. Locals are destroyed in reverse order, so HmacSha1
// declares provider, key and hash in this order and the provider goes last.
struct ScopedHash {
    HCRYPTHASH handle = 0;
    ~ScopedHash() {
        if (handle) CryptDestroyHash(handle);
    }
};

// To pass the key on, copy the handle and set it to 0, as ImportAesKey does; otherwise it is
// destroyed at the end of the scope.
struct ScopedKey {
    HCRYPTKEY handle = 0;
    ~ScopedKey() { DestroyKey(handle); }
};

struct ScopedProvider {
    HCRYPTPROV handle = 0;
    ~ScopedProvider() { ReleaseProvider(handle); }
};

// A copy of the AES key carries the chaining state of one message; the next message starts
// from the IV again on a copy of its own.
class WinAesMessage : public AesMessage {
public:
    explicit WinAesMessage(AesDirection direction) : direction_(direction) {}

    // Has to succeed before the first TransformPiece. The given key is only copied, so its own
    // chaining state stays at the IV.
    bool Start(HCRYPTKEY key, CryptoFailure& failure) {
        if (!CryptDuplicateKey(key, nullptr, 0, &copy_.handle)) {
            // A handle from a failed call must not reach the destructor of ScopedKey; 0 makes it
            // do nothing.
            copy_.handle = 0;
            return LastErrorFailure(Step(), failure);
        }
        return true;
    }

    // Works in place: dataLength goes in as the input's length and comes back as the output's.
    // Pieces before the final one must be whole blocks. The final one gains padding on encryption,
    // so 16 bytes become 32, and loses it on decryption; work must therefore be kAesWorkBufferSize
    // bytes long.
    bool TransformPiece(std::uint8_t* work, std::size_t piece, bool final, std::size_t& produced,
                        CryptoFailure& failure) override {
        produced = 0;
        DWORD dataLength = ToDword(piece);
        const BOOL last = final ? TRUE : FALSE;
        const bool ok = direction_ == AesDirection::Encrypt
                            ? CryptEncrypt(copy_.handle, 0, last, 0, work, &dataLength, ToDword(kAesWorkBufferSize))
                            : CryptDecrypt(copy_.handle, 0, last, 0, work, &dataLength);
        if (!ok) return LastErrorFailure(Step(), failure);
        produced = dataLength;
        return true;
    }

private:
    CryptoStep Step() const { return direction_ == AesDirection::Encrypt ? CryptoStep::Encrypt : CryptoStep::Decrypt; }

    const AesDirection direction_;
    ScopedKey copy_;
};

}  // namespace

// Keeps one provider for both RSA keys and another for the AES key. ImportRsaKey acquires the
// first, in which SignSha1 and VerifySha1 also create their hashes, so an import comes before
// them. StartAesMessage likewise needs ImportAesKey.
class WinCryptor : public CryptoPrimitives {
public:
    WinCryptor() = default;
    ~WinCryptor() override {
        // Each key is destroyed before the provider it lives in; handles still at 0 are skipped.
        DestroyKey(publicKey_);
        DestroyKey(privateKey_);
        ReleaseProvider(rsaProvider_);
        DestroyKey(aesKey_);
        ReleaseProvider(aesProvider_);
    }
    WinCryptor(const WinCryptor&) = delete;
    WinCryptor& operator=(const WinCryptor&) = delete;

    // The first call, without a buffer, only asks for the size. The second sets size to the bytes
    // written, and just these are handed on; after a failure bytes is unchanged.
    bool DecodeBase64(const std::string& text, SecretBytes& bytes) override {
        DWORD size = 0;
        if (!CryptStringToBinaryA(text.c_str(), ToDword(text.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                                  nullptr)) {
            return false;
        }
        SecretBytes decoded(size);
        if (!CryptStringToBinaryA(text.c_str(), ToDword(text.size()), CRYPT_STRING_BASE64, decoded.data(), &size,
                                  nullptr, nullptr)) {
            return false;
        }
        bytes.Assign(decoded.data(), size);
        return true;
    }

    // Goes from PEM text to DER, to a CryptoAPI key blob, to a key handle. Both conversions run
    // twice, once for the size and once for the data. The old key of this kind is destroyed first,
    // so a failure leaves none.
    bool ImportRsaKey(RsaKeyKind kind, const std::string& text, std::uint64_t& lengthBits,
                      CryptoFailure& failure) override {
        const bool isPrivate = kind == RsaKeyKind::Private;
        HCRYPTKEY& key = isPrivate ? privateKey_ : publicKey_;
        DestroyKey(key);

        DWORD derSize = 0;
        if (!CryptStringToBinaryA(text.c_str(), ToDword(text.size()), CRYPT_STRING_BASE64HEADER, nullptr, &derSize,
                                  nullptr, nullptr)) {
            return UnreadableKeyText(failure);
        }
        SecretBytes der(derSize);
        if (!CryptStringToBinaryA(text.c_str(), ToDword(text.size()), CRYPT_STRING_BASE64HEADER, der.data(), &derSize,
                                  nullptr, nullptr)) {
            return UnreadableKeyText(failure);
        }

        // Acquired once; it holds both keys and serves the hashes of signing and verifying.
        if (!rsaProvider_ &&
            !CryptAcquireContextW(&rsaProvider_, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
            LastErrorFailure(CryptoStep::AcquireContext, failure);
            // With 0 the next import tries again to acquire the provider.
            rsaProvider_ = 0;
            return false;
        }

        // Both names stand for the PKCS#1 structures and decode straight into the blob that
        // CryptImportKey takes.
        const LPCSTR structure = isPrivate ? PKCS_RSA_PRIVATE_KEY : RSA_CSP_PUBLICKEYBLOB;
        constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
        DWORD blobSize = 0;
        if (!CryptDecodeObjectEx(kEncoding, structure, der.data(), derSize, 0, nullptr, nullptr, &blobSize)) {
            return LastErrorFailure(CryptoStep::DecodeBlob, failure);
        }
        SecretBytes blob(blobSize);
        if (!CryptDecodeObjectEx(kEncoding, structure, der.data(), derSize, 0, nullptr, blob.data(), &blobSize)) {
            return LastErrorFailure(CryptoStep::DecodeBlob, failure);
        }

        if (!CryptImportKey(rsaProvider_, blob.data(), blobSize, 0, 0, &key)) {
            LastErrorFailure(CryptoStep::ImportKey, failure);
            key = 0;
            return false;
        }

        DWORD bits = 0;
        DWORD bitsSize = sizeof bits;
        // For an RSA key the block length is the length of the modulus in bits, for example 2048.
        if (!CryptGetKeyParam(key, KP_BLOCKLEN, reinterpret_cast<BYTE*>(&bits), &bitsSize, 0)) {
            LastErrorFailure(CryptoStep::GetKeyLength, failure);
            // The key is already in the member here, so it has to be taken out again for the
            // failure to leave none.
            DestroyKey(key);
            return false;
        }
        lengthBits = bits;
        return true;
    }

    // Builds provider and key in scoped locals and moves them into the members only after the IV
    // is set too. The old pair is released first, so a failure leaves no AES key.
    bool ImportAesKey(const std::uint8_t* key, const std::uint8_t* iv, CryptoFailure& failure) override {
        DestroyKey(aesKey_);
        ReleaseProvider(aesProvider_);
        SecretBytes blob(kAesKeyBlobSize);
        FillPlainKeyBlob(blob.data(), CALG_AES_256, kAesKeySize, key);

        ScopedProvider provider;
        if (!CryptAcquireContextW(&provider.handle, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, kAesProviderFlags)) {
            provider.handle = 0;
            return LastErrorFailure(CryptoStep::ImportAesKey, failure);
        }
        // Mode and padding stay at the provider's defaults for block ciphers: CBC and PKCS#5.
        ScopedKey imported;
        if (!CryptImportKey(provider.handle, blob.data(), kAesKeyBlobSize, 0, 0, &imported.handle)) {
            imported.handle = 0;
            return LastErrorFailure(CryptoStep::ImportAesKey, failure);
        }
        // The provider reads one block from iv, 16 bytes for AES. CryptDuplicateKey copies this
        // state along with the key, which gives each message its start.
        if (!CryptSetKeyParam(imported.handle, KP_IV, iv, 0)) {
            return LastErrorFailure(CryptoStep::ImportAesKey, failure);
        }
        // The members own the handles from here on; the zeros keep the scoped destructors from
        // releasing them.
        aesKey_ = imported.handle;
        imported.handle = 0;
        aesProvider_ = provider.handle;
        provider.handle = 0;
        return true;
    }

    bool SignSha1(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t size,
                  std::size_t& written, CryptoFailure& failure) override {
        ScopedHash hash;
        if (!HashData(data, length, hash.handle, failure)) return false;
        DWORD signatureLength = ToDword(size);
        // The call takes no key handle: AT_KEYEXCHANGE selects the provider's exchange key pair,
        // which is where ImportRsaKey put the private key.
        if (!CryptSignHashW(hash.handle, AT_KEYEXCHANGE, nullptr, 0, signature, &signatureLength)) {
            return LastErrorFailure(CryptoStep::SignHash, failure);
        }
        // Reverses only the bytes written: with a 2048-bit key and a larger buffer, the first 256.
        ReverseBytes(signature, signatureLength);
        written = signatureLength;
        return true;
    }

    bool VerifySha1(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                    std::size_t signatureLength, CryptoFailure& failure) override {
        ScopedHash hash;
        if (!HashData(data, length, hash.handle, failure)) return false;
        // The caller's signature is const, so a copy is reversed for CryptoAPI.
        std::vector<std::uint8_t> reversed(signature, signature + signatureLength);
        ReverseBytes(reversed.data(), reversed.size());
        // A signature that does not match also comes back as FALSE, with its own last-error code,
        // so it is reported like other failures of the call.
        if (!CryptVerifySignatureW(hash.handle, reversed.data(), ToDword(reversed.size()), publicKey_, nullptr, 0)) {
            return LastErrorFailure(CryptoStep::VerifySignature, failure);
        }
        return true;
    }

    // The buffer needs room for length bytes as well as for the ciphertext, because the plaintext
    // is copied in before CryptoAPI checks a size.
    bool RsaEncrypt(const std::uint8_t* plain, std::size_t length, std::uint8_t* cipher, std::size_t size,
                    std::size_t& written, CryptoFailure& failure) override {
        // In place: the plaintext at the start of the buffer, the ciphertext over all of it.
        std::memcpy(cipher, plain, length);
        DWORD dataLength = ToDword(length);
        // TRUE marks the only block, which gets PKCS#1 v1.5 padding of at least 11 bytes: a
        // 2048-bit key takes up to 245 bytes.
        if (!CryptEncrypt(publicKey_, 0, TRUE, 0, cipher, &dataLength, ToDword(size))) {
            return LastErrorFailure(CryptoStep::Encrypt, failure);
        }
        ReverseBytes(cipher, dataLength);
        written = dataLength;
        return true;
    }

    // The plaintext replaces the ciphertext in place, so the work is done on a copy in
    // SecretBytes. For a 32-byte secret under a 2048-bit key dataLength drops from 256 to 32, and
    // only these bytes go to plain.
    bool RsaDecrypt(const std::uint8_t* cipher, std::size_t length, SecretBytes& plain,
                    CryptoFailure& failure) override {
        SecretBytes work(length);
        std::memcpy(work.data(), cipher, length);
        ReverseBytes(work.data(), length);
        DWORD dataLength = ToDword(length);
        if (!CryptDecrypt(privateKey_, 0, TRUE, 0, work.data(), &dataLength)) {
            return LastErrorFailure(CryptoStep::Decrypt, failure);
        }
        plain.Assign(work.data(), dataLength);
        return true;
    }

    std::unique_ptr<AesMessage> StartAesMessage(AesDirection direction, CryptoFailure& failure) override {
        auto message = std::make_unique<WinAesMessage>(direction);
        if (!message->Start(aesKey_, failure)) return nullptr;
        return message;
    }

    // CALG_HMAC takes its key as a handle, so the bytes are imported as an RC2 key; RC2 itself is
    // never run. keyLength must not exceed kHmacKeyLimit, the room in the blob. A failure is told
    // by the result alone.
    bool HmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data, std::uint32_t dataLength,
                  std::uint8_t (&mac)[kSha1Size]) override {
        // HMAC pads a key shorter than its block with zero bytes, so the empty key and the
        // one-byte key 0 give the same HMAC; the provider computes a wrong one from a key blob of
        // size 0.
        static const std::uint8_t kZeroByte = 0;
        const bool empty = keyLength == 0;
        SecretBytes blob(kHmacKeyBlobSize);
        FillPlainKeyBlob(blob.data(), CALG_RC2, empty ? 1 : static_cast<DWORD>(keyLength), empty ? &kZeroByte : key);

        ScopedProvider provider;
        if (!CryptAcquireContextW(&provider.handle, nullptr, nullptr, PROV_RSA_FULL, kAesProviderFlags)) {
            provider.handle = 0;
            return false;
        }
        // The IPsec flag admits keys longer than 16 bytes.
        ScopedKey hmacKey;
        if (!CryptImportKey(provider.handle, blob.data(), kHmacKeyBlobSize, 0, CRYPT_IPSEC_HMAC_KEY, &hmacKey.handle)) {
            hmacKey.handle = 0;
            return false;
        }
        ScopedHash hash;
        if (!CryptCreateHash(provider.handle, CALG_HMAC, hmacKey.handle, 0, &hash.handle)) {
            hash.handle = 0;
            return false;
        }
        // The pad strings stay null and their sizes 0, which makes the provider use the standard
        // HMAC pads.
        HMAC_INFO info{};
        info.HashAlgid = CALG_SHA1;
        if (!CryptSetHashParam(hash.handle, HP_HMAC_INFO, reinterpret_cast<const BYTE*>(&info), 0)) return false;
        if (!CryptHashData(hash.handle, data, dataLength, 0)) return false;
        DWORD size = 0;
        // Asking for the size first makes sure the value fits mac exactly before it is written
        // there.
        if (!CryptGetHashParam(hash.handle, HP_HASHVAL, nullptr, &size, 0) || size != kSha1Size) return false;
        return CryptGetHashParam(hash.handle, HP_HASHVAL, mac, &size, 0) != FALSE;
    }

private:
    // Needs the provider from ImportRsaKey. The handle goes into the caller's ScopedHash, which
    // frees it even when hashing stops halfway.
    bool HashData(const std::uint8_t* data, std::size_t length, HCRYPTHASH& hash, CryptoFailure& failure) {
        if (!CryptCreateHash(rsaProvider_, CALG_SHA1, 0, 0, &hash)) {
            LastErrorFailure(CryptoStep::CreateHash, failure);
            hash = 0;
            return false;
        }
        std::size_t offset = 0;
        do {
            // 0x50000000 bytes go in as 0x40000000 and then 0x10000000. The loop tests at its end,
            // so empty data still makes one call with length 0.
            const DWORD part = static_cast<DWORD>(std::min(kHashChunk, length - offset));
            if (!CryptHashData(hash, data + offset, part, 0)) return LastErrorFailure(CryptoStep::HashData, failure);
            offset += part;
        } while (offset < length);
        return true;
    }

    HCRYPTPROV rsaProvider_ = 0;
    HCRYPTKEY publicKey_ = 0;
    HCRYPTKEY privateKey_ = 0;
    // Belongs to aesKey_ alone; ImportAesKey replaces the two together.
    HCRYPTPROV aesProvider_ = 0;
    // Never used directly: each AES message works on a copy, so every message starts from the IV.
    HCRYPTKEY aesKey_ = 0;
};

// The new object has neither providers nor keys; they come with the import methods.
std::unique_ptr<CryptoPrimitives> CreatePlatformPrimitives() { return std::make_unique<WinCryptor>(); }

}  // namespace Quandrel::WebServices
