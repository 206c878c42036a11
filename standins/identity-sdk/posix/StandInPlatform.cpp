/*
 * Computes an HMAC-SHA256 with OpenSSL's EVP_MAC interface and returns its 32 raw bytes, or an
 * empty vector when a step fails.
 */
#include "StandInPlatform.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

namespace standin {

std::vector<std::uint8_t> HmacSha256(const std::vector<std::uint8_t>& key, const std::string& data) {
    std::vector<std::uint8_t> mac;
    EVP_MAC* algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = algorithm ? EVP_MAC_CTX_new(algorithm) : nullptr;
    // OpenSSL's parameter takes a non-const char*, hence an array and not a literal.
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
    std::uint8_t out[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    if (context && EVP_MAC_init(context, key.data(), key.size(), parameters) == 1 &&
        EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
        EVP_MAC_final(context, out, &length, sizeof out) == 1)
        mac.assign(out, out + length);
    // Both free functions accept null, so success and failure share this one way out.
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(algorithm);
    return mac;
}

}  // namespace standin
