#include "StandInPlatform.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <string>
#include <vector>

namespace standin {

std::vector<std::uint8_t> HmacSha256(const std::vector<std::uint8_t>& key, const std::string& data) {
    std::vector<std::uint8_t> mac;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::vector<std::uint8_t> keyCopy(key);
    std::uint8_t out[32];
    if (BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)) &&
        BCRYPT_SUCCESS(
            BCryptCreateHash(algorithm, &hash, nullptr, 0, keyCopy.data(), static_cast<ULONG>(keyCopy.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                      static_cast<ULONG>(data.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, out, sizeof out, 0)))
        mac.assign(out, out + sizeof out);
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    SecureZeroMemory(keyCopy.data(), keyCopy.size());
    return mac;
}

}  // namespace standin
