#pragma once

#include <string>

#include "sso/SsoServicesInterface.h"
#include "sso/SsoServicesLibrary.h"
#include "sso/WebServicesManager.h"

namespace Quandrel::WebServices {

// A configuration object of the SSO services library, owned by this side: constructing one
// creates it in the library, destroying it destroys it there.
class WebServicesConfiguration {
public:
    explicit WebServicesConfiguration(tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());
    virtual ~WebServicesConfiguration();
    WebServicesConfiguration(const WebServicesConfiguration&) = delete;
    WebServicesConfiguration& operator=(const WebServicesConfiguration&) = delete;

    void SetServer(Server server);
    void SetConsumerKey(const std::u16string& text);
    void SetConsumerSecret(const std::u16string& text);
    void SetOAuth2ConsumerKey(const std::u16string& text);
    void SetOAuth2ConsumerSecret(const std::u16string& text);

    const QnSsoConfiguration* Handle() const { return handle_; }

private:
    tev::SsoServicesLibrary& library_;
    QnSsoConfiguration* handle_;
};

}  // namespace Quandrel::WebServices
