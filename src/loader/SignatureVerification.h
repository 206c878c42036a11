#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tev {

// How reading the verified signer's name ended.
enum class SignerNameStatus {
    kRead,
    kNoCertificate,  // the verification state names no signer or no signing certificate
    kNoLength,       // the name's length was not available
    kNotRead,        // the name itself was not readable
};

// The platform's trust verification of one file's code signatures: the primary signature at
// index 0, the secondary ones from 1. It holds the state of the last verification until
// Close, as the platform keeps it, and is used by one thread at a time.
//
// Windows verifies the file's Authenticode signatures (WinVerifyTrust). Elsewhere the
// signatures are a detached DER CMS SignedData in "<file>.p7s" over the file's bytes; its
// SignerInfos in their encoded order are the primary and then the secondary signatures, each
// checked against the default trust store (SSL_CERT_FILE, SSL_CERT_DIR).
class SignatureVerification {
public:
    explicit SignatureVerification(const std::u16string& path);
    // The signatures of the file at path, verified over the bytes read from contentPath: a
    // path that names the same file, held open (platform::HeldFile), so that the bytes checked
    // are those that a load of it maps.
    SignatureVerification(const std::u16string& path, const std::u16string& contentPath);
    ~SignatureVerification();
    SignatureVerification(const SignatureVerification&) = delete;
    SignatureVerification& operator=(const SignatureVerification&) = delete;

    // 0 when the signature at the index verified, else the platform's status (Windows'
    // numbering on every platform; off Windows the thread's last error then carries why).
    std::uint32_t Verify(std::uint32_t index);
    // Releases the state of the last verification: 0, else the platform's status.
    std::uint32_t Close();
    // Known once the primary signature has been verified.
    std::uint32_t SecondarySignatureCount() const;
    // The simple display name of the last verified signer's certificate: the subject's
    // common name, else (off Windows) its organisation.
    SignerNameStatus ReadSignerName(std::u16string& name) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tev
