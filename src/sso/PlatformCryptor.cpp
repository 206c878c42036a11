#include "sso/PlatformCryptor.h"

#include "sso/CryptoPrimitives.h"
#include "sso/RsaCryptor.h"

namespace Quandrel::WebServices {

std::unique_ptr<IRsaCryptor> CreatePlatformCryptor(const std::string& privateKeyText, const std::string& publicKeyText,
                                                   const std::string& aesKeyText, const std::string& aesIvText) {
    return std::make_unique<RsaCryptor>(CreatePlatformPrimitives(), privateKeyText, publicKeyText, aesKeyText,
                                        aesIvText);
}

}  // namespace Quandrel::WebServices
