/*
 * Decides whether a file's signatures verify and come from an allowed signer. Both
 * VerifyCertificate overloads end in Verify, which checks the primary signature first and then the
 * secondary ones, passing a single SignatureVerification through Verify, CheckCertificateIssuer
 * and Close for each. The signer name is read from the state that the last Verify left, so the
 * issuer check has to come before Close.
 */
#include "loader/CodeSignature.h"

#include "core/DeploymentSettings.h"
#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "loader/SignatureVerification.h"
#include "platform/HeldFile.h"
#include "util/ErrorText.h"
#include "util/Text.h"

namespace tev {

SignerNames AllowedSignerNames() {
    // Holds one name at most. With no name configured the set stays empty, and
    // CheckCertificateIssuer then refuses every signer.
    SignerNames names;
    const std::string name = GetDeploymentSetting("allowed_signer_name");
    if (!name.empty()) names.insert(Utf8ToUtf16(name));
    return names;
}

bool CheckCertificateIssuer(const SignatureVerification& state, const SignerNames& allowed) {
    std::u16string name;
    // Stays null only when the name was read; any failure to read it counts as a signer that is
    // not allowed.
    const char* failure = nullptr;
    switch (state.ReadSignerName(name)) {
        case SignerNameStatus::kRead:
            break;
        case SignerNameStatus::kNoCertificate:
            failure = "Cannot find the signer's certificate";
            break;
        case SignerNameStatus::kNoLength:
            failure = "Cannot get the length of the Issuer string";
            break;
        case SignerNameStatus::kNotRead:
            failure = "Cannot get the Issuer string";
            break;
    }
    if (failure) {
        LogMessage(kLogError, "%s", failure);
        return false;
    }
    if (allowed.count(name) == 0) {
        LogMessage(kLogError, "Certificate issuer is invalid: %s", Utf16ToUtf8(name).c_str());
        return false;
    }
    return true;
}

namespace {

std::int32_t Verify(const std::u16string& path, const std::u16string& contentPath) {
    const std::string file = Utf16ToUtf8(path);
    auto logFailure = [&](std::uint32_t status) {
        LogMessage(kLogError, "VerifyCertificate: file: '%s' %s", file.c_str(), GetErrorText(status).c_str());
    };
    LogMessage(kLogDev, "Verifying primary signature... %s", file.c_str());

    const SignerNames allowed = AllowedSignerNames();
    SignatureVerification verification(path, contentPath);
    std::uint32_t status = verification.Verify(0);
    if (status != 0) {
        logFailure(status);
        verification.Close();
        return kSignaturePrimaryNotVerified;
    }
    // The primary signer sets the starting result; the loop below can only lower it, so an allowed
    // secondary signer does not make up for a refused primary one.
    std::int32_t result =
        CheckCertificateIssuer(verification, allowed) ? kSignatureTrusted : kSignatureSignerNotAllowed;
    const std::uint32_t count = verification.SecondarySignatureCount();
    LogMessage(kLogDev, "Success!\n");
    LogMessage(kLogDev, "Found %d secondary signatures\n", static_cast<int>(count));
    // Index 0 was the primary signature, so a count of 2 visits 1 and 2. The 64-bit index lets the
    // loop end even when count is the largest 32-bit value, where a 32-bit index would wrap to 0.
    for (std::uint64_t index = 1; index <= count; ++index) {
        LogMessage(kLogDev, "Verify secondary signature at index %d... ", static_cast<int>(index));
        // Releases the previous signature's state before the same object verifies the next one.
        status = verification.Close();
        if (status != 0) {
            // The state could not be released, so it is not touched again.
            LogMessage(kLogError, "VerifyCertificate: file: '%s' Error: %d", file.c_str(),
                       static_cast<std::int32_t>(status));
            return result;
        }
        status = verification.Verify(static_cast<std::uint32_t>(index));
        if (status != 0) {
            logFailure(status);
            break;
        }
        if (!CheckCertificateIssuer(verification, allowed)) result = kSignatureSignerNotAllowed;
        LogMessage(kLogDev, "Success!");
    }
    verification.Close();
    return result;
}

}  // namespace

std::int32_t VerifyCertificate(const std::u16string& path) { return Verify(path, path); }

// A file that could not be held may change under the check, so it is not trusted.
std::int32_t VerifyCertificate(const platform::HeldFile& file) {
    return file.IsHeld() ? Verify(file.Path(), file.HeldPath()) : kSignaturePrimaryNotVerified;
}

}  // namespace tev
