#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// Makes the platform's code-signature verification trust the root certificate given in PEM
// and DER form: off Windows through SSL_CERT_FILE, on Windows by adding it to the local
// machine's Root store. Returns an empty text, or why it failed.
std::string TrustRootCertificate(const std::filesystem::path& pemFile, const std::filesystem::path& derFile);

}  // namespace testing_support
