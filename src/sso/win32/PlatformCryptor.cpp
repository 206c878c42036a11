/*
 * Hands the four key texts to a new WinCryptor and returns it as an IRsaCryptor, which the caller
 * then owns.
 */
#include "sso/PlatformCryptor.h"

#include "sso/win32/WinCryptor.h"

namespace Quandrel::WebServices {

std::unique_ptr<IRsaCryptor> CreatePlatformCryptor(const std::string& privateKeyText, const std::string& publicKeyText,
                                                   const std::string& aesKeyText, const std::string& aesIvText) {
    return std::make_unique<WinCryptor>(privateKeyText, publicKeyText, aesKeyText, aesIvText);
}

}  // namespace Quandrel::WebServices
