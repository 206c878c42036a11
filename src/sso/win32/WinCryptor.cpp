#include "sso/win32/WinCryptor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "sso/AesPieces.h"
#include "sso/CryptorArguments.h"
#include "sso/CryptorFailureTexts.h"
#include "sso/LastErrorText.h"
#include "sso/SecretBytes.h"
#include "util/ErrorText.h"

namespace Quandrel::WebServices {

namespace {

constexpr DWORD kAesProviderFlags = CRYPT_VERIFYCONTEXT | CRYPT_SILENT | CRYPT_NEWKEYSET;
constexpr DWORD kAesKeySize = 32;
constexpr DWORD kAesIvSize = 16;
constexpr DWORD kAesKeyBlobSize = 12 + kAesKeySize;
constexpr std::size_t kHmacKeyLimit = 128;
constexpr DWORD kHmacKeyBlobSize = 12 + kHmacKeyLimit;
constexpr DWORD kSha1Size = 20;
// CryptHashData takes 32-bit lengths; longer data is hashed in parts.
constexpr std::size_t kHashChunk = 0x40000000;

// Call right after the failing call, before anything can change the thread's last error.
std::u16string CodeFailure(const char16_t* prefix) {
    const DWORD code = GetLastError();
    return CodeFailureText(prefix, code, GetSystemErrorText(code));
}

// CryptoAPI lengths are 32-bit; a larger length saturates, so the call refuses it rather than
// seeing a wrapped one.
DWORD ToDword(std::size_t value) {
    return static_cast<DWORD>(std::min<std::size_t>(value, std::numeric_limits<DWORD>::max()));
}

// CryptoAPI writes RSA ciphertexts and signatures least significant byte first.
void ReverseBytes(std::uint8_t* buffer, std::size_t length) { std::reverse(buffer, buffer + length); }

void PutUint32(std::uint8_t* at, std::uint32_t value) {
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
    if (keySize != 0) std::memcpy(blob + 12, key, keySize);
}

struct ScopedHash {
    HCRYPTHASH handle = 0;
    ~ScopedHash() {
        if (handle) CryptDestroyHash(handle);
    }
};

struct ScopedKey {
    HCRYPTKEY handle = 0;
    ~ScopedKey() {
        if (handle) CryptDestroyKey(handle);
    }
};

struct ScopedProvider {
    HCRYPTPROV handle = 0;
    ~ScopedProvider() {
        if (handle) CryptReleaseContext(handle, 0);
    }
};

}  // namespace

WinCryptor::WinCryptor(const std::string& privateKeyText, const std::string& publicKeyText,
                       const std::string& aesKeyText, const std::string& aesIvText) {
    if (!privateKeyText.empty()) ImportPrivateKey(privateKeyText);
    if (!publicKeyText.empty()) ImportPublicKey(publicKeyText);
    // Last: the AES key and IV arrive enciphered for the private key.
    if (!aesKeyText.empty()) ImportAesKey(aesKeyText, aesIvText);
}

WinCryptor::~WinCryptor() {
    if (publicKey_) CryptDestroyKey(publicKey_);
    publicKey_ = 0;
    if (privateKey_) CryptDestroyKey(privateKey_);
    privateKey_ = 0;
    if (rsaProvider_) CryptReleaseContext(rsaProvider_, 0);
    rsaProvider_ = 0;
    if (aesKey_) CryptDestroyKey(aesKey_);
    aesKey_ = 0;
    if (aesProvider_) CryptReleaseContext(aesProvider_, 0);
    aesProvider_ = 0;
}

bool WinCryptor::ImportPrivateKey(const std::string& text) {
    if (privateKey_) CryptDestroyKey(privateKey_);
    privateKey_ = 0;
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

bool WinCryptor::ImportPublicKey(const std::string& text) {
    if (publicKey_) CryptDestroyKey(publicKey_);
    publicKey_ = 0;
    if (text.empty()) return true;
    std::u16string failure;
    std::uint64_t ignoredLength = 0;
    const bool ok = ImportRsaKey(text, false, publicKey_, ignoredLength, failure);
    if (!ok) lastError_ = kFailedToImportPublicKey + failure;
    return ok;
}

bool WinCryptor::ImportRsaKey(const std::string& text, bool isPrivate, HCRYPTKEY& key, std::uint64_t& lengthBits,
                              std::u16string& failure) {
    key = 0;
    lengthBits = 0;
    failure.clear();
    if (text.empty()) return false;

    DWORD derSize = 0;
    if (!CryptStringToBinaryA(text.c_str(), ToDword(text.size()), CRYPT_STRING_BASE64HEADER, nullptr, &derSize, nullptr,
                              nullptr)) {
        failure = kFailedToParseKey;
        return false;
    }
    SecretBytes der(derSize);
    if (!CryptStringToBinaryA(text.c_str(), ToDword(text.size()), CRYPT_STRING_BASE64HEADER, der.data(), &derSize,
                              nullptr, nullptr)) {
        failure = kFailedToParseKey;
        return false;
    }

    if (!rsaProvider_ &&
        !CryptAcquireContextW(&rsaProvider_, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        failure = CodeFailure(kAcquireContextFailed);
        rsaProvider_ = 0;
        return false;
    }

    const LPCSTR structure = isPrivate ? PKCS_RSA_PRIVATE_KEY : RSA_CSP_PUBLICKEYBLOB;
    constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    DWORD blobSize = 0;
    if (!CryptDecodeObjectEx(kEncoding, structure, der.data(), derSize, 0, nullptr, nullptr, &blobSize)) {
        failure = CodeFailure(kDecodeBlobFailed);
        return false;
    }
    SecretBytes blob(blobSize);
    if (!CryptDecodeObjectEx(kEncoding, structure, der.data(), derSize, 0, nullptr, blob.data(), &blobSize)) {
        failure = CodeFailure(kDecodeBlobFailed);
        return false;
    }

    if (!CryptImportKey(rsaProvider_, blob.data(), blobSize, 0, 0, &key)) {
        failure = CodeFailure(kImportKeyFailed);
        key = 0;
        return false;
    }

    DWORD bits = 0;
    DWORD bitsSize = sizeof bits;
    if (!CryptGetKeyParam(key, KP_BLOCKLEN, reinterpret_cast<BYTE*>(&bits), &bitsSize, 0)) {
        failure = CodeFailure(kGetKeyLengthFailed);
        CryptDestroyKey(key);
        key = 0;
        return false;
    }
    lengthBits = bits;
    return true;
}

bool WinCryptor::ImportAesKey(const std::string& keyText, const std::string& ivText) {
    if (aesKey_) CryptDestroyKey(aesKey_);
    aesKey_ = 0;
    if (keyText.empty()) return true;
    std::u16string failure;
    const bool ok = LoadAesKey(keyText, ivText, aesKey_, failure);
    if (!ok) lastError_ = kFailedToImportAesKey + failure;
    return ok;
}

bool WinCryptor::DecryptKeyText(const std::string& text, std::uint8_t* plain, std::size_t size,
                                std::u16string& failure) {
    DWORD encipheredSize = 0;
    if (!CryptStringToBinaryA(text.c_str(), ToDword(text.size()), CRYPT_STRING_BASE64, nullptr, &encipheredSize,
                              nullptr, nullptr)) {
        failure = kFailedToConvertBase64Key;
        return false;
    }
    std::vector<std::uint8_t> enciphered(encipheredSize);
    if (!CryptStringToBinaryA(text.c_str(), ToDword(text.size()), CRYPT_STRING_BASE64, enciphered.data(),
                              &encipheredSize, nullptr, nullptr)) {
        failure = kFailedToConvertBase64Key;
        return false;
    }
    // A shorter plaintext leaves the rest of the key part zero.
    std::size_t produced = 0;
    if (!RsaDecrypt(enciphered.data(), encipheredSize, plain, size, produced)) {
        failure = kFailedToImportAesKey + lastError_;
        return false;
    }
    return true;
}

bool WinCryptor::LoadAesKey(const std::string& keyText, const std::string& ivText, HCRYPTKEY& key,
                            std::u16string& failure) {
    key = 0;
    failure.clear();
    if (keyText.empty()) return false;

    SecretBytes keyBytes(kAesKeySize);
    SecretBytes ivBytes(kAesIvSize);
    if (!DecryptKeyText(keyText, keyBytes.data(), keyBytes.size(), failure)) return false;
    if (!DecryptKeyText(ivText, ivBytes.data(), ivBytes.size(), failure)) return false;

    SecretBytes blob(kAesKeyBlobSize);
    FillPlainKeyBlob(blob.data(), CALG_AES_256, kAesKeySize, keyBytes.data());

    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, kAesProviderFlags)) {
        failure = CodeFailure(kImportAesKeyFailed);
        return false;
    }
    if (!CryptImportKey(provider, blob.data(), kAesKeyBlobSize, 0, 0, &key)) {
        failure = CodeFailure(kImportAesKeyFailed);
        key = 0;
        CryptReleaseContext(provider, 0);
        return false;
    }
    if (!CryptSetKeyParam(key, KP_IV, ivBytes.data(), 0)) {
        failure = CodeFailure(kImportAesKeyFailed);
        CryptDestroyKey(key);
        key = 0;
        CryptReleaseContext(provider, 0);
        return false;
    }
    if (aesProvider_) CryptReleaseContext(aesProvider_, 0);
    aesProvider_ = provider;
    return true;
}

std::size_t WinCryptor::GetBlockSize() { return static_cast<std::size_t>(keyLengthBits_ / 8); }

bool WinCryptor::HashData(const std::uint8_t* data, std::size_t length, HCRYPTHASH& hash) {
    if (!CryptCreateHash(rsaProvider_, CALG_SHA1, 0, 0, &hash)) {
        lastError_ = CodeFailure(kCreateHashFailed);
        hash = 0;
        return false;
    }
    std::size_t offset = 0;
    do {
        const DWORD part = static_cast<DWORD>(std::min(kHashChunk, length - offset));
        if (!CryptHashData(hash, data + offset, part, 0)) {
            lastError_ = CodeFailure(kHashDataFailed);
            return false;
        }
        offset += part;
    } while (offset < length);
    return true;
}

bool WinCryptor::Sign(const std::uint8_t* data, std::size_t length, std::uint8_t* signature, std::size_t capacity,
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
    ScopedHash hash;
    if (!HashData(data, length, hash.handle)) return false;

    DWORD size = 0;
    if (!CryptSignHashW(hash.handle, AT_KEYEXCHANGE, nullptr, 0, nullptr, &size)) {
        lastError_ = CodeFailure(kSignHashFailed);
        return false;
    }
    if (capacity < size) {
        lastError_ = kInsufficientBufferSize;
        return false;
    }
    DWORD signatureLength = size;
    if (!CryptSignHashW(hash.handle, AT_KEYEXCHANGE, nullptr, 0, signature, &signatureLength)) {
        lastError_ = CodeFailure(kSignHashFailed);
        return false;
    }
    written = signatureLength;
    ReverseBytes(signature, signatureLength);
    return true;
}

bool WinCryptor::Verify(const std::uint8_t* data, std::size_t length, const std::uint8_t* signature,
                        std::size_t signatureLength) {
    if (data == nullptr || length == 0 || signature == nullptr || signatureLength == 0) {
        lastError_ = kInvalidInputArgument;
        return false;
    }
    if (!publicKey_) {
        lastError_ = kPublicKeyIsNull;
        return false;
    }
    ScopedHash hash;
    if (!HashData(data, length, hash.handle)) return false;
    std::vector<std::uint8_t> reversed(signature, signature + signatureLength);
    ReverseBytes(reversed.data(), reversed.size());
    if (!CryptVerifySignatureW(hash.handle, reversed.data(), ToDword(reversed.size()), publicKey_, nullptr, 0)) {
        lastError_ = CodeFailure(kVerifySignatureFailed);
        return false;
    }
    return true;
}

bool WinCryptor::RsaEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) {
    written = 0;
    if (!HasBufferArguments(input, length, output, capacity)) {
        lastError_ = kInvalidInputArgument;
        return false;
    }
    if (!publicKey_) {
        lastError_ = kPublicKeyIsNull;
        return false;
    }
    DWORD size = ToDword(length);
    if (!CryptEncrypt(publicKey_, 0, TRUE, 0, nullptr, &size, 0)) {
        lastError_ = CodeFailure(kEncryptFailed);
        return false;
    }
    if (capacity < length || capacity < size) {
        lastError_ = kInsufficientBufferSize;
        return false;
    }
    std::memmove(output, input, length);
    std::memset(output + length, 0, size - length);
    DWORD dataLength = ToDword(length);
    if (!CryptEncrypt(publicKey_, 0, TRUE, 0, output, &dataLength, size)) {
        lastError_ = CodeFailure(kEncryptFailed);
        // Leave no copy of the plaintext behind in the caller's buffer.
        WipeBytes(output, size);
        return false;
    }
    written = dataLength;
    ReverseBytes(output, dataLength);
    return true;
}

