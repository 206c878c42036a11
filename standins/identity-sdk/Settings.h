#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The file beside the stand-in library that may change its defaults (see README.md).
constexpr char kSettingsFileName[] = "QndlIdentitySDK.settings.json";

// The sign-in against an OpenID Connect provider, the member "openid_connect".
struct OpenIdConnectSettings {
    std::string issuer;
    std::string clientId;
    // The product configuration's scope is added to these.
    std::string scope = "openid profile offline_access";
    // The claim of the ID token that names the user.
    std::string userClaim = "sub";
    // The program and arguments that open the authorization URL; empty: the system's browser.
    std::vector<std::string> browser;
    std::string redirectPath = "/callback";
    std::int64_t signInTimeoutSeconds = 300;
    std::int64_t httpTimeoutMs = 10000;
    std::int64_t clockSkewSeconds = 60;
    // How long an access token lives when the token endpoint does not say and the token is no
    // JWT that does.
    std::int64_t defaultTokenLifetimeSeconds = 300;
};

struct Settings {
    // Where the sign-in state, the signing key and (by default) the profile are kept.
    std::filesystem::path stateFolder;
    std::filesystem::path profileFile;
    // How long after idsdk_login the sign-in completes, and after idsdk_logout the sign-out.
    std::int64_t signInDelayMs = 300;
    std::int64_t signOutDelayMs = 0;
    // How long after a completed sign-in idsdk_get_token answers "not ready".
    std::int64_t tokenDelayMs = 500;
    std::int64_t tokenLifetimeSeconds = 3600;
    // Where the stand-in writes its log lines; empty: QndlIdentitySDK.log in the state folder.
    std::filesystem::path logFile;
    // Present: users sign in with this provider instead of the local profile.
    std::optional<OpenIdConnectSettings> openIdConnect;
};

// The defaults, changed by the settings file in libraryFolder when there is one; relative
// folders and files in it are taken from libraryFolder. False when the file is unreadable or
// holds an unknown member or a value of the wrong type or range, or when no state folder
// can be had.
bool LoadSettings(const std::filesystem::path& libraryFolder, Settings& settings);

}  // namespace standin
