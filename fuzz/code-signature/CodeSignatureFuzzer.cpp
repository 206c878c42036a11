// The code-signature check off Windows over any signature file: a file is trusted only when
// its primary signature is a genuine one by the allowed signer over the file's own bytes, and
// for the signatures made here the answer is exactly what their signers call for.
//
// Keys and certificates are made afresh at start, under a test root that only this process
// trusts, so no input can carry a genuine signature of its own. Input, by its first byte:
//   0 raw        the rest is the signature file (none at all when the rest is empty)
//   1 built      1 to 3 signers, chosen by the following bytes, then one byte of switches
//   2 mutated    as 1, then the signature file's bytes changed by (offset, offset, xor) triples
//   3 tampered   as 1, then one byte of the signed file changed
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/DeploymentSettings.h"
#include "loader/CodeSignature.h"
#include "support/FuzzSupport.h"

namespace tev {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

struct Signer {
    const char* role;
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    bool verifies = false;  // its chain is trusted, current and allows code signing
    bool allowed = false;   // its name is the allowed signer's
};

struct Setup {
    X509* root = nullptr;
    EVP_PKEY* rootKey = nullptr;
    X509* untrustedRoot = nullptr;
    EVP_PKEY* untrustedKey = nullptr;
    std::vector<Signer> signers;
    std::string library;
    fs::path libraryPath;
    fs::path signaturePath;
};

// Never destroyed: what it holds lives as long as the process.
Setup& gSetup = *new Setup;

using NameEntries = std::vector<std::pair<int, std::string>>;

void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    fuzz::Check(extension && X509_add_ext(certificate, extension, -1) == 1, "a certificate extension is made");
    X509_EXTENSION_free(extension);
}

