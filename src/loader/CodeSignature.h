#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace platform {
class HeldFile;
}

namespace tev {

class SignatureVerification;

// Results of VerifyCertificate; any value other than kSignatureTrusted means not trusted.
constexpr std::int32_t kSignatureTrusted = 1;
constexpr std::int32_t kSignatureSignerNotAllowed = 0;
// The status for an element not found: the primary signature did not verify.
constexpr std::int32_t kSignaturePrimaryNotVerified = static_cast<std::int32_t>(0x80070490);

// Signer names, compared exactly (code unit by code unit).
using SignerNames = std::set<std::u16string>;

// The deployment's "allowed_signer_name"; empty when the deployment names none.
SignerNames AllowedSignerNames();

// 1 when the file's primary signature verifies and the signers of it and of every secondary
// signature that verified are allowed; 0 when a verified signer is not allowed;
// kSignaturePrimaryNotVerified when the primary signature does not verify (or is missing).
std::int32_t VerifyCertificate(const std::u16string& path);
// The same check of a file held open: its bytes are read through the hold, so that they are
// the bytes that a load of the held file maps. Log lines name the held path as given.
std::int32_t VerifyCertificate(const platform::HeldFile& file);

// True when the signer of the verified signature that the state holds is allowed.
bool CheckCertificateIssuer(const SignatureVerification& state, const SignerNames& allowed);

}  // namespace tev
