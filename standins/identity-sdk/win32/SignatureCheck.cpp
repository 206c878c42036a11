#include "SignatureCheck.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <string_view>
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

LPCWSTR DigestName(JwsAlgorithm algorithm) {
    switch (FactsOf(algorithm).digest) {
        case JwsDigest::kSha256:
            return BCRYPT_SHA256_ALGORITHM;
        case JwsDigest::kSha384:
            return BCRYPT_SHA384_ALGORITHM;
        case JwsDigest::kSha512:
            return BCRYPT_SHA512_ALGORITHM;
        case JwsDigest::kNone:
            break;
    }
    return nullptr;
}

std::string Digest(LPCWSTR name, const std::string& data) {
    Algorithm algorithm(name);
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD length = 0;
    ULONG written = 0;
    if (!algorithm.Get() ||
        !BCRYPT_SUCCESS(BCryptGetProperty(algorithm.Get(), BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                                          sizeof length, &written, 0)))
        return {};
    std::string digest(length, '\0');
    std::string copy = data;
    const bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm.Get(), &hash, nullptr, 0, nullptr, 0, 0)) &&
                    BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(copy.data()),
                                                  static_cast<ULONG>(copy.size()), 0)) &&
                    BCRYPT_SUCCESS(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), length, 0));
    if (hash) BCryptDestroyHash(hash);
    return ok ? digest : std::string();
}

// The ECDSA provider of each algorithm's curve, and the magic of its public key blobs.
struct Curve {
    JwsAlgorithm algorithm;
    LPCWSTR provider;
    ULONG publicMagic;
};

constexpr Curve kCurves[] = {
    {JwsAlgorithm::kEs256, BCRYPT_ECDSA_P256_ALGORITHM, BCRYPT_ECDSA_PUBLIC_P256_MAGIC},
    {JwsAlgorithm::kEs384, BCRYPT_ECDSA_P384_ALGORITHM, BCRYPT_ECDSA_PUBLIC_P384_MAGIC},
    {JwsAlgorithm::kEs512, BCRYPT_ECDSA_P521_ALGORITHM, BCRYPT_ECDSA_PUBLIC_P521_MAGIC},
};

// Null for an algorithm of no curve.
const Curve* CurveOf(JwsAlgorithm algorithm) {
    for (const Curve& curve : kCurves)
        if (curve.algorithm == algorithm) return &curve;
    return nullptr;
}

bool Verify(BCRYPT_KEY_HANDLE key, void* padding, const std::string& digest, const std::string& signature,
            ULONG flags) {
    if (!key || digest.empty()) return false;
    std::string digestCopy = digest;
    std::string signatureCopy = signature;
    return BCRYPT_SUCCESS(BCryptVerifySignature(
        key, padding, reinterpret_cast<PUCHAR>(digestCopy.data()), static_cast<ULONG>(digestCopy.size()),
        reinterpret_cast<PUCHAR>(signatureCopy.data()), static_cast<ULONG>(signatureCopy.size()), flags));
}

}  // namespace

std::string Sha256(const std::string& data) { return Digest(BCRYPT_SHA256_ALGORITHM, data); }

// CNG has no Ed25519 signatures (its Curve25519 is for key agreement only); a curve is there
// when its provider opens.
bool PlatformVerifies(JwsAlgorithm algorithm) {
    if (algorithm == JwsAlgorithm::kEdDsa) return false;
    const Curve* curve = CurveOf(algorithm);
    return !curve || Algorithm(curve->provider).Get() != nullptr;
}

bool VerifyRsa(JwsAlgorithm algorithm, const std::string& modulus, const std::string& exponent, const std::string& data,
               const std::string& signature) {
    const LPCWSTR digestName = DigestName(algorithm);
    if (std::string_view(FactsOf(algorithm).keyType) != "RSA" || !digestName) return false;
    // BCRYPT_RSAPUBLIC_BLOB: the header, then the exponent and the modulus, both big-endian.
    BCRYPT_RSAKEY_BLOB header{};
    header.Magic = BCRYPT_RSAPUBLIC_MAGIC;
    header.BitLength = static_cast<ULONG>(modulus.size() * 8);
    header.cbPublicExp = static_cast<ULONG>(exponent.size());
    header.cbModulus = static_cast<ULONG>(modulus.size());
    std::vector<std::uint8_t> blob = BlobWith(header);
    Append(blob, exponent);
    Append(blob, modulus);
    Algorithm rsa(BCRYPT_RSA_ALGORITHM);
    const Key key(rsa.Get(), BCRYPT_RSAPUBLIC_BLOB, blob);
    const std::string digest = Digest(digestName, data);
    if (FactsOf(algorithm).pss) {
        BCRYPT_PSS_PADDING_INFO padding{digestName, static_cast<ULONG>(digest.size())};
        return Verify(key.Get(), &padding, digest, signature, BCRYPT_PAD_PSS);
    }
    BCRYPT_PKCS1_PADDING_INFO padding{digestName};
    return Verify(key.Get(), &padding, digest, signature, BCRYPT_PAD_PKCS1);
}

bool VerifyEcdsa(JwsAlgorithm algorithm, const std::string& x, const std::string& y, const std::string& data,
                 const std::string& signature) {
    const Curve* curve = CurveOf(algorithm);
    const std::size_t size = FactsOf(algorithm).keyBytes;
    if (!curve || x.size() != size || y.size() != size || signature.size() != 2 * size) return false;
    // BCRYPT_ECCPUBLIC_BLOB: the header, then x and y; the signature is r || s, as in JWS.
    BCRYPT_ECCKEY_BLOB header{};
    header.dwMagic = curve->publicMagic;
    header.cbKey = static_cast<ULONG>(size);
    std::vector<std::uint8_t> blob = BlobWith(header);
    Append(blob, x);
    Append(blob, y);
    Algorithm provider(curve->provider);
    const Key key(provider.Get(), BCRYPT_ECCPUBLIC_BLOB, blob);
    return Verify(key.Get(), nullptr, Digest(DigestName(algorithm), data), signature, 0);
}

bool VerifyEd25519(const std::string&, const std::string&, const std::string&) { return false; }

}  // namespace standin
