// The target's cryptor (CryptoAPI on Windows, OpenSSL elsewhere) against the bytes the openssl
// command line produced for test-only keys (tests/fixtures/crypto), so both targets must give
// the same results. Key material and plaintexts are compared, never printed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sso/IRsaCryptor.h"
#include "sso/LastErrorText.h"
#include "sso/PlatformCryptor.h"
#include "support/CryptoVectors.h"

namespace tev {

namespace {

using Quandrel::WebServices::CreatePlatformCryptor;
using Quandrel::WebServices::IRsaCryptor;
using testing_support::Bytes;
using testing_support::CryptoVectors;

const CryptoVectors& Vectors() { return CryptoVectors::Get(); }

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The four key texts in the order CreatePlatformCryptor takes them. The AES key and IV are Base64
// of values enciphered with RSA, so importing them needs the private key.
struct KeyTexts {
    std::string privateKey;
    std::string publicKey;
    std::string aesKey;
    std::string aesIv;
};

KeyTexts FixtureKeys() {
    return {Vectors().Text("private_key"), Vectors().Text("public_key"), Vectors().Text("aes_key_encrypted"),
            Vectors().Text("aes_iv_encrypted")};
}

std::unique_ptr<IRsaCryptor> MakeCryptor(const KeyTexts& keys) {
    return CreatePlatformCryptor(keys.privateKey, keys.publicKey, keys.aesKey, keys.aesIv);
}

std::string LastError(IRsaCryptor& cryptor) {
    // A null buffer asks for the length, which is counted in UTF-16 units. One unit takes at most
    // 3 bytes in UTF-8, so units * 3 + 1 holds any text and its terminator: 9 units give a buffer
    // of 28 bytes.
    const std::uint32_t units = cryptor.GetLastErrorText(nullptr, 0);
    std::string buffer(units * 3 + 1, 'x');
    // This call returns the bytes copied, without the terminator, so the filler after them is cut
    // off.
    const std::uint32_t length = cryptor.GetLastErrorText(buffer.data(), buffer.size());
    return buffer.substr(0, length);
}

// "<prefix><code>: <reason>": a non-zero code in lower-case hexadecimal without leading zeros,
// then the reason this target's cryptography gives for that code.
::testing::AssertionResult HasCodePart(const std::string& text, const std::string& prefix) {
    if (text.rfind(prefix, 0) != 0) {
        return ::testing::AssertionFailure() << "'" << text << "' does not begin with '" << prefix << "'";
    }
    // With the prefix "f: 0x" and the text "f: 0x1a: why", end starts at 5 and stops at 7, the
    // code is 0x1a, and the reason starts at 9.
    std::size_t end = prefix.size();
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || (text[end] >= 'a' && text[end] <= 'f'))) {
        ++end;
    }
    // Refuses a part without digits, one with a leading zero (which also rules out a code of zero)
    // and one not followed by a colon and a space.
    if (end == prefix.size() || text[prefix.size()] == '0' || text.compare(end, 2, ": ") != 0) {
        return ::testing::AssertionFailure() << "'" << text << "' has no code part";
    }
    const auto code =
        static_cast<std::uint32_t>(std::stoul(text.substr(prefix.size(), end - prefix.size()), nullptr, 16));
    const std::string expected = testing_support::CryptoReasonText(code);
    if (text.substr(end + 2) != expected) {
        return ::testing::AssertionFailure() << "'" << text << "' should end with the reason '" << expected << "'";
    }
    return ::testing::AssertionSuccess();
}

using BufferOperation = bool (IRsaCryptor::*)(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t,
                                              std::size_t&);

// Result of one call. A refused call is expected to report 0 bytes, so Produced() is then empty
// and cannot equal a non-empty expected value; tests may therefore compare it without looking at
// ok first. Produced() needs written to be no larger than the buffer.
struct Outcome {
    bool ok = false;
    std::size_t written = 0;
    Bytes output;  // the whole output buffer
    Bytes Produced() const { return Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(written)); }
};

Outcome Call(IRsaCryptor& cryptor, BufferOperation operation, const Bytes& input, std::size_t capacity) {
    Outcome outcome;
    // The filler differs from zero, so a buffer the operation cleared can be told from one it
    // never touched.
    outcome.output.assign(capacity, 0xEE);
    // An unlikely starting value, so that a call which forgets to set the length is noticed.
    outcome.written = 12345;
    outcome.ok = (cryptor.*operation)(input.data(), input.size(), outcome.output.data(), capacity, outcome.written);
    return outcome;
}

