// Signature checks of copies of a test library that the build signs with fresh test keys
// (tests/fixtures/make-signature-fixtures.sh): Authenticode on Windows, a detached CMS
// signature beside the library elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/DeploymentSettings.h"
#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "loader/CodeSignature.h"
#include "loader/SignatureVerification.h"
#include "support/LogCapture.h"
#include "support/SdkDoubles.h"
#include "support/TestEnvironment.h"
#include "support/TrustedRoot.h"
#include "util/ErrorText.h"
#include "util/Text.h"

namespace tev {

namespace {

using testing_support::LogCapture;

constexpr std::uint32_t kNoSignature = 0x800B0100;
constexpr std::uint32_t kBadDigest = 0x80096010;
// Negative, so it cannot be confused with a real count of secondary signatures, which starts at 0.
constexpr int kPrimaryFails = -1;

// Where Wine 8's trust verification falls short of Windows', the case cannot be checked there.
const char kWineSkipsChainPolicy[] =
    "Wine 8's WinVerifyTrust gives up its Authenticode chain policy without an error (the signer's certificate has "
    "no signature-hash property), so a signer under an untrusted root verifies";
const char kWineIgnoresSignatureIndex[] =
    "Wine 8's WinVerifyTrust counts secondary signatures but ignores WSS_VERIFY_SPECIFIC: every index verifies the "
    "primary signature again";

std::filesystem::path FixtureFolder() { return testing_support::TestProgramFolder() / "signing"; }

std::filesystem::path Fixture(const std::string& name) {
    // The fixtures are named like the target's libraries: name.dll or name.so.
    const std::string library = testing_support::SharedLibraryFileName("x");
    // Only the extension is taken from the platform's file name, so a prefix such as "lib" would
    // not carry over: "allowed" becomes signing/allowed.dll on Windows.
    return FixtureFolder() / (name + library.substr(library.rfind('.')));
}

std::string AllowedName() { return GetDeploymentSetting("allowed_signer_name"); }

std::string LowerCase(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Verifies with the build's test root trusted and a logger at DEV level that records its lines.
class SignatureFixture : public testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp keeps the test body from running, so absent fixtures show up
        // here and not as a puzzling verification result.
        ASSERT_TRUE(std::filesystem::exists(FixtureFolder() / "complete")) << "signature fixtures are missing";
        // An empty string means success; anything else is printed by the failed assertion.
        ASSERT_EQ(testing_support::TrustRootCertificate(FixtureFolder() / "root.pem", FixtureFolder() / "root.der"),
                  "");
        // Order matters from here on: an earlier logger is dropped first, then the marker file and
        // the folder override are set up, and only then is the new logger created. The override is
        // a local object, so it ends with this method.
        SingletonManager::GetManager(SingletonAccess::kDestroy);
        markers_.Touch("tevdev");
        testing_support::TemporaryFolderOverride temp(markers_.Path());
        Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
        ASSERT_NE(logger, nullptr);
        logger->SetCallback(LogCapture::Callback());
    }
    void TearDown() override { SingletonManager::GetManager(SingletonAccess::kDestroy); }

    // Keeps the messages of exactly this level, in the order they were logged; higher or lower
    // levels are not included.
    std::vector<std::string> Lines(std::int32_t level) const {
        std::vector<std::string> lines;
        for (const auto& line : capture_.Lines())
            if (line.level == level) lines.push_back(line.message);
        return lines;
    }

