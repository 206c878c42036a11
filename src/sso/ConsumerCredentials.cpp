#include "sso/ConsumerCredentials.h"

#include "core/DeploymentSettings.h"
#include "util/Text.h"

namespace tev {

ConsumerCredentials GetConsumerCredentials(Quandrel::WebServices::Server server) {
    const ConsumerCredentialSettings& names =
        kConsumerCredentialSettings[server == Quandrel::WebServices::Server::Staging ? 1 : 0];
    return {Utf8ToUtf16(GetDeploymentSetting(names.consumerKey)),
            Utf8ToUtf16(GetDeploymentSetting(names.consumerSecret)),
            Utf8ToUtf16(GetDeploymentSetting(names.oauth2ConsumerKey)),
            Utf8ToUtf16(GetDeploymentSetting(names.oauth2ConsumerSecret))};
}

}  // namespace tev
