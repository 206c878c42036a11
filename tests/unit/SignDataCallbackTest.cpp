// The process-wide cryptor and the signing callback, over the key settings the build embeds.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/DeploymentSettings.h"
#include "sso/CryptorFactory.h"
#include "sso/KeySettings.h"
#include "sso/SignDataCallback.h"

namespace tev {

namespace {

using Quandrel::WebServices::BuildPrivateKeyText;
using Quandrel::WebServices::CreateCryptor;
using Quandrel::WebServices::GetCryptor;
using Quandrel::WebServices::IRsaCryptor;
using Quandrel::WebServices::SignDataCallback;
using Bytes = std::vector<std::uint8_t>;

std::string LastError(IRsaCryptor& cryptor) {
    std::string buffer(cryptor.GetLastErrorText(nullptr, 0) * 3 + 1, '\0');
    return buffer.substr(0, cryptor.GetLastErrorText(buffer.data(), buffer.size()));
}

bool Verifies(const std::string& data, const Bytes& signature) {
    return GetCryptor()->Verify(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), signature.data(),
                                signature.size());
}

// Lengths only: the texts are key material.
TEST(KeySettings, HoldTheKeysInTheirDeliveredForms) {
    const std::size_t pieces[] = {287, 320, 265};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetDeploymentSetting(Quandrel::WebServices::kPrivateKeyPieceSettings[i]).size(), pieces[i]) << i;
    }
    std::string privateKey;
    EXPECT_TRUE(BuildPrivateKeyText(privateKey));
    EXPECT_EQ(privateKey.size(), 872u);
    EXPECT_EQ(privateKey.rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
    EXPECT_TRUE(privateKey.size() > 29 && privateKey.substr(privateKey.size() - 29) == "-----END RSA PRIVATE KEY-----");
    const std::string publicKey = GetDeploymentSetting(Quandrel::WebServices::kPublicKeySetting);
    EXPECT_EQ(publicKey.rfind("-----BEGIN RSA PUBLIC KEY-----", 0), 0u);
    EXPECT_EQ(GetDeploymentSetting(Quandrel::WebServices::kAesKeySetting).size(), 172u);
    EXPECT_EQ(GetDeploymentSetting(Quandrel::WebServices::kAesIvSetting).size(), 172u);
}

TEST(CreateCryptor, ImportsTheEmbeddedKeys) {
    const auto cryptor = CreateCryptor();
    EXPECT_EQ(cryptor->GetBlockSize(), 128u);
    EXPECT_EQ(cryptor->GetLastErrorText(nullptr, 0), 0u);

    const Bytes plain(513, 0x5A);
    Bytes cipher(528);
    Bytes back(528);
    std::size_t written = 0;
    ASSERT_TRUE(cryptor->AesEncrypt(plain.data(), plain.size(), cipher.data(), cipher.size(), written))
        << LastError(*cryptor);
    EXPECT_EQ(written, 528u);
    ASSERT_TRUE(cryptor->AesDecrypt(cipher.data(), cipher.size(), back.data(), back.size(), written))
        << LastError(*cryptor);
    back.resize(written);
    EXPECT_TRUE(back == plain);
}

TEST(GetCryptor, ConcurrentFirstUsesShareOneCryptor) {
    constexpr int kThreads = 8;
    std::vector<IRsaCryptor*> seen(kThreads, nullptr);
    std::atomic<bool> start{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!start) std::this_thread::yield();
            seen[t] = GetCryptor().get();
        });
    }
    start = true;
    for (std::thread& thread : threads) thread.join();
    const auto later = GetCryptor();
    for (IRsaCryptor* cryptor : seen) EXPECT_EQ(cryptor, later.get());
    EXPECT_EQ(later->GetBlockSize(), 128u);
}

TEST(SignDataCallback, SignsWithTheProcessWideCryptor) {
    const std::string data = "data to sign";
    struct Case {
        const char* what;
        const char* data;
        int length;
        int capacity;
        int result;
        const char* lastError;
    };
    const Case cases[] = {
        {"null data", nullptr, 3, 128, -1, nullptr},
        {"negative length", data.c_str(), -1, 128, -1, nullptr},
        {"negative capacity", data.c_str(), 3, -1, -1, nullptr},
        {"no capacity", data.c_str(), 3, 0, -1, "Invalid input argument"},
        {"capacity 127", data.c_str(), 3, 127, -1, "Insufficient buffer size"},
        {"capacity 128", data.c_str(), static_cast<int>(data.size()), 128, 128, nullptr},
        {"capacity 1000", data.c_str(), static_cast<int>(data.size()), 1000, 128, nullptr},
        {"empty data", data.c_str(), 0, 128, 128, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes signature(1000, 0);
        EXPECT_EQ(SignDataCallback(c.data, c.length, reinterpret_cast<char*>(signature.data()), c.capacity, nullptr),
                  c.result);
        if (c.lastError) {
            EXPECT_EQ(LastError(*GetCryptor()), c.lastError);
        }
        if (c.result == 128 && c.length > 0) {
            signature.resize(128);
            EXPECT_TRUE(Verifies(std::string(c.data, c.length), signature)) << LastError(*GetCryptor());
        }
    }
    EXPECT_EQ(SignDataCallback(data.c_str(), 3, nullptr, 128, nullptr), -1);
    EXPECT_EQ(LastError(*GetCryptor()), "Invalid input argument");
}

TEST(SignDataCallback, IgnoresTheContext) {
    const std::string data = "the same data";
    int anything = 42;
    Bytes withoutContext(128);
    Bytes withContext(128);
    EXPECT_EQ(SignDataCallback(data.c_str(), static_cast<int>(data.size()),
                               reinterpret_cast<char*>(withoutContext.data()), 128, nullptr),
              128);
    EXPECT_EQ(SignDataCallback(data.c_str(), static_cast<int>(data.size()), reinterpret_cast<char*>(withContext.data()),
                               128, &anything),
              128);
    EXPECT_TRUE(withContext == withoutContext);
    EXPECT_EQ(anything, 42);
}

TEST(SignDataCallback, ConcurrentCallsEachSignCorrectly) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::vector<std::string> messages;
    std::vector<Bytes> expected;
    for (int t = 0; t < kThreads; ++t) {
        messages.push_back("message of thread " + std::to_string(t));
        Bytes signature(128);
        ASSERT_EQ(SignDataCallback(messages[t].c_str(), static_cast<int>(messages[t].size()),
                                   reinterpret_cast<char*>(signature.data()), 128, nullptr),
                  128);
        expected.push_back(signature);
    }
    std::atomic<bool> start{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!start) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                Bytes signature(128);
                const int length = SignDataCallback(messages[t].c_str(), static_cast<int>(messages[t].size()),
                                                    reinterpret_cast<char*>(signature.data()), 128, &round);
                if (length != 128 || signature != expected[t]) ++wrong;
                // Other operations interleave with the signing.
                const Bytes plain(40, static_cast<std::uint8_t>(t));
                Bytes cipher(48);
                Bytes back(48);
                std::size_t written = 0;
                const auto cryptor = GetCryptor();
                if (!cryptor->AesEncrypt(plain.data(), plain.size(), cipher.data(), cipher.size(), written) ||
                    !cryptor->AesDecrypt(cipher.data(), written, back.data(), back.size(), written) ||
                    Bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(written)) != plain) {
                    ++wrong;
                }
            }
        });
    }
    start = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace

}  // namespace tev
