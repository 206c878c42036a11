#pragma once

#include <memory>
#include <string>

#include "sso/IRsaCryptor.h"

namespace Quandrel::WebServices {

// A cryptor over the target's own cryptography (CryptoAPI on Windows, OpenSSL elsewhere), from
// the private key, public key, AES key and AES IV texts. Import failures leave keys missing.
std::unique_ptr<IRsaCryptor> CreatePlatformCryptor(const std::string& privateKeyText, const std::string& publicKeyText,
                                                   const std::string& aesKeyText, const std::string& aesIvText);

}  // namespace Quandrel::WebServices
