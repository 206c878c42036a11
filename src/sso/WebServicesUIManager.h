#pragma once

#include "sso/OAuth2Token.h"
#include "sso/SsoServicesInterface.h"
#include "sso/SsoServicesLibrary.h"

namespace Quandrel::WebServicesUI {

// The SSO services library's user-interface manager, process-wide in the library. A value
// without manager is null (false).
class WebServicesUIManager {
public:
    // True when OAuth2 sign-in for tokens of that kind is available.
    static bool Initialize(const WebServices::OAuth2TokenSpec& spec);
    static bool Initialize(tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());
    static bool IsInitialized(tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());
    static bool Uninitialize(tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());
    static WebServicesUIManager GetInstance(
        tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());

    explicit operator bool() const { return handle_ != nullptr; }

    // The interactive sign-in; returns when it is over.
    bool Login();

private:
    WebServicesUIManager(tev::SsoServicesLibrary& library, QnSsoUIManager* handle)
        : library_(&library), handle_(handle) {}

    tev::SsoServicesLibrary* library_;
    QnSsoUIManager* handle_;
};

}  // namespace Quandrel::WebServicesUI