Outcome SignWith(IRsaCryptor& cryptor, const Bytes& data, std::size_t capacity) {
    // The data() of an empty vector may be null, and Sign refuses a null pointer. This byte gives
    // the empty message a real address while its length stays 0.
    static const std::uint8_t kAnyByte = 0;
    Outcome outcome;
    outcome.output.assign(capacity, 0);
    outcome.written = 12345;
    outcome.ok = cryptor.Sign(data.empty() ? &kAnyByte : data.data(), data.size(), outcome.output.data(), capacity,
                              outcome.written);
    return outcome;
}

// Each test gets a new cryptor with the fixture keys, so its last-error text starts empty and no
// failure carries over from another test. Tests that need other keys build their own cryptor.
class CryptorTest : public ::testing::Test {
protected:
    void SetUp() override { cryptor_ = MakeCryptor(FixtureKeys()); }
    IRsaCryptor& Cryptor() { return *cryptor_; }
    std::unique_ptr<IRsaCryptor> cryptor_;
};

// --- key import -------------------------------------------------------------------------

TEST_F(CryptorTest, ImportsTheFixtureKeysWithoutFailure) {
    // 128 bytes is the length of a 1024-bit RSA modulus. Signatures and RSA ciphertexts have this
    // length, which is why the tests below use 128 as the exact capacity.
    EXPECT_EQ(Cryptor().GetBlockSize(), 128u);
    EXPECT_EQ(Cryptor().GetLastErrorText(nullptr, 0), 0u);
    EXPECT_EQ(LastError(Cryptor()), "");
}

TEST_F(CryptorTest, ImportsPemTextWithLineBreaks) {
    KeyTexts keys = FixtureKeys();
    for (std::string* text : {&keys.privateKey, &keys.publicKey}) {
        // The search starts behind the five opening dashes and finds those that close the header.
        // For "-----BEGIN X-----" it gives 12, so the body starts at 17.
        const std::size_t body = text->find("-----", 5) + 5;
        const std::size_t footer = text->find("-----END");
        std::string wrapped = text->substr(0, body) + "\n";
        // Cuts the body into lines of 64 characters; the last line takes the remainder, so 150
        // characters become 64, 64 and 22.
        for (std::size_t at = body; at < footer; at += 64)
            wrapped += text->substr(at, std::min<std::size_t>(64, footer - at)) + "\n";
        *text = wrapped + text->substr(footer) + "\n";
    }
    auto cryptor = MakeCryptor(keys);
    EXPECT_EQ(LastError(*cryptor), "");
    // An empty error text alone would not show that the right key was read, so the signature is
    // compared as well.
    const Outcome signature = SignWith(*cryptor, Vectors().Hex("sign.3.message"), 128);
    ASSERT_TRUE(signature.ok) << LastError(*cryptor);
    EXPECT_TRUE(signature.Produced() == Vectors().Hex("sign.3.signature"));
}

std::string WithoutFooter(const std::string& pem) { return pem.substr(0, pem.find("-----END")); }
// The length stays the same, so only the foreign character can make the parser refuse the text.
std::string WithForeignCharacter(std::string pem) { return pem.replace(pem.size() / 2, 1, "!"); }
std::string BodyOnly(const std::string& pem) {
    const std::size_t body = pem.find("-----", 5) + 5;
    return pem.substr(body, pem.find("-----END") - body);
}
// The result is still valid Base64 of the same length, so the conversion succeeds and the failure
// comes from the decryption. Choosing between two letters makes sure that the character really
// changes. The text needs more than 50 characters.
std::string WithOneCharacterChanged(std::string base64) {
    base64[50] = base64[50] == 'A' ? 'B' : 'A';
    return base64;
}

// One set of key texts with the failure its import must leave behind.
struct ImportFailure {
    const char* what;
    KeyTexts keys;
    const char* text;  // the whole text, or the prefix of one with a code part
    bool codePart;
};