bool WinCryptor::RsaDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) {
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
    SecretBytes work(length);
    std::memcpy(work.data(), input, length);
    ReverseBytes(work.data(), length);
    DWORD dataLength = ToDword(length);
    if (!CryptDecrypt(privateKey_, 0, TRUE, 0, work.data(), &dataLength)) {
        lastError_ = CodeFailure(kDecryptFailed);
        return false;
    }
    if (dataLength > capacity) {
        lastError_ = kInsufficientBufferSize;
        return false;
    }
    std::memcpy(output, work.data(), dataLength);
    written = dataLength;
    return true;
}

bool WinCryptor::AesEncryptPiece(HCRYPTKEY key, std::uint8_t* buffer, std::size_t piece, std::size_t size, bool final,
                                 std::size_t& produced) {
    produced = 0;
    DWORD dataLength = ToDword(piece);
    if (!CryptEncrypt(key, 0, final ? TRUE : FALSE, 0, buffer, &dataLength, ToDword(size))) {
        lastError_ = CodeFailure(kEncryptFailed);
        return false;
    }
    produced = dataLength;
    return true;
}

bool WinCryptor::AesDecryptPiece(HCRYPTKEY key, std::uint8_t* buffer, std::size_t piece, bool final,
                                 std::size_t& produced) {
    produced = 0;
    DWORD dataLength = ToDword(piece);
    if (!CryptDecrypt(key, 0, final ? TRUE : FALSE, 0, buffer, &dataLength)) {
        lastError_ = CodeFailure(kDecryptFailed);
        return false;
    }
    produced = dataLength;
    return true;
}

