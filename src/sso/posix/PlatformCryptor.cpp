/*
 * Hands the four key texts to a new OpenSslCryptor and returns it as an IRsaCryptor, so callers
 * see no OpenSSL type.
 */
#include "sso/PlatformCryptor.h"

#include "sso/posix/OpenSslCryptor.h"

namespace Quandrel::WebServices {

std::unique_ptr<IRsaCryptor> CreatePlatformCryptor(const std::string& privateKeyText, const std::string& publicKeyText,
                                                   const std::string& aesKeyText, const std::string& aesIvText) {
    return std::make_unique<OpenSslCryptor>(privateKeyText, publicKeyText, aesKeyText, aesIvText);
}

}  // namespace Quandrel::WebServices