TEST_F(CryptorTest, ImportFailuresLeaveTheirTextAndTheKeyMissing) {
    const KeyTexts good = FixtureKeys();
    // Rows about a bad private key leave the AES texts empty, because an AES import without a
    // private key would add a failure of its own. The row with the long IV reuses the enciphered
    // AES key as IV: it converts and decrypts properly, but to more than the 16 bytes an IV may
    // have.
    const ImportFailure cases[] = {
        {"public key without footer",
         {good.privateKey, WithoutFooter(good.publicKey), good.aesKey, good.aesIv},
         "Failed to import public key: Failed to parse key",
         false},
        {"public key with a character outside Base64",
         {good.privateKey, WithForeignCharacter(good.publicKey), good.aesKey, good.aesIv},
         "Failed to import public key: Failed to parse key",
         false},
        {"private key without armour",
         {BodyOnly(good.privateKey), good.publicKey, "", ""},
         "Failed to import private key: Failed to parse key",
         false},
        {"public key given as private key",
         {good.publicKey, good.publicKey, "", ""},
         "Failed to import private key: Failed to decode blob: 0x",
         true},
        {"no private key for the AES key",
         {"", good.publicKey, good.aesKey, good.aesIv},
         "Failed to import AES key: Failed to import AES key: Private key is null",
         false},
        {"AES key text that is not Base64",
         {good.privateKey, good.publicKey, "!!!!", good.aesIv},
         "Failed to import AES key: Failed to import AES key: Failed to convert base64 key",
         false},
        {"AES IV text that is not Base64",
         {good.privateKey, good.publicKey, good.aesKey, "!!!!"},
         "Failed to import AES key: Failed to import AES key: Failed to convert base64 key",
         false},
        {"AES IV that decrypts to more than 16 bytes",
         {good.privateKey, good.publicKey, good.aesKey, good.aesKey},
         "Failed to import AES key: Failed to import AES key: Insufficient buffer size",
         false},
        {"AES key enciphered for no key of ours",
         {good.privateKey, good.publicKey, WithOneCharacterChanged(good.aesKey), good.aesIv},
         "Failed to import AES key: Failed to import AES key: CryptDecrypt failed: 0x",
         true},
    };
    for (const ImportFailure& c : cases) {
        SCOPED_TRACE(c.what);
        auto cryptor = MakeCryptor(c.keys);
        const std::string text = LastError(*cryptor);
        // The code and its reason differ between the cryptography libraries, so those rows fix
        // only the prefix and let HasCodePart check the rest.
        if (c.codePart) {
            EXPECT_TRUE(HasCodePart(text, c.text));
        } else {
            EXPECT_EQ(text, c.text);
        }
        // Without a private key the length stays at its default.
        EXPECT_EQ(cryptor->GetBlockSize(), 128u);
    }
}

// The keys are imported independently: the failure of one must not stop the others or disable the
// operations that do not need it.
TEST_F(CryptorTest, ABrokenPublicKeyLeavesThePrivateAndAesKeysUsable) {
    KeyTexts keys = FixtureKeys();
    keys.publicKey = WithoutFooter(keys.publicKey);
    auto cryptor = MakeCryptor(keys);
    EXPECT_TRUE(SignWith(*cryptor, Vectors().Hex("sign.3.message"), 128).Produced() ==
                Vectors().Hex("sign.3.signature"));
    const Bytes plain = Vectors().Hex("aes.100.plain");
    // 100 bytes are padded with 12 more, so 112 is the exact capacity.
    EXPECT_TRUE(Call(*cryptor, &IRsaCryptor::AesEncrypt, plain, 112).Produced() == Vectors().Hex("aes.100.cipher"));
    const Bytes data = Vectors().Hex("sign.3.message");
    const Bytes signature = Vectors().Hex("sign.3.signature");
    EXPECT_FALSE(cryptor->Verify(data.data(), data.size(), signature.data(), signature.size()));
    // The text of the failed operation has replaced the one the import left.
    EXPECT_EQ(LastError(*cryptor), "Public key is null");
}

TEST_F(CryptorTest, AShortAesKeyIsFilledWithZeroBytes) {
    KeyTexts keys = FixtureKeys();
    keys.aesKey = Vectors().Text("aes_short_key_encrypted");
    auto cryptor = MakeCryptor(keys);
    // Filling up a short key is not a failure, so no text may be left.
    EXPECT_EQ(LastError(*cryptor), "");
    const Outcome cipher = Call(*cryptor, &IRsaCryptor::AesEncrypt, Vectors().Hex("aes_short.100.plain"), 112);
    ASSERT_TRUE(cipher.ok) << LastError(*cryptor);
    EXPECT_TRUE(cipher.Produced() == Vectors().Hex("aes_short.100.cipher"));
}

