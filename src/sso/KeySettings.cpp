#include "sso/KeySettings.h"

#include "core/DeploymentSettings.h"

namespace Quandrel::WebServices {

bool BuildPrivateKeyText(std::string& out) {
    out = GetDeploymentSetting(kPrivateKeyPieceSettings[0]);
    out += GetDeploymentSetting(kPrivateKeyPieceSettings[1]);
    out += GetDeploymentSetting(kPrivateKeyPieceSettings[2]);
    return true;
}

}  // namespace Quandrel::WebServices