// Issued by the issuer, or self-signed without one. Valid from `fromDays` to `toDays` from now.
X509* MakeCertificate(const NameEntries& subject, X509* issuer, EVP_PKEY* issuerKey, EVP_PKEY* key, long serial,
                      long fromDays, long toDays, bool authority, const char* extendedUsage) {
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), toDays * 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    for (const auto& [nid, text] : subject)
        X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()), -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    AddExtension(certificate, context, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    AddExtension(certificate, context, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    if (extendedUsage) AddExtension(certificate, context, NID_ext_key_usage, extendedUsage);
    fuzz::Check(X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "a certificate is signed");
    return certificate;
}

EVP_PKEY* MakeKey() {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    fuzz::Check(key != nullptr, "a test key is made");
    return key;
}

void WritePem(const fs::path& path, X509* certificate) {
    BIO* file = BIO_new_file(path.c_str(), "w");
    fuzz::Check(file && PEM_write_bio_X509(file, certificate) == 1, "the test root is written");
    BIO_free(file);
}

void MakeSetup() {
    const std::string allowed = GetDeploymentSetting("allowed_signer_name");
    fuzz::Check(!allowed.empty(), "the deployment names an allowed signer");
    std::string lower = allowed;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });

    // Kept for the whole run, like everything made here.
    EVP_PKEY* rootKey = gSetup.rootKey = MakeKey();
    X509* root = gSetup.root =
        MakeCertificate({{NID_commonName, "Fuzzing Test Root"}}, nullptr, nullptr, rootKey, 1, -1, 3650, true, nullptr);
    EVP_PKEY* untrustedKey = gSetup.untrustedKey = MakeKey();
    gSetup.untrustedRoot = MakeCertificate({{NID_commonName, "Fuzzing Untrusted Root"}}, nullptr, nullptr, untrustedKey,
                                           2, -1, 3650, true, nullptr);

    struct Plan {
        const char* role;
        NameEntries subject;
        bool trustedIssuer;
        bool selfSigned;
        long toDays;
        const char* usage;
        bool verifies;
        bool allowed;
    };
    const std::vector<Plan> plans = {
        {"allowed",
         {{NID_commonName, allowed}, {NID_organizationName, allowed}},
         true,
         false,
         3650,
         "codeSigning",
         true,
         true},
        {"allowed-second",
         {{NID_commonName, allowed}, {NID_organizationName, allowed}},
         true,
         false,
         3650,
         "codeSigning",
         true,
         true},
        {"organisation-only", {{NID_organizationName, allowed}}, true, false, 3650, "codeSigning", true, true},
        {"other", {{NID_commonName, "Other Company Ltd"}}, true, false, 3650, "codeSigning", true, false},
        {"lower-case", {{NID_commonName, lower}}, true, false, 3650, "codeSigning", true, false},
        {"punctuated", {{NID_commonName, allowed + "."}}, true, false, 3650, "codeSigning", true, false},
        {"zero-in-name",
         {{NID_commonName, allowed + std::string(1, '\0') + "x"}},
         true,
         false,
         3650,
         "codeSigning",
         true,
         false},
        {"untrusted-root", {{NID_commonName, allowed}}, false, false, 3650, "codeSigning", false, true},
        {"self-signed", {{NID_commonName, allowed}}, false, true, 3650, "codeSigning", false, true},
        {"server-only", {{NID_commonName, allowed}}, true, false, 3650, "serverAuth", false, true},
        {"expired", {{NID_commonName, allowed}}, true, false, -1, "codeSigning", false, true},
    };
    long serial = 0x1001;
    for (const Plan& plan : plans) {
        Signer signer;
        signer.role = plan.role;
        signer.key = MakeKey();
        X509* issuer = plan.selfSigned ? nullptr : plan.trustedIssuer ? root : gSetup.untrustedRoot;
        EVP_PKEY* issuerKey = plan.selfSigned ? nullptr : plan.trustedIssuer ? rootKey : untrustedKey;
        signer.certificate = MakeCertificate(plan.subject, issuer, issuerKey, signer.key, serial++,
                                             plan.toDays < 0 ? -10 : -1, plan.toDays, false, plan.usage);
        signer.verifies = plan.verifies;
        // Only a signer that verifies is ever compared by name.
        signer.allowed = plan.verifies && plan.allowed;
        gSetup.signers.push_back(signer);
    }

    const fs::path trust = fuzz::ScratchFolder() / "trust";
    fs::create_directories(trust / "none");
    WritePem(trust / "root.pem", root);
    setenv("SSL_CERT_FILE", (trust / "root.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", (trust / "none").c_str(), 1);

    for (int i = 0; i < 16; ++i) gSetup.library += "a library's bytes, " + std::to_string(i) + "\n";
    gSetup.libraryPath = fuzz::ScratchFolder() / "library.so";
    gSetup.signaturePath = fuzz::ScratchFolder() / "library.so.p7s";
}

struct Built {
    Bytes der;
    std::vector<std::size_t> order;  // the signers' indices in encoded order
    std::vector<Bytes> signatures;   // their signature values, in the same order
    bool detached = true;
    bool certificatesPresent = true;
};

Bytes ToBytes(const ASN1_OCTET_STRING* text) {
    return Bytes(ASN1_STRING_get0_data(text), ASN1_STRING_get0_data(text) + ASN1_STRING_length(text));
}

CMS_ContentInfo* ParseCms(const Bytes& der) {
    const unsigned char* cursor = der.data();
    return d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size()));
}

std::string OpenSslError() {
    char text[256] = "";
    ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
    return text;
}

