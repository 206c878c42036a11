// The cryptor's contract over scripted primitives: what reaches the platform, in which order,
// and how a platform's failure reads, including failures real keys never produce.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sso/CryptoPrimitives.h"
#include "sso/RsaCryptor.h"

namespace tev {

namespace {

using namespace Quandrel::WebServices;
using Bytes = std::vector<std::uint8_t>;

CryptoFailure Failure(CryptoStep step, std::uint32_t code = 0x1f) { return CryptoFailure{step, code, u"reason\r\n"}; }

// Records each call by name; a primitive named in `failures` fails with that failure. AES
// pieces come back unchanged.
class ScriptedPrimitives : public CryptoPrimitives {
public:
    std::vector<std::string> calls;
    std::map<std::string, CryptoFailure> failures;
    std::uint64_t privateBits = 1024;
    std::uint64_t publicBits = 1024;
    std::map<std::string, Bytes> base64;  // text -> bytes
    std::map<Bytes, Bytes> decryptions;   // cipher -> plain
    Bytes lastPlain;                      // what RsaEncrypt saw
    std::size_t lastSize = 0;
    Bytes importedAesKey;
    Bytes importedAesIv;
    int failingPiece = -1;  // counted from 0 within a message

    bool DecodeBase64(const std::string& text, SecretBytes& bytes) override {
        calls.push_back("DecodeBase64");
        const auto found = base64.find(text);
        if (found == base64.end()) return false;
        bytes.Assign(found->second.data(), found->second.size());
        return true;
    }
    bool ImportRsaKey(RsaKeyKind kind, const std::string&, std::uint64_t& lengthBits, CryptoFailure& failure) override {
        const std::string name = kind == RsaKeyKind::Private ? "ImportPrivateKey" : "ImportPublicKey";
        lengthBits = kind == RsaKeyKind::Private ? privateBits : publicBits;
        return Called(name, failure);
    }
    bool ImportAesKey(const std::uint8_t* key, const std::uint8_t* iv, CryptoFailure& failure) override {
        importedAesKey.assign(key, key + kAesKeySize);
        importedAesIv.assign(iv, iv + kAesIvSize);
        return Called("ImportAesKey", failure);
    }
    bool SignSha1(const std::uint8_t*, std::size_t, std::uint8_t* signature, std::size_t size, std::size_t& written,
                  CryptoFailure& failure) override {
        lastSize = size;
        std::memset(signature, 0x5A, size);
        written = size;
        return Called("SignSha1", failure);
    }
    bool VerifySha1(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t,
                    CryptoFailure& failure) override {
        return Called("VerifySha1", failure);
    }
    bool RsaEncrypt(const std::uint8_t* plain, std::size_t length, std::uint8_t* cipher, std::size_t size,
                    std::size_t& written, CryptoFailure& failure) override {
        lastPlain.assign(plain, plain + length);
        lastSize = size;
        std::memset(cipher, 0xC3, size);
        written = size;
        return Called("RsaEncrypt", failure);
    }
    bool RsaDecrypt(const std::uint8_t* cipher, std::size_t length, SecretBytes& plain,
                    CryptoFailure& failure) override {
        const auto found = decryptions.find(Bytes(cipher, cipher + length));
        if (found != decryptions.end()) plain.Assign(found->second.data(), found->second.size());
        return Called("RsaDecrypt", failure);
    }
    std::unique_ptr<AesMessage> StartAesMessage(AesDirection direction, CryptoFailure& failure) override {
        if (!Called(direction == AesDirection::Encrypt ? "StartAesEncrypt" : "StartAesDecrypt", failure)) {
            return nullptr;
        }
        return std::make_unique<Message>(*this, direction);
    }
    bool HmacSha1(const std::uint8_t*, std::size_t, const std::uint8_t*, std::uint32_t,
                  std::uint8_t (&mac)[kSha1Size]) override {
        std::memset(mac, 0x11, sizeof mac);
        calls.push_back("HmacSha1");
        return true;
    }

private:
    class Message : public AesMessage {
    public:
        Message(ScriptedPrimitives& owner, AesDirection direction) : owner_(owner), direction_(direction) {}
        bool TransformPiece(std::uint8_t*, std::size_t piece, bool, std::size_t& produced,
                            CryptoFailure& failure) override {
            owner_.calls.push_back("Piece");
            if (pieces_++ == owner_.failingPiece) {
                failure = Failure(direction_ == AesDirection::Encrypt ? CryptoStep::Encrypt : CryptoStep::Decrypt);
                return false;
            }
            produced = piece;
            return true;
        }

