#include "sso/KeySettings.h"

#include "core/DeploymentSettings.h"

namespace Quandrel::WebServices {

bool BuildPrivateKeyText(std::string& out) {
    out = tev::GetDeploymentSetting(kPrivateKeyPieceSettings[0]);
    out += tev::GetDeploymentSetting(kPrivateKeyPieceSettings[1]);
    out += tev::GetDeploymentSetting(kPrivateKeyPieceSettings[2]);
    return true;
}

}  // namespace Quandrel::WebServices
