#pragma once

#include <cstdint>
#include <string>

#include "json/JsonValue.h"
#include "sso/SsoServicesLibrary.h"
#include "sso/WebServicesManager.h"
#include "util/NetworkDrives.h"

namespace tev {

// The SSO services back end of the identity requests. Every request starts from scratch: it
// points the library at its support files, initialises the user-interface manager, configures
// both servers, selects the requested one and restores the saved sign-in. The adapter keeps
// no state of its own. Calls into the library throw as tev::SsoServicesLibrary describes.
class SsoServicesAdapter {
public:
    // The library beside this one, and this library's folder for the support files.
    SsoServicesAdapter();
    // Another library, and the folder taken as this library's.
    SsoServicesAdapter(SsoServicesLibrary& library, std::u16string libraryFolder);

    // The request in, the answer out: "user_info" (provider "Hx") and, when the request has
    // "access_token", the token. 0 when a user was found, else the initialisation result.
    std::int32_t GetUserID(JsonValue& answer);
    // Signs in interactively, or out when "logged_in" is present and false; refreshes an
    // expired sign-in. Answers like GetUserID without token; 7 without manager instance.
    std::int32_t Login(JsonValue& answer);
    // Shuts the user-interface manager down; false when it was not initialised (or the library
    // was never bound, so nothing of it was set up).
    bool ReleaseWebServicesUI();

    // 0, or 7 when the user-interface manager or a server's configuration failed.
    std::int32_t InitializeWebServices();
    // Configures server 0 (primary) or 1, its OAuth2 credentials too when oauth2; 0 or 7.
    std::int32_t ApplyConfiguration(bool primary, bool oauth2);
    // Hands the library the support-file search path when "SSOClient.config" lies in this
    // library's folder; the second form takes the network drive map instead of asking for it.
    void ConfigureSupportFiles();
    void ConfigureSupportFiles(const NetworkDriveMap& drives);
    // "helvix_env": "stg" in any letter case selects server 1, other text server 0, none
    // leaves the server as it is.
    void SelectServer(const JsonValue& request, Quandrel::WebServices::WebServicesManager& manager);
    // The signed-in user's identifier as UTF-8; empty without manager or user.
    std::string ReadUserId(const Quandrel::WebServices::WebServicesManager& manager);
    // Writes "access_token" when the library gives a valid token; true when it gave one.
    bool RequestAccessToken(JsonValue& answer);

private:
    void ConfigureSupportFiles(const NetworkDriveMap* drives);

    SsoServicesLibrary& library_;
    const std::u16string libraryFolder_;
};

// The support-file search path for a library in folder: the folder in its mapped-drive form
// (when it is a UNC or other backslash path), ";", the folder as it is. The drives are asked
// for only when none are given.
std::u16string SupportFileSearchPaths(const std::u16string& folder);
std::u16string SupportFileSearchPaths(const std::u16string& folder, const NetworkDriveMap& drives);

}  // namespace tev