    private:
        ScriptedPrimitives& owner_;
        const AesDirection direction_;
        int pieces_ = 0;
    };

    bool Called(const std::string& name, CryptoFailure& failure) {
        calls.push_back(name);
        const auto found = failures.find(name);
        if (found == failures.end()) return true;
        failure = found->second;
        return false;
    }
};

struct Scripted {
    ScriptedPrimitives* primitives;  // owned by the cryptor
    std::unique_ptr<RsaCryptor> cryptor;
};

Scripted Make(ScriptedPrimitives* primitives, const std::string& privateKey = "private",
              const std::string& publicKey = "public", const std::string& aesKey = "", const std::string& aesIv = "") {
    return {primitives, std::make_unique<RsaCryptor>(std::unique_ptr<CryptoPrimitives>(primitives), privateKey,
                                                     publicKey, aesKey, aesIv)};
}

std::string LastError(IRsaCryptor& cryptor) {
    std::string buffer(cryptor.GetLastErrorText(nullptr, 0) * 3 + 1, '\0');
    return buffer.substr(0, cryptor.GetLastErrorText(buffer.data(), buffer.size()));
}

TEST(RsaCryptorContract, EachFailedStepReadsAsItsCryptoApiNameWithThePlatformsCode) {
    struct Case {
        CryptoStep step;
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {CryptoStep::ParseKey, 0x1f, "Failed to parse key"},
        {CryptoStep::AcquireContext, 0x1f, "Failed to acquire context: 0x1f: reason\r\n"},
        {CryptoStep::DecodeBlob, 0x8009310b, "Failed to decode blob: 0x8009310b: reason\r\n"},
        {CryptoStep::ImportKey, 0, "Failed to import key: 0x0: reason\r\n"},
        {CryptoStep::GetKeyLength, 0xffffffff, "Failed to get key length: 0xffffffff: reason\r\n"},
        {CryptoStep::ImportAesKey, 0x1f, "Failed to import AES key: 0x1f: reason\r\n"},
        {CryptoStep::CreateHash, 0x1f, "CryptCreateHash failed: 0x1f: reason\r\n"},
        {CryptoStep::HashData, 0x1f, "CryptHashData failed: 0x1f: reason\r\n"},
        {CryptoStep::SignHash, 0x1f, "CryptSignHash failed: 0x1f: reason\r\n"},
        {CryptoStep::VerifySignature, 0x1f, "CryptVerifySignature failed: 0x1f: reason\r\n"},
        {CryptoStep::Encrypt, 0x1f, "CryptEncrypt failed: 0x1f: reason\r\n"},
        {CryptoStep::Decrypt, 0x1f, "CryptDecrypt failed: 0x1f: reason\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* primitives = new ScriptedPrimitives;
        primitives->failures["ImportPublicKey"] = Failure(c.step, c.code);
        Scripted s = Make(primitives);
        EXPECT_EQ(LastError(*s.cryptor), std::string("Failed to import public key: ") + c.text);

        // The same text reaches an operation's failure, without the import's prefix.
        primitives->failures["SignSha1"] = Failure(c.step, c.code);
        std::uint8_t data = 1;
        std::uint8_t signature[128];
        std::size_t written = 7;
        EXPECT_FALSE(s.cryptor->Sign(&data, 1, signature, sizeof signature, written));
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(LastError(*s.cryptor), c.text);
    }
}

TEST(RsaCryptorContract, KeysAndCapacitiesAreCheckedBeforeThePlatformIsCalled) {
    auto* primitives = new ScriptedPrimitives;
    primitives->privateBits = 2048;
    primitives->publicBits = 1032;  // 129 bytes: lengths round up to whole bytes
    Scripted s = Make(primitives);
    EXPECT_EQ(s.cryptor->GetBlockSize(), 256u);
    primitives->calls.clear();

    Bytes data(16, 7);
    Bytes buffer(300, 0);
    std::size_t written = 0;
    EXPECT_FALSE(s.cryptor->Sign(data.data(), data.size(), buffer.data(), 255, written));
    EXPECT_EQ(LastError(*s.cryptor), "Insufficient buffer size");
    EXPECT_FALSE(s.cryptor->RsaEncrypt(data.data(), data.size(), buffer.data(), 128, written));
    EXPECT_EQ(LastError(*s.cryptor), "Insufficient buffer size");
    Bytes longInput(140, 1);
    EXPECT_FALSE(s.cryptor->RsaEncrypt(longInput.data(), longInput.size(), buffer.data(), 139, written));
    EXPECT_EQ(LastError(*s.cryptor), "Insufficient buffer size");
    EXPECT_TRUE(primitives->calls.empty());

    ASSERT_TRUE(s.cryptor->Sign(data.data(), data.size(), buffer.data(), 256, written));
    EXPECT_EQ(primitives->lastSize, 256u);
    EXPECT_EQ(written, 256u);
    ASSERT_TRUE(s.cryptor->RsaEncrypt(data.data(), data.size(), buffer.data(), 129, written));
    EXPECT_EQ(primitives->lastSize, 129u);

    // A key that did not import is missing: the platform is not asked.
    auto* without = new ScriptedPrimitives;
    without->failures["ImportPrivateKey"] = Failure(CryptoStep::ParseKey);
    without->failures["ImportPublicKey"] = Failure(CryptoStep::ParseKey);
    Scripted missing = Make(without);
    without->calls.clear();
    EXPECT_EQ(missing.cryptor->GetBlockSize(), 128u);
    EXPECT_FALSE(missing.cryptor->Sign(data.data(), data.size(), buffer.data(), buffer.size(), written));
    EXPECT_EQ(LastError(*missing.cryptor), "Private key is null");
    EXPECT_FALSE(missing.cryptor->Verify(data.data(), data.size(), data.data(), data.size()));
    EXPECT_EQ(LastError(*missing.cryptor), "Public key is null");
    EXPECT_TRUE(without->calls.empty());
}

TEST(RsaCryptorContract, RsaEncryptTakesACopyOfItsInputAndWipesAFailedOutput) {
    auto* primitives = new ScriptedPrimitives;
    Scripted s = Make(primitives);
    Bytes buffer(128, 0);
    for (std::size_t i = 0; i < 20; ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
    const Bytes plain(buffer.begin(), buffer.begin() + 20);

    // Input and output in one buffer: the platform still sees the plaintext whole.
    std::size_t written = 0;
    ASSERT_TRUE(s.cryptor->RsaEncrypt(buffer.data(), 20, buffer.data(), buffer.size(), written));
    EXPECT_TRUE(primitives->lastPlain == plain);
    EXPECT_TRUE(buffer == Bytes(128, 0xC3));

    primitives->failures["RsaEncrypt"] = Failure(CryptoStep::Encrypt);
    Bytes output(128, 0xEE);
    EXPECT_FALSE(s.cryptor->RsaEncrypt(plain.data(), plain.size(), output.data(), output.size(), written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(output == Bytes(128, 0));
    EXPECT_EQ(LastError(*s.cryptor), "CryptEncrypt failed: 0x1f: reason\r\n");
}

TEST(RsaCryptorContract, EveryAesCallIsAMessageOfItsOwnAndAFailedPieceKeepsWhatCameBefore) {
    auto* primitives = new ScriptedPrimitives;
    primitives->base64 = {{"key", Bytes{1}}, {"iv", Bytes{2}}};
    primitives->decryptions = {{Bytes{1}, Bytes(32, 0xAA)}, {Bytes{2}, Bytes(16, 0xBB)}};
    Scripted s = Make(primitives, "private", "public", "key", "iv");
    ASSERT_EQ(LastError(*s.cryptor), "");
    primitives->calls.clear();

    Bytes input(1100);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i);
    Bytes output(1200, 0xEE);
    std::size_t written = 0;
    ASSERT_TRUE(s.cryptor->AesEncrypt(input.data(), input.size(), output.data(), output.size(), written));
    EXPECT_EQ(written, input.size());
    EXPECT_TRUE(Bytes(output.begin(), output.begin() + 1100) == input);
    EXPECT_EQ(primitives->calls, (std::vector<std::string>{"StartAesEncrypt", "Piece", "Piece", "Piece"}));

    primitives->calls.clear();
    primitives->failingPiece = 1;
    std::fill(output.begin(), output.end(), 0xEE);
    EXPECT_FALSE(s.cryptor->AesDecrypt(input.data(), input.size(), output.data(), output.size(), written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(LastError(*s.cryptor), "CryptDecrypt failed: 0x1f: reason\r\n");
    EXPECT_TRUE(Bytes(output.begin(), output.begin() + 512) == Bytes(input.begin(), input.begin() + 512));
    EXPECT_TRUE(Bytes(output.begin() + 512, output.end()) == Bytes(output.size() - 512, 0));
    EXPECT_EQ(primitives->calls, (std::vector<std::string>{"StartAesDecrypt", "Piece", "Piece"}));

    primitives->failures["StartAesEncrypt"] = Failure(CryptoStep::Encrypt, 0x80090005);
    EXPECT_FALSE(s.cryptor->AesEncrypt(input.data(), input.size(), output.data(), output.size(), written));
    EXPECT_EQ(LastError(*s.cryptor), "CryptEncrypt failed: 0x80090005: reason\r\n");
}

TEST(RsaCryptorContract, TheAesKeyAndIvAreDecryptedWithThePrivateKeyAfterBothRsaKeys) {
    auto* primitives = new ScriptedPrimitives;
    primitives->base64 = {{"key", Bytes{1}}, {"iv", Bytes{2}}};
    // A short key is filled with zero bytes.
    primitives->decryptions = {{Bytes{1}, Bytes(20, 0xAA)}, {Bytes{2}, Bytes(16, 0xBB)}};
    Scripted s = Make(primitives, "private", "public", "key", "iv");
    EXPECT_EQ(LastError(*s.cryptor), "");
    EXPECT_EQ(primitives->calls,
              (std::vector<std::string>{"ImportPrivateKey", "ImportPublicKey", "DecodeBase64", "RsaDecrypt",
                                        "DecodeBase64", "RsaDecrypt", "ImportAesKey"}));
    Bytes expectedKey(20, 0xAA);
    expectedKey.resize(32, 0);
    EXPECT_TRUE(primitives->importedAesKey == expectedKey);
    EXPECT_TRUE(primitives->importedAesIv == Bytes(16, 0xBB));

    auto* refusing = new ScriptedPrimitives;
    refusing->base64 = primitives->base64;
    refusing->decryptions = primitives->decryptions;
    refusing->failures["ImportAesKey"] = Failure(CryptoStep::ImportAesKey, 0x57);
    Scripted refused = Make(refusing, "private", "public", "key", "iv");
    EXPECT_EQ(LastError(*refused.cryptor), "Failed to import AES key: Failed to import AES key: 0x57: reason\r\n");
    std::uint8_t output[32];
    std::size_t written = 0;
    EXPECT_FALSE(refused.cryptor->AesEncrypt(output, 16, output, sizeof output, written));
    EXPECT_EQ(LastError(*refused.cryptor),
              "Failed to encrypt using AES. Key handle is null. "
              "Failed to import AES key: Failed to import AES key: 0x57: reason\r\n");
}

}  // namespace

}  // namespace tev
