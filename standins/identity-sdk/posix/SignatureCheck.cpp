/*
 * Checks JWS signatures with OpenSSL, starting from the raw bytes of the public key. VerifyRsa and
 * VerifyEcdsa collect the key parts in a parameter builder and have KeyFrom turn them into a key,
 * while VerifyEd25519 hands its key bytes over directly. All three end in VerifyWith, which does
 * the check in one call. A malformed key, an OpenSSL error and a wrong signature all come back as
 * the same false.
 */
#include "SignatureCheck.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <string_view>

namespace standin {

namespace {

// One overload per OpenSSL type, so Owned<T> picks the matching free function at compile time.
// unique_ptr does not call it for null.
struct Freer {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
    void operator()(OSSL_PARAM* parameters) const { OSSL_PARAM_free(parameters); }
    void operator()(BIGNUM* number) const { BN_free(number); }
    void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer>;

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Null means that the algorithm names no digest. VerifyRsa turns that down itself, because
// VerifyWith gives a null digest a meaning of its own.
const EVP_MD* DigestOf(JwsAlgorithm algorithm) {
    switch (FactsOf(algorithm).digest) {
        case JwsDigest::kSha256:
            return EVP_sha256();
        case JwsDigest::kSha384:
            return EVP_sha384();
        case JwsDigest::kSha512:
            return EVP_sha512();
        case JwsDigest::kNone:
            break;
    }
    return nullptr;
}

// OpenSSL's names for the curves P-256, P-384 and P-521. Null for other algorithms makes
// VerifyEcdsa refuse them.
const char* GroupOf(JwsAlgorithm algorithm) {
    switch (algorithm) {
        case JwsAlgorithm::kEs256:
            return "prime256v1";
        case JwsAlgorithm::kEs384:
            return "secp384r1";
        case JwsAlgorithm::kEs512:
            return "secp521r1";
        default:
            return nullptr;
    }
}

// The builder keeps pointers to the numbers and strings pushed into it, so the caller's values
// must stay alive until OSSL_PARAM_BLD_to_param has copied them here. Null on failure, which
// callers may pass straight on to VerifyWith.
Owned<EVP_PKEY> KeyFrom(const char* type, OSSL_PARAM_BLD* builder) {
    Owned<OSSL_PARAM> parameters(OSSL_PARAM_BLD_to_param(builder));
    Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!parameters || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) != 1)
        return nullptr;
    return Owned<EVP_PKEY>(key);
}

// digest null: the algorithm hashes by itself (Ed25519).
bool VerifyWith(EVP_PKEY* key, const EVP_MD* digest, bool pss, const std::string& data, const std::string& signature) {
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    // Belongs to context once the init call has set it, so it must not be freed separately.
    EVP_PKEY_CTX* keyContext = nullptr;
    if (!key || !context || EVP_DigestVerifyInit(context.get(), &keyContext, digest, nullptr, key) != 1) return false;
    // The salt must be exactly as long as the digest, 32 bytes for SHA-256; a signature made with
    // another salt length fails. Without pss, OpenSSL's default RSA padding, PKCS #1 v1.5, stays
    // in force.
    if (pss && (EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) != 1 ||
                EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) != 1))
        return false;
    // Errors may give 0 or a negative number, so nothing but 1 counts as a match.
    return EVP_DigestVerify(context.get(), Bytes(signature), signature.size(), Bytes(data), data.size()) == 1;
}

}  // namespace

// Returns the 32 raw bytes, not hex text, or an empty string when OpenSSL fails.
std::string Sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

bool PlatformVerifies(JwsAlgorithm) { return true; }

bool VerifyRsa(JwsAlgorithm algorithm, const std::string& modulus, const std::string& exponent, const std::string& data,
               const std::string& signature) {
    const EVP_MD* digest = DigestOf(algorithm);
    // BN_bin2bn reads the bytes as an unsigned big-endian number.
    Owned<BIGNUM> n(BN_bin2bn(Bytes(modulus), static_cast<int>(modulus.size()), nullptr));
    Owned<BIGNUM> e(BN_bin2bn(Bytes(exponent), static_cast<int>(exponent.size()), nullptr));
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    // The key type is compared so that an algorithm of another family cannot be checked with an
    // RSA key.
    if (std::string_view(FactsOf(algorithm).keyType) != "RSA" || !digest || !n || !e || !builder ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return false;
    const Owned<EVP_PKEY> key = KeyFrom("RSA", builder.get());
    return VerifyWith(key.get(), digest, FactsOf(algorithm).pss, data, signature);
}

bool VerifyEcdsa(JwsAlgorithm algorithm, const std::string& x, const std::string& y, const std::string& data,
                 const std::string& signature) {
    const std::size_t size = FactsOf(algorithm).keyBytes;
    char* group = const_cast<char*>(GroupOf(algorithm));
    // Both coordinates and both halves of the signature must have the full fixed width, leading
    // zeros included. With 32-byte coordinates, as on P-256, the signature has 64 bytes and the
    // point below 65.
    if (!group || x.size() != size || y.size() != size || signature.size() != 2 * size) return false;
    // An uncompressed point, 0x04 || x || y.
    const std::string point = std::string(1, '\x04') + x + y;
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    // A length of 0 makes OpenSSL measure the group name itself.
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1)
        return false;
    const Owned<EVP_PKEY> key = KeyFrom("EC", builder.get());
    // OpenSSL checks the DER form of (r, s).
    Owned<ECDSA_SIG> parts(ECDSA_SIG_new());
    // The first half of the signature is r and the second is s, each size bytes long.
    BIGNUM* r = BN_bin2bn(Bytes(signature), static_cast<int>(size), nullptr);
    BIGNUM* s = BN_bin2bn(Bytes(signature) + size, static_cast<int>(size), nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. Until then they are plain
    // pointers and have to be freed here; BN_free accepts null.
    if (!parts || !r || !s || ECDSA_SIG_set0(parts.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    // A null pointer tells i2d_ECDSA_SIG to allocate the output, which is why it is released with
    // OPENSSL_free after the copy.
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(parts.get(), &der);
    if (length <= 0) return false;
    const std::string encoded(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return VerifyWith(key.get(), DigestOf(algorithm), false, data, encoded);
}

bool VerifyEd25519(const std::string& publicKey, const std::string& data, const std::string& signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    const Owned<EVP_PKEY> key(
        EVP_PKEY_new_raw_public_key_ex(nullptr, "ED25519", nullptr, Bytes(publicKey), publicKey.size()));
    return VerifyWith(key.get(), nullptr, false, data, signature);
}

}  // namespace standin