// Signs the library with the chosen signers. Switches: 1 no signed attributes, 2 no signer
// certificates, 4 the content inside the signature, 8 every signer's certificate in the set
// anyway, 16 SHA-1 instead of SHA-256.
Built MakeSignature(const std::vector<std::size_t>& chosen, std::uint8_t switches) {
    Built built;
    built.detached = !(switches & 4);
    built.certificatesPresent = !(switches & 2) || (switches & 8);
    const unsigned signerFlags = CMS_BINARY | ((switches & 1) ? CMS_NOATTR : 0u) | ((switches & 2) ? CMS_NOCERTS : 0u);
    const EVP_MD* digest = (switches & 16) ? EVP_sha1() : EVP_sha256();
    const unsigned flags = CMS_BINARY | CMS_PARTIAL | (built.detached ? CMS_DETACHED : 0u);
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    fuzz::Check(cms != nullptr, "a signature is begun");
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const Signer& signer = gSetup.signers[chosen[i]];
        // A certificate goes into the set once, however often its signer signs.
        const bool repeated = std::find(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(i), chosen[i]) !=
                              chosen.begin() + static_cast<std::ptrdiff_t>(i);
        fuzz::Check(CMS_add1_signer(cms, signer.certificate, signer.key, digest,
                                    signerFlags | (repeated ? CMS_NOCERTS : 0u)) != nullptr,
                    "a signer is added", OpenSslError());
    }
    if (!(switches & 2) || (switches & 8)) CMS_add1_cert(cms, gSetup.untrustedRoot);
    if (switches & 8)
        for (const Signer& signer : gSetup.signers) CMS_add1_cert(cms, signer.certificate);
    ERR_clear_error();  // a certificate already present is refused, which is fine
    BIO* content = BIO_new_mem_buf(gSetup.library.data(), static_cast<int>(gSetup.library.size()));
    fuzz::Check(CMS_final(cms, content, nullptr, flags & ~CMS_PARTIAL) == 1, "a signature is made");
    BIO_free(content);
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &der);
    fuzz::Check(length > 0, "a signature is encoded");
    built.der.assign(der, der + length);
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);

    // DER sorts the SignerInfos by their encoding, so their order is read back.
    CMS_ContentInfo* parsed = ParseCms(built.der);
    fuzz::Check(parsed != nullptr, "a signature made here parses");
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(parsed);
    for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
        CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, i);
        std::size_t index = 0;
        while (index < gSetup.signers.size() && CMS_SignerInfo_cert_cmp(info, gSetup.signers[index].certificate) != 0)
            ++index;
        fuzz::Check(index < gSetup.signers.size(), "each signature names one of the signers");
        built.order.push_back(index);
        built.signatures.push_back(ToBytes(CMS_SignerInfo_get0_signature(info)));
    }
    CMS_ContentInfo_free(parsed);
    return built;
}

// Reading certificates is most of the cost of a run, so each choice of signers is signed once.
const Built& Build(const std::vector<std::size_t>& chosen, std::uint8_t switches) {
    static std::map<std::pair<std::vector<std::size_t>, std::uint8_t>, Built> made;
    auto key = std::make_pair(chosen, static_cast<std::uint8_t>(switches & 31));
    auto found = made.find(key);
    if (found == made.end()) {
        if (made.size() >= 4096) made.clear();
        found = made.emplace(key, MakeSignature(chosen, key.second)).first;
    }
    return found->second;
}

// The primary signature, then each secondary one until the first that does not verify; the
// file is trusted when the primary verifies and every signer verified is allowed.
std::int32_t Expected(const Built& built, bool libraryIntact) {
    auto verifies = [&](std::size_t i) {
        return built.detached && built.certificatesPresent && libraryIntact && gSetup.signers[built.order[i]].verifies;
    };
    if (built.order.empty() || !verifies(0)) return kSignaturePrimaryNotVerified;
    std::int32_t result = gSetup.signers[built.order[0]].allowed ? kSignatureTrusted : kSignatureSignerNotAllowed;
    for (std::size_t i = 1; i < built.order.size() && verifies(i); ++i)
        if (!gSetup.signers[built.order[i]].allowed) result = kSignatureSignerNotAllowed;
    return result;
}

Bytes Encoded(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    Bytes bytes(der, der + std::max(length, 0));
    OPENSSL_free(der);
    return bytes;
}

