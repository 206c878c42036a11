// The process-wide cryptor's Sign and AesDecrypt of 4 KiB against the same operation called
// directly on OpenSSL with the same keys.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "RatioTable.h"
#include "core/DeploymentSettings.h"
#include "sso/CryptorFactory.h"
#include "sso/KeySettings.h"
#include "util/Text.h"

namespace tev {
namespace {

using Quandrel::WebServices::GetCryptor;

constexpr std::size_t kDataSize = 4096;
// Larger than the 128 bytes of an RSA-1024 signature, so a longer key would still fit.
constexpr std::size_t kSignatureCapacity = 512;

// The deployment's keys as OpenSSL objects, read the way the openssl tool made them.
struct DirectKeys {
    EVP_PKEY* privateKey = nullptr;
    std::array<unsigned char, 32> aesKey{};
    std::array<unsigned char, 16> aesIv{};

    // The order matters: Decipher uses privateKey, so the two AES settings can be read only after
    // the key has been parsed. A failure at either stage throws, and no half-filled object is
    // handed out.
    DirectKeys() {
        std::string pem;
        Quandrel::WebServices::BuildPrivateKeyText(pem);
        // The inner find locates the BEGIN marker and adding 10 passes its ten characters. The
        // outer find then reaches the dashes that close the header line, and adding 5 passes
        // those, so body works whatever the key type named in the header.
        const std::size_t body = pem.find("-----", pem.find("-----BEGIN") + 10) + 5;
        const std::size_t end = pem.find("-----END");
        std::vector<std::uint8_t> der;
        Base64Decode(pem.substr(body, end - body), der);
        // d2i_PrivateKey moves the pointer it is given past the bytes it read, so it gets a
        // separate cursor while der keeps its own start.
        const unsigned char* cursor = der.data();
        privateKey = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, static_cast<long>(der.size()));
        if (!privateKey) throw std::runtime_error("private key unreadable");
        Decipher(Quandrel::WebServices::kAesKeySetting, aesKey.data(), aesKey.size());
        Decipher(Quandrel::WebServices::kAesIvSetting, aesIv.data(), aesIv.size());
    }

    // Decodes the setting from Base64, decrypts it with the RSA key under PKCS#1 padding and
    // copies it to out. The plain text must be exactly size bytes, 32 for the key and 16 for the
    // IV; another length throws and leaves out untouched.
    void Decipher(const char* setting, unsigned char* out, std::size_t size) const {
        std::vector<std::uint8_t> cipher;
        Base64Decode(GetDeploymentSetting(setting), cipher);
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(privateKey, nullptr);
        unsigned char plain[512];
        // Goes in as the capacity of plain and comes back as the number of bytes written. 512
        // bytes suffice for RSA keys of up to 4096 bits.
        std::size_t produced = sizeof plain;
        const bool ok = context && EVP_PKEY_decrypt_init(context) == 1 &&
                        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
                        EVP_PKEY_decrypt(context, plain, &produced, cipher.data(), cipher.size()) == 1;
        // Freed before the check so that the throw does not leak it; OpenSSL accepts null here,
        // which covers a failed EVP_PKEY_CTX_new.
        EVP_PKEY_CTX_free(context);
        if (!ok || produced != size) throw std::runtime_error("AES setting unreadable");
        std::memcpy(out, plain, size);
    }
};

const DirectKeys& Keys() {
    // Built on the first call and then shared. If the constructor throws, the static stays
    // uninitialised and the next call tries again.
    static const DirectKeys keys;
    return keys;
}

std::vector<std::uint8_t> Data(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    // Repeatable bytes without randomness: index 0 gives 7, index 1 gives 138, and index 2 gives
    // 269, which wraps to 13. As 131 is odd, 256 consecutive bytes take each value once.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return data;
}

// A 4 KiB ciphertext: 255 blocks of data and the block of padding.
const std::vector<std::uint8_t>& Ciphertext() {
    static const std::vector<std::uint8_t> cipher = [] {
        // The padding adds a full block when the data already ends on a block boundary, so 4096 -
        // 16 = 4080 bytes encrypt to exactly 4096. The check on written enforces this.
        const std::vector<std::uint8_t> plain = Data(kDataSize - 16);
        std::vector<std::uint8_t> out(kDataSize);
        std::size_t written = 0;
        if (!GetCryptor()->AesEncrypt(plain.data(), plain.size(), out.data(), out.size(), written) ||
            written != kDataSize)
            throw std::runtime_error("AES encryption failed");
        return out;
    }();
    return cipher;
}

void CryptorSign(benchmark::State& state) {
    const std::vector<std::uint8_t> data = Data(kDataSize);
    std::uint8_t signature[kSignatureCapacity];
    for (auto _ : state) {
        std::size_t written = 0;
        // GetCryptor is called inside the loop, so the cost of reaching the shared cryptor counts
        // as part of the path.
        if (!GetCryptor()->Sign(data.data(), data.size(), signature, sizeof signature, written))
            state.SkipWithError("Sign failed");
        benchmark::DoNotOptimize(signature);
    }
}

void DirectSign(benchmark::State& state) {
    const std::vector<std::uint8_t> data = Data(kDataSize);
    unsigned char signature[kSignatureCapacity];
    for (auto _ : state) {
        // The context is created and freed in each pass, so the floor is the price of one
        // complete, independent signature.
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Set again in each pass because EVP_DigestSign replaces the capacity with the signature's
        // actual length.
        std::size_t length = sizeof signature;
        if (EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, Keys().privateKey) != 1 ||
            EVP_DigestSign(context, signature, &length, data.data(), data.size()) != 1)
            state.SkipWithError("EVP_DigestSign failed");
        EVP_MD_CTX_free(context);
        benchmark::DoNotOptimize(signature);
    }
}

