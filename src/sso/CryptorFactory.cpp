#include "sso/CryptorFactory.h"

#include <string>

#include "core/DeploymentSettings.h"
#include "sso/KeySettings.h"
#include "sso/PlatformCryptor.h"
#include "sso/SafeCryptor.h"
#include "sso/SecretBytes.h"

namespace Quandrel::WebServices {

std::shared_ptr<IRsaCryptor> CreateCryptor() {
    std::string privateKeyText;
    BuildPrivateKeyText(privateKeyText);
    const std::string publicKeyText = tev::GetDeploymentSetting(kPublicKeySetting);
    const std::string aesKeyText = tev::GetDeploymentSetting(kAesKeySetting);
    const std::string aesIvText = tev::GetDeploymentSetting(kAesIvSetting);
    std::shared_ptr<IRsaCryptor> inner = CreatePlatformCryptor(privateKeyText, publicKeyText, aesKeyText, aesIvText);
    // Only the imported keys remain.
    WipeBytes(privateKeyText.data(), privateKeyText.size());
    return std::make_shared<SafeCryptor>(std::move(inner));
}

std::shared_ptr<IRsaCryptor> GetCryptor() {
    // Initialisation of a function-local static runs exactly once, even when several threads
    // arrive together; the others wait for it.
    static const std::shared_ptr<IRsaCryptor> cryptor = CreateCryptor();
    return cryptor;
}

}  // namespace Quandrel::WebServices
