/*
 * Verifies a detached CMS signature against a file's bytes and the default trust store, using
 * OpenSSL. The first verification parses the signature file and reads the content once through
 * digest filters; the parsed message, trust store and finished digests then stay in one shared
 * state for every further index. Each verification picks one SignerInfo, checks its certificate
 * chain and permitted usage, then its signed attributes, then the content digest. Only when all of
 * these pass is the signer recorded, and reading the name depends on that record, so it must come
 * after a successful verification and before the close.
 */
#include "loader/SignatureVerification.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <vector>

#include "platform/HeldFile.h"
#include "platform/LastError.h"
#include "util/Files.h"
#include "util/Text.h"

namespace tev {

namespace {

// Windows' statuses, so that results and log lines read alike on every platform.
constexpr std::uint32_t kNoSignature = 0x800B0100;          // TRUST_E_NOSIGNATURE
constexpr std::uint32_t kBadDigest = 0x80096010;            // TRUST_E_BAD_DIGEST
constexpr std::uint32_t kNoSignerCertificate = 0x80096002;  // TRUST_E_NO_SIGNER_CERT
constexpr std::uint32_t kExpired = 0x800B0101;              // CERT_E_EXPIRED
constexpr std::uint32_t kUntrustedRoot = 0x800B0109;        // CERT_E_UNTRUSTEDROOT
constexpr std::uint32_t kChaining = 0x800B010A;             // CERT_E_CHAINING
constexpr std::uint32_t kWrongUsage = 0x800B0110;           // CERT_E_WRONG_USAGE
constexpr std::uint32_t kFileError = 0x80092003;            // CRYPT_E_FILE_ERROR

const char16_t kSignatureFileExtension[] = u".p7s";
// A signature with its certificates is a few kilobytes.
constexpr std::uint64_t kLargestSignatureFile = std::uint64_t{1} << 20;

// OpenSSL's explanation of its most recent failure, if it recorded one.
std::string OpenSslReason() {
    const unsigned long code = ERR_peek_last_error();
    if (code == 0) return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    // The text begins with a separator so that callers can append it directly to their message;
    // with no recorded error the empty result leaves that message as it is.
    return std::string(": ") + text;
}

// The status, with the reason as the thread's last error so that its error text says why.
std::uint32_t Fail(std::uint32_t status, const std::string& reason) {
    // Callers build the reason, often from OpenSslReason, before this body runs, so clearing the
    // queue here loses nothing and keeps this failure's entry out of a later message.
    platform::SetThreadLastError(status, reason);
    ERR_clear_error();
    return status;
}

// Groups OpenSSL's chain errors under the nearest Windows status. A missing issuer counts as an
// untrusted root, because the chain then never reached a certificate in the trust store. Errors
// not listed end as kChaining: a bad signature inside the chain, for instance, gives 0x800B010A.
std::uint32_t ChainStatus(int error) {
    switch (error) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return kExpired;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_CERT_UNTRUSTED:
            return kUntrustedRoot;
        default:
            return kChaining;
    }
}

// A certificate that limits its uses must allow signing code.
bool AllowsCodeSigning(X509* certificate) {
    const std::uint32_t flags = X509_get_extension_flags(certificate);
    // The flags tell an absent extension from a restrictive one. A certificate with neither
    // extension passes both tests, while one whose extended usage lists only server authentication
    // fails here, even if its key usage permits digital signatures.
    if ((flags & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN)) return false;
    if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(certificate) & KU_DIGITAL_SIGNATURE)) return false;
    return true;
}

}  // namespace

// Owns every OpenSSL object from the first verification until destruction, so that one parse and
// one read of the file serve all signature indexes. Only signer is borrowed.
struct SignatureVerification::State {
    std::u16string path;         // the library; its signature file lies beside it
    std::u16string contentPath;  // where its bytes are read
    bool opened = false;
    std::uint32_t openStatus = 0;
    CMS_ContentInfo* cms = nullptr;
    STACK_OF(X509) * certificates = nullptr;
    X509_STORE* trustStore = nullptr;
    BIO* file = nullptr;
    BIO* digests = nullptr;  // the digest filters over file, after the file has been read through them
    X509* signer = nullptr;  // of the last verified signature; owned by cms