// Trust after the signature file was changed is only right when the primary signature is
// still one the allowed signer made for this file, under that signer's own certificate.
void CheckTrustAfterChange(const Built& original, const Bytes& changed) {
    CMS_ContentInfo* cms = ParseCms(changed);
    fuzz::Check(cms != nullptr, "a trusted signature file parses");
    CMS_set1_signers_certs(cms, nullptr, 0);
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
    fuzz::Check(sk_CMS_SignerInfo_num(infos) > 0, "a trusted signature file has signers");
    CMS_SignerInfo* primary = sk_CMS_SignerInfo_value(infos, 0);
    X509* certificate = nullptr;
    CMS_SignerInfo_get0_algs(primary, nullptr, &certificate, nullptr, nullptr);
    fuzz::Check(certificate != nullptr, "a trusted primary signature has its certificate");
    const Bytes encoded = Encoded(certificate);
    const Bytes signature = ToBytes(CMS_SignerInfo_get0_signature(primary));
    bool genuine = false;
    for (std::size_t i = 0; i < original.order.size(); ++i) {
        const Signer& signer = gSetup.signers[original.order[i]];
        genuine = genuine ||
                  (signer.allowed && Encoded(signer.certificate) == encoded && original.signatures[i] == signature);
    }
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    fuzz::Check(genuine, "only a genuine signature by the allowed signer is trusted");
}

std::int32_t VerifySigned(const Built& built) {
    fuzz::WriteFile(gSetup.libraryPath, gSetup.library);
    fuzz::WriteFile(gSetup.signaturePath,
                    std::string_view(reinterpret_cast<const char*>(built.der.data()), built.der.size()));
    return VerifyCertificate(fuzz::WidePath(gSetup.libraryPath));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::IsolateWithDevLogging();
    MakeSetup();
    // Without these the comparisons below would hold for the wrong reason.
    fuzz::Check(VerifySigned(Build({0}, 0)) == kSignatureTrusted, "the allowed signer's signature is trusted");
    fuzz::Check(VerifySigned(Build({3}, 0)) == kSignatureSignerNotAllowed, "another signer's signature is not");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 4;
    std::size_t next = 1;
    auto take = [&]() -> std::uint8_t { return next < size ? data[next++] : 0; };

    std::string library = gSetup.library;
    static const Built kNone;
    const Built* built = &kNone;
    Bytes signature;
    bool haveSignature = true;
    if (mode == 0) {
        signature.assign(data + 1, data + size);
        haveSignature = size > 1;
    } else {
        std::vector<std::size_t> chosen(1 + take() % 3);
        for (std::size_t& index : chosen) index = take() % gSetup.signers.size();
        const std::uint8_t switches = take();
        built = &Build(chosen, switches);
        signature = built->der;
        if (mode == 2) {
            while (next + 3 <= size) {
                const std::size_t offset = (std::size_t{data[next]} << 8 | data[next + 1]) % signature.size();
                signature[offset] ^= data[next + 2];
                next += 3;
            }
        } else if (mode == 3) {
            const std::uint8_t offset = take();
            library[offset % library.size()] ^= 0x20;
        }
    }
    fuzz::WriteFile(gSetup.libraryPath, library);
    fs::remove(gSetup.signaturePath);
    if (haveSignature)
        fuzz::WriteFile(gSetup.signaturePath,
                        std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));

    const std::int32_t result = VerifyCertificate(fuzz::WidePath(gSetup.libraryPath));
    fuzz::Check(
        result == kSignatureTrusted || result == kSignatureSignerNotAllowed || result == kSignaturePrimaryNotVerified,
        "the result is trusted, signer not allowed or not verified", std::to_string(result));
    if (mode == 0) {
        fuzz::Check(result != kSignatureTrusted, "a signature file from outside is never trusted");
    } else if (mode == 2) {
        if (result == kSignatureTrusted) CheckTrustAfterChange(*built, signature);
    } else {
        const std::int32_t expected = Expected(*built, mode == 1);
        if (result != expected) {
            std::string signers;
            for (std::size_t index : built->order)
                signers += std::string(signers.empty() ? "" : ", ") + gSetup.signers[index].role;
            fuzz::Fail("the result is what the signers call for",
                       std::to_string(result) + " instead of " + std::to_string(expected) + " for " + signers);
        }
    }
    return 0;
}

}  // namespace tev
