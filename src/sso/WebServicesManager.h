#pragma once

#include <cstdint>
#include <string>

#include "sso/SsoServicesInterface.h"
#include "sso/SsoServicesLibrary.h"

namespace Quandrel::WebServices {

class WebServicesConfiguration;
class OAuth2TokenSpec;
class OAuth2Token;

// The SSO services' servers.
enum class Server : std::int32_t {
    Production = 0,
    Staging = 1,
};

// The SSO services library's process-wide manager. A value without manager is null (false).
// Every member is a call into the library (see tev::SsoServicesLibrary for its failures).
class WebServicesManager {
public:
    static WebServicesManager GetInstance(
        tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());
    // Folders, separated by ';', where the library looks for its support files.
    static void SetSupportFileSearchPaths(
        const std::u16string& paths, tev::SsoServicesLibrary& library = tev::SsoServicesLibrary::BesideThisLibrary());

    explicit operator bool() const { return handle_ != nullptr; }

    // True when the library accepted the configuration (for the server it names).
    bool SetConfiguration(const WebServicesConfiguration& configuration);
    // Selects the server the following calls use.
    bool SetServer(Server server);
    bool RestoreLogin();
    bool IsLoggedIn() const;
    bool IsLoginExpired() const;
    // 0 on failure; otherwise the buffer holds the NUL-terminated identifier.
    std::int32_t GetUserId(char16_t* buffer, std::int32_t size) const;
    // Authenticates this library through callback, then fills token. With refreshIfExpired an
    // expired token is renewed instead of refused.
    bool GetOAuth2AccessToken(const OAuth2TokenSpec& spec, OAuth2Token& token, QnSsoSignDataCallback callback,
                              bool refreshIfExpired);
    // Renews the signed-in user's token; with force also one that has not expired.
    bool RefreshOAuth2Token(const OAuth2TokenSpec& spec, bool force);
    bool Logout();

private:
    WebServicesManager(tev::SsoServicesLibrary& library, QnSsoManager* handle) : library_(&library), handle_(handle) {}

    tev::SsoServicesLibrary* library_;
    QnSsoManager* handle_;
};

}  // namespace Quandrel::WebServices
