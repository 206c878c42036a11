#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LoginStateFiles.h"
#include "StandinSettings.h"
#include "sso/SsoServicesInterface.h"

namespace Quandrel::WebServices::Standin {

// What a configuration object collects before it is handed to SetConfiguration.
struct ConfigurationData {
    std::optional<std::int32_t> server;
    std::u16string consumerKey;
    std::u16string consumerSecret;
    std::u16string oauth2ConsumerKey;
    std::u16string oauth2ConsumerSecret;
};

struct TokenSpecData {
    std::int32_t type = 0;
    std::u16string scope;
};

// What a token request hands back.
struct TokenData {
    std::optional<std::u16string> text;
    std::int64_t expiresAt = 0;
};

// The process-wide state of the stand-in behind both managers: the settings, a configuration
// per server, the selected server, the signed-in user and the user interface. Every member
// takes one lock, so any thread may call; a token request holds it while it has the caller sign
// its challenge.
class ServicesCore {
public:
    static constexpr std::int32_t kUserAccessToken = 2;

    static ServicesCore& Instance();

    // Folders separated by ';'; the settings are read anew from them.
    void SetSupportFileSearchPaths(const std::u16string& paths);
    // Accepted when it names server 0 or 1 and carries that server's consumer key and secret
    // (and, if any, both of its OAuth2 credentials) as the stand-in expects them.
    bool SetConfiguration(const ConfigurationData& configuration);
    // Selects server 0 or 1; a change of server drops the sign-in held.
    bool SetServer(std::int32_t server);
    // Takes the sign-in that LoginState.xml holds for the selected, configured server.
    bool RestoreLogin();
    bool IsLoggedIn();
    // Nobody signed in, or every token of the sign-in past its expiry.
    bool IsLoginExpired();
    // The identifier's length, 0 without sign-in or when the buffer cannot hold it and its NUL.
    std::int32_t GetUserId(char16_t* buffer, std::int32_t size);
    // Has the caller sign a fresh challenge through callback and checks the signature with the
    // library's public key; then gives the held token of that token spec, a new one when
    // there is none, and a renewed one for an expired token when refreshIfExpired.
    bool GetOAuth2AccessToken(const TokenSpecData& spec, TokenData& token, QnSsoSignDataCallback callback,
                              bool refreshIfExpired);
    // Renews the token of that token spec when it has expired or force is set.
    bool RefreshOAuth2Token(const TokenSpecData& spec, bool force);
    // Signs the selected server's user out, in memory and on disk; false when nobody was.
    bool Logout();

    // With a token spec: OAuth2 sign-in for such tokens, when the token spec is one the
    // stand-in issues. Both fail while the settings file is not readable.
    bool InitializeUserInterface(const TokenSpecData* spec);
    bool IsUserInterfaceInitialized();
    bool UninitializeUserInterface();
    // Signs the local profile in on the selected, configured server.
    bool InteractiveLogin();

private:
    ServicesCore() = default;

    enum class LogLevel { kInfo, kError };

    const StandinSettings& Settings();
    // The stand-in's log, QnSSOServices.log in the state folder.
    void Log(LogLevel level, const std::string& text);
    // The settings are readable; an ERROR line when not.
    bool SettingsUsable();
    // Writes both files of the sign-in, or leaves both as they were; why tells what failed.
    bool SaveSignIn(const SignIn& signIn, std::string& why);
    // A new token for the spec, saved; the held tokens as they were when it cannot be saved.
    bool IssueAndSave(const TokenSpecData& spec);
    bool IsIssuable(const TokenSpecData& spec) const;
    bool MayIssueTokens(const TokenSpecData& spec);
    bool Authenticate(QnSsoSignDataCallback callback);
    StoredToken& IssueToken(const TokenSpecData& spec);
    StoredToken* FindToken(const TokenSpecData& spec);
    bool SaveSession();

    std::recursive_mutex mutex_;
    std::vector<std::u16string> searchFolders_;
    std::optional<StandinSettings> settings_;
    // Per server: whether its accepted configuration carries the OAuth2 credentials.
    std::optional<bool> configurations_[2];
    std::int32_t server_ = 0;
    std::optional<SignIn> session_;
    bool userInterfaceInitialized_ = false;
    bool userInterfaceOAuth2_ = false;
};

}  // namespace Quandrel::WebServices::Standin