TEST_F(CryptorTest, WithoutAesKeyTextTheAesOperationsFailWithoutStackingTheirText) {
    KeyTexts keys = FixtureKeys();
    keys.aesKey.clear();
    // This is not valid Base64, yet no failure is expected below: with an empty AES key text the
    // import is skipped before the IV is read.
    keys.aesIv = "not looked at";
    auto cryptor = MakeCryptor(keys);
    EXPECT_EQ(LastError(*cryptor), "");
    const Bytes input(32, 1);
    // The same cryptor is used three times, and the text must be identical after each call. A text
    // that was appended to the previous one would grow.
    for (BufferOperation operation : {&IRsaCryptor::AesDecrypt, &IRsaCryptor::AesEncrypt, &IRsaCryptor::AesDecrypt}) {
        const Outcome outcome = Call(*cryptor, operation, input, 64);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.written, 0u);
        // Decryption reports the same wording as encryption. The text ends in a space because the
        // reason for the missing key follows it, and here there is none.
        EXPECT_EQ(LastError(*cryptor), "Failed to encrypt using AES. Key handle is null. ");
    }

    // The text names why the key is missing.
    keys = FixtureKeys();
    // The AES texts are still present, so their import is attempted and fails for lack of a
    // private key.
    keys.privateKey.clear();
    cryptor = MakeCryptor(keys);
    // The second call shows that the import's reason is added once per text and not piled up on
    // the previous failure.
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(Call(*cryptor, &IRsaCryptor::AesDecrypt, input, 64).ok);
        EXPECT_EQ(LastError(*cryptor),
                  "Failed to encrypt using AES. Key handle is null. "
                  "Failed to import AES key: Failed to import AES key: Private key is null");
    }
}

TEST_F(CryptorTest, WithoutKeysEveryKeyOperationNamesTheMissingKey) {
    // Empty texts mean that no key was given, which is not an import failure; only using a key
    // reports that it is missing.
    auto cryptor = MakeCryptor({"", "", "", ""});
    EXPECT_EQ(LastError(*cryptor), "");
    EXPECT_EQ(cryptor->GetBlockSize(), 128u);
    const Bytes data(16, 7);
    EXPECT_FALSE(SignWith(*cryptor, data, 128).ok);
    EXPECT_EQ(LastError(*cryptor), "Private key is null");
    // The data also serves as a signature of the wrong length. The missing key must still be what
    // is reported.
    EXPECT_FALSE(cryptor->Verify(data.data(), data.size(), data.data(), data.size()));
    EXPECT_EQ(LastError(*cryptor), "Public key is null");
    EXPECT_FALSE(Call(*cryptor, &IRsaCryptor::RsaEncrypt, data, 128).ok);
    EXPECT_EQ(LastError(*cryptor), "Public key is null");
    EXPECT_FALSE(Call(*cryptor, &IRsaCryptor::RsaDecrypt, data, 128).ok);
    EXPECT_EQ(LastError(*cryptor), "Private key is null");
}

// --- signatures ---------------------------------------------------------------------------

TEST_F(CryptorTest, SignaturesEqualThoseOfTheOpensslCommandLine) {
    // The signatures can be compared byte for byte only because this signature scheme has no
    // random part.
    for (const char* length : {"0", "3", "1000"}) {
        SCOPED_TRACE(std::string("message of ") + length + " bytes");
        const Bytes message = Vectors().Hex(std::string("sign.") + length + ".message");
        const Bytes expected = Vectors().Hex(std::string("sign.") + length + ".signature");
        const Outcome signature = SignWith(Cryptor(), message, 128);
        ASSERT_TRUE(signature.ok) << LastError(Cryptor());
        EXPECT_EQ(signature.written, 128u);
        EXPECT_TRUE(signature.Produced() == expected);
        // Verify refuses a message of length 0 although Sign accepts one, so the empty message is
        // only signed.
        if (!message.empty()) {
            EXPECT_TRUE(Cryptor().Verify(message.data(), message.size(), expected.data(), expected.size()))
                << LastError(Cryptor());
        }
    }
}