    ~State() {
        // BIO_free releases a single BIO, so the filters are popped one at a time until the chain
        // is down to file, which is then freed once. If Open ended early the pointers not yet set
        // are null, which the loop and the release calls accept.
        while (digests && digests != file) {
            BIO* next = BIO_pop(digests);
            BIO_free(digests);
            digests = next;
        }
        BIO_free(file);
        X509_STORE_free(trustStore);
        sk_X509_pop_free(certificates, X509_free);
        CMS_ContentInfo_free(cms);
    }

    // Reads the signature file and digests the file's bytes once for all its signatures. Both
    // are opened without waiting, as a named pipe in their place would make a plain open wait.
    std::uint32_t Open() {
        const std::u16string signatureFile = path + kSignatureFileExtension;
        const std::vector<std::uint8_t> signature = ReadFileBytes(signatureFile, kLargestSignatureFile);
        if (signature.empty()) return Fail(kNoSignature, "No signature file " + Utf16ToUtf8(signatureFile));
        // The memory BIO reads from the vector without copying it, so the vector must outlive it;
        // it is freed right after parsing.
        BIO* input = BIO_new_mem_buf(signature.data(), static_cast<int>(signature.size()));
        if (!input) return Fail(kNoSignature, "Cannot read the signature file" + OpenSslReason());
        cms = d2i_CMS_bio(input, nullptr);
        BIO_free(input);
        if (!cms) return Fail(kNoSignature, "The signature file is not DER CMS" + OpenSslReason());
        if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed)
            return Fail(kNoSignature, "The signature file holds no signed data");
        // A signature over content of its own says nothing about the file.
        if (CMS_is_detached(cms) != 1) return Fail(kNoSignature, "The signature file is not a detached signature");
        if (sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms)) <= 0)
            return Fail(kNoSignature, "The signature file has no signers");
        // Pairs each SignerInfo with its certificate from the signature file. One without a match
        // does not stop the others: Verify reports kNoSignerCertificate for that index alone.
        CMS_set1_signers_certs(cms, nullptr, 0);
        // A get1 call hands over references of our own, hence the release of both the stack and
        // its elements in the destructor.
        certificates = CMS_get1_certs(cms);
        trustStore = X509_STORE_new();
        if (!trustStore || X509_STORE_set_default_paths(trustStore) != 1)
            return Fail(kChaining, "The trust store is not available" + OpenSslReason());

        // The hold needs to last only for this function: the bytes are read to the end below, and
        // later verifications use the digests, not the file.
        const platform::HeldFile content(contentPath);
        if (!content.IsHeld()) return Fail(kFileError, "Cannot open " + Utf16ToUtf8(path) + ": " + content.Failure());
        file = BIO_new_file(Utf16ToUtf8(content.HeldPath()).c_str(), "rb");
        if (!file) return Fail(kFileError, "Cannot open " + Utf16ToUtf8(path));
        // Puts one digest filter per algorithm named in the signed data in front of file, so a
        // single pass serves signers that use different algorithms.
        digests = CMS_dataInit(cms, file);
        if (!digests) return Fail(kBadDigest, "Cannot digest the file" + OpenSslReason());
        char buffer[16384];
        // The data itself is discarded; reading it through the filters is what updates the
        // digests.
        while (BIO_read(digests, buffer, sizeof buffer) > 0) {
        }
        // The loop ends on a read error as well as at the end of the file. Without this test a
        // partly read file would be reported as a digest mismatch rather than as kFileError.
        if (!BIO_eof(file)) return Fail(kFileError, "Cannot read " + Utf16ToUtf8(path));
        return 0;
    }

    // Builds a chain from the signer's certificate to the trust store. The certificates from the
    // signature file are offered only as possible intermediates; being in that file does not make
    // one a trust anchor.
    std::uint32_t VerifyChain(X509* certificate) {
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        if (!context || X509_STORE_CTX_init(context, trustStore, certificate, certificates) != 1) {
            X509_STORE_CTX_free(context);
            return Fail(kChaining, "Cannot verify the signer's certificate" + OpenSslReason());
        }
        std::uint32_t status = 0;
        if (X509_verify_cert(context) != 1) {
            // The error code belongs to the context, so it is read before the context is freed.
            const int error = X509_STORE_CTX_get_error(context);
            status = Fail(ChainStatus(error), std::string("The signer's certificate is not trusted: ") +
                                                  X509_verify_cert_error_string(error));
        }
        X509_STORE_CTX_free(context);
        return status;
    }
};

