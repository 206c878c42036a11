#include "support/TrustedRoot.h"

#include "support/TestEnvironment.h"

namespace testing_support {

// OpenSSL's default trust store reads the file named by SSL_CERT_FILE each time a store is
// set up, so a test process can point it at its own root.
std::string TrustRootCertificate(const std::filesystem::path& pemFile, const std::filesystem::path&) {
    if (!std::filesystem::exists(pemFile)) return pemFile.string() + " does not exist";
    SetEnvironment("SSL_CERT_FILE", pemFile.string());
    return {};
}

}  // namespace testing_support