TEST_F(CryptorTest, VerifyRefusesAChangedMessageOrSignature) {
    const Bytes message = Vectors().Hex("sign.1000.message");
    const Bytes signature = Vectors().Hex("sign.1000.signature");
    // Changes a single bit in the first, a middle and the last byte (0, 499 and 999), so that a
    // check which covers only part of the message is noticed.
    for (std::size_t at : {std::size_t{0}, std::size_t{499}, message.size() - 1}) {
        Bytes changed = message;
        changed[at] ^= 0x01;
        EXPECT_FALSE(Cryptor().Verify(changed.data(), changed.size(), signature.data(), signature.size()));
        EXPECT_TRUE(HasCodePart(LastError(Cryptor()), "CryptVerifySignature failed: 0x"));
    }
    for (std::size_t at : {std::size_t{0}, std::size_t{64}, signature.size() - 1}) {
        Bytes changed = signature;
        changed[at] ^= 0x80;
        EXPECT_FALSE(Cryptor().Verify(message.data(), message.size(), changed.data(), changed.size()));
        EXPECT_TRUE(HasCodePart(LastError(Cryptor()), "CryptVerifySignature failed: 0x"));
    }
}

TEST_F(CryptorTest, SignChecksItsArgumentsAndTheCapacity) {
    const Bytes message = Vectors().Hex("sign.3.message");
    struct Case {
        std::size_t capacity;
        bool ok;
        const char* text;
    };
    // A capacity of 0 counts as a missing argument, while 127 is one byte short of the signature
    // and gets the buffer text. With 300 the call succeeds and still reports 128 bytes.
    for (const Case& c : {Case{0, false, "Invalid input argument"}, Case{127, false, "Insufficient buffer size"},
                          Case{128, true, nullptr}, Case{300, true, nullptr}}) {
        SCOPED_TRACE(c.capacity);
        const Outcome signature = SignWith(Cryptor(), message, c.capacity);
        EXPECT_EQ(signature.ok, c.ok);
        EXPECT_EQ(signature.written, c.ok ? 128u : 0u);
        // Rows that succeed have no text to compare, because a success leaves the text of the
        // previous failure in place.
        if (c.text) {
            EXPECT_EQ(LastError(Cryptor()), c.text);
        }
    }
    std::uint8_t buffer[128];
    // Starts at 1 so that the reset to 0 by a refused call can be seen.
    std::size_t written = 1;
    EXPECT_FALSE(Cryptor().Sign(nullptr, 3, buffer, sizeof buffer, written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(Cryptor().Sign(message.data(), message.size(), nullptr, 128, written));
    EXPECT_EQ(LastError(Cryptor()), "Invalid input argument");

    const Bytes signature = Vectors().Hex("sign.3.signature");
    // Verify needs a pointer and a length above 0 for both the message and the signature; each
    // call below leaves out one of the four.
    EXPECT_FALSE(Cryptor().Verify(nullptr, 3, signature.data(), signature.size()));
    EXPECT_FALSE(Cryptor().Verify(message.data(), 0, signature.data(), signature.size()));
    EXPECT_FALSE(Cryptor().Verify(message.data(), message.size(), nullptr, signature.size()));
    EXPECT_FALSE(Cryptor().Verify(message.data(), message.size(), signature.data(), 0));
    EXPECT_EQ(LastError(Cryptor()), "Invalid input argument");
}

// --- RSA encryption -----------------------------------------------------------------------

TEST_F(CryptorTest, RsaDecryptRecoversWhatOpensslEnciphered) {
    // 1 and 117 are the ends of the range: PKCS#1 v1.5 padding takes at least 11 bytes, which
    // leaves 128 - 11 = 117.
    for (const char* length : {"1", "117"}) {
        SCOPED_TRACE(length);
        const Outcome plain =
            Call(Cryptor(), &IRsaCryptor::RsaDecrypt, Vectors().Hex(std::string("rsa.") + length + ".cipher"), 128);
        ASSERT_TRUE(plain.ok) << LastError(Cryptor());
        EXPECT_TRUE(plain.Produced() == Vectors().Hex(std::string("rsa.") + length + ".plain"));
    }
}

TEST_F(CryptorTest, RsaEncryptionRoundTripsUpToTheLengthThePaddingAllows) {
    for (std::size_t length : {1, 64, 117}) {
        SCOPED_TRACE(length);
        const Bytes plain(length, static_cast<std::uint8_t>(length));
        // The padding contains random bytes, so the ciphertext differs from call to call and only
        // the round trip can be compared.
        const Outcome cipher = Call(Cryptor(), &IRsaCryptor::RsaEncrypt, plain, 128);
        ASSERT_TRUE(cipher.ok) << LastError(Cryptor());
        EXPECT_EQ(cipher.written, 128u);
        const Outcome back = Call(Cryptor(), &IRsaCryptor::RsaDecrypt, cipher.Produced(), 128);
        ASSERT_TRUE(back.ok) << LastError(Cryptor());
        EXPECT_TRUE(back.Produced() == plain);
    }

    // One byte more than the padding leaves room for.
    const Bytes tooLong(118, 1);
    EXPECT_FALSE(Call(Cryptor(), &IRsaCryptor::RsaEncrypt, tooLong, 128).ok);
    EXPECT_TRUE(HasCodePart(LastError(Cryptor()), "CryptEncrypt failed: 0x"));

    // The input length is fine here; the output is one byte short of the 128 that a ciphertext
    // always takes.
    const Outcome small = Call(Cryptor(), &IRsaCryptor::RsaEncrypt, Bytes(117, 1), 127);
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.written, 0u);
    EXPECT_EQ(LastError(Cryptor()), "Insufficient buffer size");
}

TEST_F(CryptorTest, RsaDecryptRefusesAPlaintextLargerThanTheCapacity) {
    const Outcome plain = Call(Cryptor(), &IRsaCryptor::RsaDecrypt, Vectors().Hex("rsa.117.cipher"), 116);
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(plain.written, 0u);
    // Call filled the buffer with 0xEE, so zeros show that the refused call cleared all of it and
    // left no part of the plaintext behind.
    EXPECT_TRUE(plain.output == Bytes(116, 0));
    EXPECT_EQ(LastError(Cryptor()), "Insufficient buffer size");
}

TEST_F(CryptorTest, BufferOperationsRefuseMissingInputOrOutput) {
    const std::uint8_t input[16] = {1};
    std::uint8_t output[64];
    // The four operations share the same argument rules. Each is tried in turn with a null input,
    // an empty input, a null output and a capacity of 0.
    for (BufferOperation operation :
         {&IRsaCryptor::RsaEncrypt, &IRsaCryptor::RsaDecrypt, &IRsaCryptor::AesEncrypt, &IRsaCryptor::AesDecrypt}) {
        std::size_t written = 1;
        EXPECT_FALSE((Cryptor().*operation)(nullptr, 16, output, sizeof output, written));
        EXPECT_EQ(written, 0u);
        EXPECT_FALSE((Cryptor().*operation)(input, 0, output, sizeof output, written));
        EXPECT_FALSE((Cryptor().*operation)(input, 16, nullptr, sizeof output, written));
        EXPECT_FALSE((Cryptor().*operation)(input, 16, output, 0, written));
        EXPECT_EQ(LastError(Cryptor()), "Invalid input argument");
    }
}

// --- AES ----------------------------------------------------------------------------------

TEST_F(CryptorTest, AesEqualsOpensslEncAcrossPieceBoundaries) {
    // The lengths lie around the 16-byte block and the 512-byte piece in which the data is
    // processed: 513 just starts a second piece, and 1100 takes pieces of 512, 512 and 76.
    for (std::size_t length : {1, 15, 16, 17, 100, 512, 513, 1100}) {
        SCOPED_TRACE(length);
        const Bytes plain = Vectors().Hex("aes." + std::to_string(length) + ".plain");
        const Bytes expected = Vectors().Hex("aes." + std::to_string(length) + ".cipher");
        // 16 extra bytes are enough for any padding: 16 bytes become 32, 100 become 112 and 1100
        // become 1104.
        const Outcome cipher = Call(Cryptor(), &IRsaCryptor::AesEncrypt, plain, length + 16);
        ASSERT_TRUE(cipher.ok) << LastError(Cryptor());
        // PKCS#7 always adds 1 to 16 bytes.
        EXPECT_EQ(cipher.written, 16 * (length / 16 + 1));
        EXPECT_TRUE(cipher.Produced() == expected);

        const Outcome back = Call(Cryptor(), &IRsaCryptor::AesDecrypt, expected, expected.size());
        ASSERT_TRUE(back.ok) << LastError(Cryptor());
        EXPECT_TRUE(back.Produced() == plain);
    }
}

TEST_F(CryptorTest, AesEncryptNeedsRoomForThePadding) {
    // The capacity fits the plaintext but not its 112 bytes of ciphertext.
    const Outcome cipher = Call(Cryptor(), &IRsaCryptor::AesEncrypt, Vectors().Hex("aes.100.plain"), 100);
    EXPECT_FALSE(cipher.ok);
    EXPECT_EQ(cipher.written, 0u);
    EXPECT_EQ(LastError(Cryptor()), "Insufficient buffer");
}

TEST_F(CryptorTest, ACallStoppedHalfWayLeavesTheNextCallUnaffected) {
    const Bytes plain = Vectors().Hex("aes.1100.plain");
    const Bytes cipher = Vectors().Hex("aes.1100.cipher");

    // 600 bytes hold the first piece of 512 but not the second, which would end at 1024, so the
    // call stops with the cipher in the middle of its chain.
    const Outcome stopped = Call(Cryptor(), &IRsaCryptor::AesEncrypt, plain, 600);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(LastError(Cryptor()), "Insufficient buffer");
    // What the first piece produced stays in the output.
    EXPECT_TRUE(Bytes(stopped.output.begin(), stopped.output.begin() + 512) ==
                Bytes(cipher.begin(), cipher.begin() + 512));
    // Each call has to start from the IV again. Chaining state left by the stopped call would
    // change the first block and break this comparison.
    EXPECT_TRUE(Call(Cryptor(), &IRsaCryptor::AesEncrypt, plain, cipher.size()).Produced() == cipher);

    EXPECT_FALSE(Call(Cryptor(), &IRsaCryptor::AesDecrypt, cipher, 600).ok);
    EXPECT_EQ(LastError(Cryptor()), "Insufficient buffer");
    EXPECT_TRUE(Call(Cryptor(), &IRsaCryptor::AesDecrypt, cipher, cipher.size()).Produced() == plain);

    // 1100 of the 1104 bytes remain, which is not a multiple of 16, so the failure comes at the
    // final block and not from the capacity.
    const Bytes truncated(cipher.begin(), cipher.end() - 4);
    EXPECT_FALSE(Call(Cryptor(), &IRsaCryptor::AesDecrypt, truncated, cipher.size()).ok);
    EXPECT_TRUE(HasCodePart(LastError(Cryptor()), "CryptDecrypt failed: 0x"));
    EXPECT_TRUE(Call(Cryptor(), &IRsaCryptor::AesDecrypt, cipher, cipher.size()).Produced() == plain);
}

TEST_F(CryptorTest, AesDecryptRefusesBadPadding) {
    // 100 bytes end in 12 padding bytes of 12; changing the block before them turns the last
    // padding byte into 32, which no 16-byte block can carry.
    Bytes cipher = Vectors().Hex("aes.100.cipher");
    // The ciphertext has 112 bytes, so this is index 95, the last byte of the sixth block. CBC
    // mode XORs that block into the decrypted seventh one, which gives 0x0C ^ 0x0C ^ 0x20 = 0x20.
    cipher[cipher.size() - 17] ^= 0x0C ^ 0x20;
    const Outcome plain = Call(Cryptor(), &IRsaCryptor::AesDecrypt, cipher, cipher.size());
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(plain.written, 0u);
    EXPECT_TRUE(HasCodePart(LastError(Cryptor()), "CryptDecrypt failed: 0x"));
}

// --- HMAC ---------------------------------------------------------------------------------

Bytes Repeated(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

TEST_F(CryptorTest, HmacSha1MatchesTheStandardVectors) {
    // The key of the fourth vector: the bytes 1 to 25.
    Bytes counting;
    for (std::uint8_t b = 1; b <= 25; ++b) counting.push_back(b);
    struct Case {
        const char* what;
        Bytes key;
        Bytes data;
        std::string mac;
    };
    // RFC 2202, section 3, then keys of 0 and 128 bytes computed with openssl mac.
    const Case cases[] = {
        {"rfc2202 1", Repeated(0x0b, 20), TextBytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"rfc2202 2", TextBytes("Jefe"), TextBytes("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"rfc2202 3", Repeated(0xaa, 20), Repeated(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {"rfc2202 4", counting, Repeated(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {"rfc2202 5", Repeated(0x0c, 20), TextBytes("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {"rfc2202 6", Repeated(0xaa, 80), TextBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"rfc2202 7", Repeated(0xaa, 80),
         TextBytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        {"empty key", Bytes(), Vectors().Hex("hmac.0.data"), Vectors().Text("hmac.0.mac")},
        {"128-byte key", Vectors().Hex("hmac.128.key"), Vectors().Hex("hmac.128.data"), Vectors().Text("hmac.128.mac")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t mac[20] = {};
        std::size_t written = 0;
        // There is no capacity argument, so the caller must provide 20 bytes for the result. For
        // the empty key data() may be null, and with a length of 0 this must be accepted.
        ASSERT_TRUE(Cryptor().ComputeHmacSha1(c.key.data(), c.key.size(), c.data.data(),
                                              static_cast<std::uint32_t>(c.data.size()), mac, written));
        EXPECT_EQ(written, 20u);
        EXPECT_TRUE(Bytes(mac, mac + 20) == testing_support::HexToBytes(c.mac));
    }
}

TEST_F(CryptorTest, HmacRefusesLongKeysAndMissingBuffersSilently) {
    const Bytes data = TextBytes("data");
    SignWith(Cryptor(), data, 1);  // leaves a known failure text
    const std::string before = LastError(Cryptor());
    ASSERT_EQ(before, "Insufficient buffer size");

    // One byte more than the longest key accepted, which the 128-byte case above covers.
    const Bytes key(129, 0x11);
    std::uint8_t mac[20];
    std::size_t written = 77;
    EXPECT_FALSE(Cryptor().ComputeHmacSha1(key.data(), key.size(), data.data(), 4, mac, written));
    // Only the first 16 bytes of the key are passed from here on, so its length is valid and the
    // null pointer is the sole reason for the refusal.
    EXPECT_FALSE(Cryptor().ComputeHmacSha1(key.data(), 16, data.data(), 4, nullptr, written));
    EXPECT_FALSE(Cryptor().ComputeHmacSha1(nullptr, 16, data.data(), 4, mac, written));
    EXPECT_FALSE(Cryptor().ComputeHmacSha1(key.data(), 16, nullptr, 4, mac, written));
    // Unlike the other operations, a refused HMAC leaves the length as it was and does not touch
    // the last-error text.
    EXPECT_EQ(written, 77u);
    EXPECT_EQ(LastError(Cryptor()), before);
}

// --- last-error text ----------------------------------------------------------------------

TEST_F(CryptorTest, LastErrorTextFollowsTheBufferRulesAndOutlivesSuccess) {
    std::size_t written = 0;
    std::uint8_t output[16];
    // Fails on purpose to leave a known text; the successful signature after it must not clear
    // that text.
    Cryptor().AesEncrypt(nullptr, 0, output, sizeof output, written);
    const std::string text = "Invalid input argument";
    ASSERT_TRUE(SignWith(Cryptor(), TextBytes("ok"), 128).ok);

    // The length query gives 22 here and does not count the terminator.
    EXPECT_EQ(Cryptor().GetLastErrorText(nullptr, 0), text.size());
    struct Case {
        std::size_t capacity;
        std::uint32_t result;
        std::string content;
    };
    // The text needs 22 bytes plus a terminator. With 23 it is copied whole; with 22 or 1 the
    // result is 0 and an empty string, never a shortened text.
    for (const Case& c : {Case{text.size() + 1, static_cast<std::uint32_t>(text.size()), text},
                          Case{text.size(), 0, ""}, Case{1, 0, ""}}) {
        SCOPED_TRACE(c.capacity);
        std::string buffer(c.capacity, 'x');
        EXPECT_EQ(Cryptor().GetLastErrorText(buffer.data(), buffer.size()), c.result);
        EXPECT_EQ(std::string(buffer.c_str()), c.content);
    }
    char untouched = 'x';
    // A real pointer with a capacity of 0 is not a length query: the result is 0, and not even a
    // terminator is written.
    EXPECT_EQ(Cryptor().GetLastErrorText(&untouched, 0), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST(LastErrorText, CountsUtf16UnitsButCopiesUtf8Bytes) {
    const std::u16string text = u"Schl\u00fcssel";  // 9 units, 10 bytes in UTF-8
    char buffer[16];
    EXPECT_EQ(Quandrel::WebServices::CopyLastErrorText(text, nullptr, 0), 9u);
    // The u with the umlaut is one unit but two bytes, so the text and its terminator need 11
    // bytes. A buffer sized from the unit count plus one is therefore too small.
    EXPECT_EQ(Quandrel::WebServices::CopyLastErrorText(text, buffer, 10), 0u);
    EXPECT_STREQ(buffer, "");
    // The copy returns 10 bytes although the query returned 9 units, so the two results must not
    // be compared with each other.
    EXPECT_EQ(Quandrel::WebServices::CopyLastErrorText(text, buffer, 11), 10u);
    EXPECT_STREQ(buffer, "Schl\xc3\xbcssel");
}

}  // namespace

}  // namespace tev
