#pragma once

#include <string>

#include "sso/WebServicesManager.h"

namespace tev {

// The deployment settings that hold one server's consumer credentials. Each value is a
// 172-character Base64 text (128 bytes) that goes to the SSO services library unchanged.
struct ConsumerCredentialSettings {
    const char* consumerKey;
    const char* consumerSecret;
    const char* oauth2ConsumerKey;
    const char* oauth2ConsumerSecret;
};

inline constexpr ConsumerCredentialSettings kConsumerCredentialSettings[2] = {
    {"sso_server0_consumer_key", "sso_server0_consumer_secret", "sso_server0_oauth2_consumer_key",
     "sso_server0_oauth2_consumer_secret"},
    {"sso_server1_consumer_key", "sso_server1_consumer_secret", "sso_server1_oauth2_consumer_key",
     "sso_server1_oauth2_consumer_secret"},
};

struct ConsumerCredentials {
    std::u16string consumerKey;
    std::u16string consumerSecret;
    std::u16string oauth2ConsumerKey;
    std::u16string oauth2ConsumerSecret;
};

// The server's credentials from the deployment settings; empty texts where one is not set.
ConsumerCredentials GetConsumerCredentials(Quandrel::WebServices::Server server);

}  // namespace tev