    testing_support::ScratchFolder markers_;
    LogCapture capture_;
};

// One fixture with the result and log lines it must yield. Rows may leave out the trailing
// members, which then keep their defaults.
struct SignatureCase {
    const char* fixture;
    std::int32_t result;
    int secondaryCount;             // kPrimaryFails when the primary signature does not verify
    std::uint32_t primaryStatus;    // the status a failed primary reports; 0 for any
    std::string rejectedSigner;     // the name in "Certificate issuer is invalid: ", if any
    bool secondaryFails = false;    // a secondary signature does not verify
    const char* wineGap = nullptr;  // why Wine cannot check the case
};

// A function and not a constant table, because two rows derive the rejected name from the
// deployment setting. The nested rows show an asymmetry: a verified secondary signer who is not
// allowed rejects the file, while a secondary signature that does not verify leaves it trusted.
std::vector<SignatureCase> SignatureCases() {
    return {
        {"unsigned", kSignaturePrimaryNotVerified, kPrimaryFails, kNoSignature, ""},
        {"tampered", kSignaturePrimaryNotVerified, kPrimaryFails, kBadDigest, ""},
        {"untrusted", kSignaturePrimaryNotVerified, kPrimaryFails, 0, "", false, kWineSkipsChainPolicy},
        {"allowed", kSignatureTrusted, 0, 0, ""},
        {"organisation-only", kSignatureTrusted, 0, 0, ""},
        {"other", kSignatureSignerNotAllowed, 0, 0, "Other Company Ltd"},
        {"lower-case", kSignatureSignerNotAllowed, 0, 0, LowerCase(AllowedName())},
        {"punctuated", kSignatureSignerNotAllowed, 0, 0, AllowedName() + "."},
        {"nested-allowed", kSignatureTrusted, 1, 0, ""},
        {"nested-other", kSignatureSignerNotAllowed, 1, 0, "Other Company Ltd", false, kWineIgnoresSignatureIndex},
        {"nested-untrusted", kSignatureTrusted, 1, 0, "", true, kWineIgnoresSignatureIndex},
    };
}

class VerifyCertificateOf : public SignatureFixture, public testing::WithParamInterface<SignatureCase> {};

TEST_P(VerifyCertificateOf, GivesTheResultAndLogLinesOfItsSignatures) {
    const SignatureCase& c = GetParam();
    if (c.wineGap && testing_support::RunsUnderWine()) GTEST_SKIP() << c.wineGap;
    const std::filesystem::path path = Fixture(c.fixture);
    ASSERT_TRUE(std::filesystem::exists(path)) << path.string();
    const std::string file = Utf16ToUtf8(path.u16string());
    const std::string failurePrefix = "VerifyCertificate: file: '" + file + "' Error code: ";

    EXPECT_EQ(VerifyCertificate(path.u16string()), c.result) << c.fixture;

    const std::vector<std::string> dev = Lines(kLogDev);
    const std::vector<std::string> errors = Lines(kLogError);
    // Compares whole messages, so a trailing newline counts. "Success!\n" belongs to the primary
    // signature and "Success!" to a secondary one.
    auto hasDev = [&](const std::string& text) { return std::find(dev.begin(), dev.end(), text) != dev.end(); };
    ASSERT_FALSE(dev.empty());
    EXPECT_EQ(dev.front(), "Verifying primary signature... " + file);
    // A failed primary signature must end the verification: exactly one error line, and no success
    // line.
    if (c.secondaryCount == kPrimaryFails) {
        ASSERT_EQ(errors.size(), 1u) << c.fixture;
        if (c.primaryStatus != 0) {
            EXPECT_EQ(errors[0], "VerifyCertificate: file: '" + file + "' " + GetErrorText(c.primaryStatus));
        } else {
            // With no fixed status only the start of the line is compared; rfind with position 0
            // matches nowhere but at the beginning.
            EXPECT_EQ(errors[0].rfind(failurePrefix, 0), 0u) << errors[0];
        }
        EXPECT_FALSE(hasDev("Success!\n"));
        return;
    }
    EXPECT_TRUE(hasDev("Success!\n"));
    EXPECT_TRUE(hasDev("Found " + std::to_string(c.secondaryCount) + " secondary signatures\n"));
    // Secondary signatures count from 1, as index 0 is the primary one.
    for (int index = 1; index <= c.secondaryCount; ++index)
        EXPECT_TRUE(hasDev("Verify secondary signature at index " + std::to_string(index) + "... "));
    std::vector<std::string> expectedErrors;
    if (!c.rejectedSigner.empty()) expectedErrors.push_back("Certificate issuer is invalid: " + c.rejectedSigner);
    if (c.secondaryFails) {
        // The code in this line is not fixed, so its prefix is checked and the line itself is then
        // added to the expected list. The comparison below still pins the number and order of
        // errors.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().rfind(failurePrefix, 0), 0u) << errors.back();
        expectedErrors.push_back(errors.back());
    }
    EXPECT_EQ(errors, expectedErrors);
    // Signature validity is separate from the signer's name: nested-other expects this line
    // although its signer is rejected, whereas "allowed" has no secondary signature and must not
    // log it.
    EXPECT_EQ(hasDev("Success!"), c.secondaryCount > 0 && !c.secondaryFails);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VerifyCertificateOf, testing::ValuesIn(SignatureCases()));

using CheckCertificateIssuerTest = SignatureFixture;

TEST_F(CheckCertificateIssuerTest, ComparesTheVerifiedSignersNameExactly) {
    SignatureVerification verification(Fixture("allowed").u16string());
    // The signer's name is available only after a successful Verify, so this has to come before
    // the issuer checks.
    ASSERT_EQ(verification.Verify(0), 0u);
    const std::u16string name = Utf8ToUtf16(AllowedName());
    // The match is in second place, so the whole list has to be searched.
    EXPECT_TRUE(CheckCertificateIssuer(verification, {u"Someone Else", name}));
    EXPECT_TRUE(Lines(kLogError).empty());
    // An empty list allows nobody.
    EXPECT_FALSE(CheckCertificateIssuer(verification, {}));
    EXPECT_FALSE(CheckCertificateIssuer(verification, {name + u" "}));
    // Both refusals log the name found in the certificate, without the extra space of the list
    // entry.
    EXPECT_EQ(Lines(kLogError), std::vector<std::string>(2, "Certificate issuer is invalid: " + AllowedName()));
    EXPECT_EQ(verification.Close(), 0u);
}

TEST_F(CheckCertificateIssuerTest, RejectsAStateWithoutAVerifiedSigner) {
    SignatureVerification verification(Fixture("unsigned").u16string());
    EXPECT_NE(verification.Verify(0), 0u);
    // Even the real list of allowed names must not help here. The message differs from the one for
    // a wrong name, which separates "no signer" from "signer not allowed".
    EXPECT_FALSE(CheckCertificateIssuer(verification, AllowedSignerNames()));
    EXPECT_EQ(Lines(kLogError), std::vector<std::string>{"Cannot find the signer's certificate"});
    verification.Close();
}

}  // namespace

}  // namespace tev