SignatureVerification::SignatureVerification(const std::u16string& path) : SignatureVerification(path, path) {}

SignatureVerification::SignatureVerification(const std::u16string& path, const std::u16string& contentPath)
    : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->contentPath = contentPath;
}

// Defined here because destroying the unique_ptr needs the complete State type.
SignatureVerification::~SignatureVerification() = default;

std::uint32_t SignatureVerification::Verify(std::uint32_t index) {
    State& s = *state_;
    // Cleared first, so that after a failed verification ReadSignerName cannot return the signer
    // of an earlier one.
    s.signer = nullptr;
    ERR_clear_error();
    if (!s.opened) {
        // Set before the attempt, so a failed Open is not repeated on half-filled state; its
        // status answers all later calls.
        s.opened = true;
        s.openStatus = s.Open();
    }
    if (s.openStatus != 0) return s.openStatus;

    STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(s.cms);
    // With two SignerInfos the indexes 0 and 1 are valid, and 2 gives kNoSignature.
    if (index >= static_cast<std::uint32_t>(sk_CMS_SignerInfo_num(signerInfos)))
        return Fail(kNoSignature, "No signature at index " + std::to_string(index));
    CMS_SignerInfo* signerInfo = sk_CMS_SignerInfo_value(signerInfos, static_cast<int>(index));
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(signerInfo, nullptr, &signer, nullptr, nullptr);
    if (!signer) return Fail(kNoSignerCertificate, "The signature file lacks the signer's certificate");
    if (const std::uint32_t status = s.VerifyChain(signer)) return status;
    if (!AllowsCodeSigning(signer)) return Fail(kWrongUsage, "The signer's certificate is not for code signing");
    // The count is negative when the signer has no signed attributes; there is then no attribute
    // signature to check, and the next step checks the signature over the content digest itself.
    if (CMS_signed_get_attr_count(signerInfo) >= 0 && CMS_SignerInfo_verify(signerInfo) != 1)
        return Fail(kBadDigest, "The signature does not match its signed attributes" + OpenSslReason());
    // With signed attributes this compares the file's digest with the one they contain, so both
    // steps are needed to tie the signature to the bytes. It works on a copy of the digest state,
    // which leaves digests usable for the next index.
    if (CMS_SignerInfo_verify_content(signerInfo, s.digests) != 1)
        return Fail(kBadDigest, "The file's bytes do not match the signature" + OpenSslReason());
    s.signer = signer;
    ERR_clear_error();
    return 0;
}

std::uint32_t SignatureVerification::Close() {
    // Only the signer is forgotten; the parsed signature and digests remain, so another Verify
    // needs no new read.
    state_->signer = nullptr;
    return 0;
}

std::uint32_t SignatureVerification::SecondarySignatureCount() const {
    // Zero before the first Verify and after a failed Open. Otherwise the primary is subtracted:
    // three SignerInfos give 2.
    if (!state_->cms || state_->openStatus != 0) return 0;
    const int count = sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(state_->cms));
    return count > 1 ? static_cast<std::uint32_t>(count - 1) : 0;
}

SignerNameStatus SignatureVerification::ReadSignerName(std::u16string& name) const {
    if (!state_->signer) return SignerNameStatus::kNoCertificate;
    X509_NAME* subject = X509_get_subject_name(state_->signer);
    int position = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (position < 0) position = X509_NAME_get_index_by_NID(subject, NID_organizationName, -1);
    if (position < 0) {
        // A subject with neither name still counts as read, with an empty result, so callers must
        // not take kRead to mean that a name exists.
        name.clear();
        return SignerNameStatus::kRead;
    }
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, position)));
    if (length < 0) return SignerNameStatus::kNotRead;
    const std::string utf8(reinterpret_cast<char*>(text), static_cast<std::size_t>(length));
    OPENSSL_free(text);
    // The conversion stops at a zero, which would let "Name\0anything" pass for "Name".
    if (utf8.find('\0') != std::string::npos) return SignerNameStatus::kNotRead;
    name = Utf8ToUtf16(utf8);
    return SignerNameStatus::kRead;
}

}  // namespace tev
