#include "support/TrustedRoot.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <fstream>
#include <iterator>
#include <vector>

namespace testing_support {

// The local machine's Root store takes a certificate without the confirmation that the
// current user's store asks for. Under Wine 8 the chain engine honours it (a signer under the
// test root gets a chain without errors, one under another root CERT_TRUST_IS_UNTRUSTED_ROOT),
// although its WinVerifyTrust does not act on chain errors. The prefix belongs to the build, so
// the root stays there; adding it again is harmless.
std::string TrustRootCertificate(const std::filesystem::path&, const std::filesystem::path& derFile) {
    std::ifstream in(derFile, std::ios::binary);
    const std::vector<char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (der.empty()) return derFile.string() + " is missing or empty";
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store) return "cannot open the Root store: " + std::to_string(GetLastError());
    const BOOL added =
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    if (!added) return "cannot add the root certificate: " + std::to_string(error);
    return {};
}

}  // namespace testing_support