void CryptorAesDecrypt(benchmark::State& state) {
    // Fetched before the loop, so the encryption that makes the ciphertext is not timed.
    const std::vector<std::uint8_t>& cipher = Ciphertext();
    std::vector<std::uint8_t> plain(kDataSize);
    for (auto _ : state) {
        std::size_t written = 0;
        if (!GetCryptor()->AesDecrypt(cipher.data(), cipher.size(), plain.data(), plain.size(), written))
            state.SkipWithError("AesDecrypt failed");
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(cipher.size()));
}

void DirectAesDecrypt(benchmark::State& state) {
    const std::vector<std::uint8_t>& cipher = Ciphertext();
    std::vector<unsigned char> plain(kDataSize);
    for (auto _ : state) {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int updated = 0;
        int finished = 0;
        // Update holds back the last block until Final has checked its padding, hence the second
        // write at plain.data() + updated. For this ciphertext Update yields 4080 bytes, and Final
        // finds a block of pure padding and adds none.
        if (EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, Keys().aesKey.data(), Keys().aesIv.data()) != 1 ||
            EVP_DecryptUpdate(context, plain.data(), &updated, cipher.data(), static_cast<int>(cipher.size())) != 1 ||
            EVP_DecryptFinal_ex(context, plain.data() + updated, &finished) != 1)
            state.SkipWithError("EVP_Decrypt failed");
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(cipher.size()));
}

// The initialiser runs before main, so the benchmarks and rows exist when main starts the run. The
// names in AddRow must repeat the registered names exactly, because the table finds its
// measurements by name. The goals allow Sign 5 % and AesDecrypt 20 % over the floor.
const int kRegistered = [] {
    bench::Register("cryptor Sign 4 KiB", CryptorSign);
    bench::Register("cryptor Sign 4 KiB | floor", DirectSign);
    bench::Register("cryptor AesDecrypt 4 KiB", CryptorAesDecrypt);
    bench::Register("cryptor AesDecrypt 4 KiB | floor", DirectAesDecrypt);
    bench::AddRow({bench::Section::Crypto, bench::RowKind::TimeRatio, "cryptor Sign, 4 KiB (SHA-1, RSA-1024)",
                   "cryptor Sign 4 KiB", "cryptor Sign 4 KiB | floor", 1.05});
    bench::AddRow({bench::Section::Crypto, bench::RowKind::TimeRatio, "cryptor AesDecrypt, 4 KiB (AES-256-CBC)",
                   "cryptor AesDecrypt 4 KiB", "cryptor AesDecrypt 4 KiB | floor", 1.2});
    return 0;
}();

}  // namespace
}  // namespace tev