bool WinCryptor::TransformAes(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                              std::size_t& written, bool encrypt) {
    written = 0;
    if (!HasBufferArguments(input, length, output, capacity)) {
        lastError_ = kInvalidInputArgument;
        return false;
    }
    if (!aesKey_) {
        lastError_ = MissingAesKeyText(lastError_);
        return false;
    }
    // The copy carries the chaining state of this one message; a call that stops half way
    // leaves nothing behind for the next.
    ScopedKey key;
    if (!CryptDuplicateKey(aesKey_, nullptr, 0, &key.handle)) {
        lastError_ = CodeFailure(encrypt ? kEncryptFailed : kDecryptFailed);
        key.handle = 0;
        return false;
    }
    return TransformInPieces(input, length, output, capacity, written, lastError_,
                             [&](std::uint8_t* work, std::size_t piece, bool final, std::size_t& produced) {
                                 return encrypt ? AesEncryptPiece(key.handle, work, piece, kAesWorkBufferSize, final,
                                                                  produced)
                                                : AesDecryptPiece(key.handle, work, piece, final, produced);
                             });
}

bool WinCryptor::AesEncrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) {
    return TransformAes(input, length, output, capacity, written, true);
}

bool WinCryptor::AesDecrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output, std::size_t capacity,
                            std::size_t& written) {
    return TransformAes(input, length, output, capacity, written, false);
}

