#include "StandInPlatform.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace standin {

std::vector<std::uint8_t> HmacSha256(const std::vector<std::uint8_t>& key, const std::string& data) {
    std::vector<std::uint8_t> mac;
    EVP_MAC* algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = algorithm ? EVP_MAC_CTX_new(algorithm) : nullptr;
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
    std::uint8_t out[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    if (context && EVP_MAC_init(context, key.data(), key.size(), parameters) == 1 &&
        EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
        EVP_MAC_final(context, out, &length, sizeof out) == 1)
        mac.assign(out, out + length);
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(algorithm);
    return mac;
}

bool CreatePrivateFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0) return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(file, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    const bool whole = written == bytes.size() && fsync(file) == 0;
    close(file);
    if (!whole) unlink(path.c_str());
    return whole;
}

bool IsPrivateFile(const std::filesystem::path& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == geteuid() &&
           (facts.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace standin
