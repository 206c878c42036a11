#include "SignatureCheck.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <vector>

namespace standin {

namespace {

class Algorithm {
public:
    explicit Algorithm(LPCWSTR name) {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, name, nullptr, 0))) handle_ = nullptr;
    }
    ~Algorithm() {
        if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    BCRYPT_ALG_HANDLE Get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class Key {
public:
    Key(BCRYPT_ALG_HANDLE algorithm, LPCWSTR blobType, std::vector<std::uint8_t>& blob) {
        if (!algorithm || !BCRYPT_SUCCESS(BCryptImportKeyPair(algorithm, nullptr, blobType, &handle_, blob.data(),
                                                              static_cast<ULONG>(blob.size()), 0)))
            handle_ = nullptr;
    }
    ~Key() {
        if (handle_) BCryptDestroyKey(handle_);
    }
    BCRYPT_KEY_HANDLE Get() const { return handle_; }

private:
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

void Append(std::vector<std::uint8_t>& blob, const std::string& bytes) {
    blob.insert(blob.end(), bytes.begin(), bytes.end());
}

template <typename Header>
std::vector<std::uint8_t> BlobWith(const Header& header) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(&header);
    return std::vector<std::uint8_t>(start, start + sizeof header);
}

bool Verify(BCRYPT_KEY_HANDLE key, void* padding, const std::string& digest, const std::string& signature,
            ULONG flags) {
    if (!key || digest.size() != 32) return false;
    std::string digestCopy = digest;
    std::string signatureCopy = signature;
    return BCRYPT_SUCCESS(BCryptVerifySignature(
        key, padding, reinterpret_cast<PUCHAR>(digestCopy.data()), static_cast<ULONG>(digestCopy.size()),
        reinterpret_cast<PUCHAR>(signatureCopy.data()), static_cast<ULONG>(signatureCopy.size()), flags));
}

}  // namespace

std::string Sha256(const std::string& data) {
    Algorithm algorithm(BCRYPT_SHA256_ALGORITHM);
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::string digest(32, '\0');
    std::string copy = data;
    const bool ok = algorithm.Get() &&
                    BCRYPT_SUCCESS(BCryptCreateHash(algorithm.Get(), &hash, nullptr, 0, nullptr, 0, 0)) &&
                    BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(copy.data()),
                                                  static_cast<ULONG>(copy.size()), 0)) &&
                    BCRYPT_SUCCESS(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0));
    if (hash) BCryptDestroyHash(hash);
    return ok ? digest : std::string();
}

bool VerifyRs256(const std::string& modulus, const std::string& exponent, const std::string& data,
                 const std::string& signature) {
    // BCRYPT_RSAPUBLIC_BLOB: the header, then the exponent and the modulus, both big-endian.
    BCRYPT_RSAKEY_BLOB header{};
    header.Magic = BCRYPT_RSAPUBLIC_MAGIC;
    header.BitLength = static_cast<ULONG>(modulus.size() * 8);
    header.cbPublicExp = static_cast<ULONG>(exponent.size());
    header.cbModulus = static_cast<ULONG>(modulus.size());
    std::vector<std::uint8_t> blob = BlobWith(header);
    Append(blob, exponent);
    Append(blob, modulus);
    Algorithm algorithm(BCRYPT_RSA_ALGORITHM);
    const Key key(algorithm.Get(), BCRYPT_RSAPUBLIC_BLOB, blob);
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    return Verify(key.Get(), &padding, Sha256(data), signature, BCRYPT_PAD_PKCS1);
}

bool VerifyEs256(const std::string& x, const std::string& y, const std::string& data, const std::string& signature) {
    if (x.size() != 32 || y.size() != 32 || signature.size() != 64) return false;
    // BCRYPT_ECCPUBLIC_BLOB: the header, then x and y; the signature is r || s, as in JWS.
    BCRYPT_ECCKEY_BLOB header{};
    header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    header.cbKey = 32;
    std::vector<std::uint8_t> blob = BlobWith(header);
    Append(blob, x);
    Append(blob, y);
    Algorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
    const Key key(algorithm.Get(), BCRYPT_ECCPUBLIC_BLOB, blob);
    return Verify(key.Get(), nullptr, Sha256(data), signature, 0);
}

}  // namespace standin