bool WinCryptor::ComputeHmacSha1(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data,
                                 std::uint32_t dataLength, std::uint8_t* output, std::size_t& written) {
    if (output == nullptr || keyLength > kHmacKeyLimit || (key == nullptr && keyLength != 0) ||
        (data == nullptr && dataLength != 0)) {
        return false;
    }
    // HMAC pads a key shorter than its block with zero bytes, so the empty key and the one-byte
    // key 0 give the same HMAC; the provider computes a wrong one from a key blob of size 0.
    static const std::uint8_t kZeroByte = 0;
    const bool empty = keyLength == 0;
    SecretBytes blob(kHmacKeyBlobSize);
    FillPlainKeyBlob(blob.data(), CALG_RC2, empty ? 1 : static_cast<DWORD>(keyLength), empty ? &kZeroByte : key);

    ScopedProvider provider;
    if (!CryptAcquireContextW(&provider.handle, nullptr, nullptr, PROV_RSA_FULL, kAesProviderFlags)) {
        provider.handle = 0;
        return false;
    }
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
    HMAC_INFO info{};
    info.HashAlgid = CALG_SHA1;
    if (!CryptSetHashParam(hash.handle, HP_HMAC_INFO, reinterpret_cast<const BYTE*>(&info), 0)) return false;
    static const BYTE kNoData = 0;
    if (!CryptHashData(hash.handle, data ? data : &kNoData, dataLength, 0)) return false;
    DWORD size = 0;
    if (!CryptGetHashParam(hash.handle, HP_HASHVAL, nullptr, &size, 0) || size > kSha1Size) return false;
    BYTE value[kSha1Size];
    if (!CryptGetHashParam(hash.handle, HP_HASHVAL, value, &size, 0)) return false;
    std::memcpy(output, value, size);
    written = size;
    return true;
}

std::uint32_t WinCryptor::GetLastErrorText(char* buffer, std::size_t capacity) {
    return CopyLastErrorText(lastError_, buffer, capacity);
}

}  // namespace Quandrel::WebServices
