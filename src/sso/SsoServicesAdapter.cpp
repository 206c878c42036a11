/*
 * Answers identity requests by driving the SSO services library through its wrapper classes.
 * GetUserID and Login follow the same path: copy the request out of the JSON value that will hold
 * the answer, run InitializeWebServices, select the server, restore the saved login, then read the
 * user. InitializeWebServices has its own order: search paths first, then the user-interface
 * manager, then one configuration per server. Refusals by the library are mostly logged and turned
 * into a result code, while exceptions from a library that cannot be bound pass through to the
 * caller.
 */
#include "sso/SsoServicesAdapter.h"

#include "core/Logger.h"
#include "identity/AnswerWriters.h"
#include "platform/FileSystem.h"
#include "sso/ConsumerCredentials.h"
#include "sso/OAuth2Token.h"
#include "sso/SignDataCallback.h"
#include "sso/WebServicesConfiguration.h"
#include "sso/WebServicesUIManager.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

using Quandrel::WebServices::OAuth2Token;
using Quandrel::WebServices::OAuth2TokenSpec;
using Quandrel::WebServices::OAuth2TokenType;
using Quandrel::WebServices::Server;
using Quandrel::WebServices::WebServicesConfiguration;
using Quandrel::WebServices::WebServicesManager;
using Quandrel::WebServicesUI::WebServicesUIManager;

namespace {

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = 7;
constexpr char kProviderName[] = "Hx";
constexpr char16_t kSupportFileName[] = u"SSOClient.config";
constexpr char16_t kTokenScope[] = u"data:read";
constexpr std::int32_t kUserIdUnits = 1024;

OAuth2TokenSpec MakeTokenSpec(SsoServicesLibrary& library) {
    return OAuth2TokenSpec(OAuth2TokenType::UserAccess, kTokenScope, library);
}

// Only A to Z change, as tolower does in the "C" locale whatever locale the host has set.
std::string ToLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A UNC name or another path led by a backslash, rather than one on a drive letter.
bool MayLieOnMappedDrive(const std::u16string& path) {
    // The size test comes first so that path[1] exists. "\\srv\app" passes, "C:\app" fails on its
    // colon, and a path such as "a\b" passes too because the second unit also counts.
    return path.size() >= 2 && path[1] != u':' && (path[0] == u'\\' || path[1] == u'\\');
}

}  // namespace

// Uses the same folder expression as BesideThisLibrary, so the support file is looked for in the
// folder the library is loaded from.
SsoServicesAdapter::SsoServicesAdapter()
    : SsoServicesAdapter(SsoServicesLibrary::BesideThisLibrary(), GetParentPath(GetFolderPath(FolderId::ThisLibrary))) {
}

// The library is held by reference and must outlive the adapter.
SsoServicesAdapter::SsoServicesAdapter(SsoServicesLibrary& library, std::u16string libraryFolder)
    : library_(library), libraryFolder_(std::move(libraryFolder)) {}

// A library that was never bound has nothing set up, and asking it would only try to bind it
// again (and fail again) after the request has already failed for that.
bool SsoServicesAdapter::ReleaseWebServicesUI() {
    if (!library_.IsBound() || !WebServicesUIManager::IsInitialized(library_)) return false;
    return WebServicesUIManager::Uninitialize(library_);
}

std::u16string SupportFileSearchPaths(const std::u16string& folder) {
    std::u16string mapped = folder;
    // The conversion edits mapped in place and leaves folder alone. A drive path skips it, so
    // "C:\app" yields "C:\app;C:\app".
    if (MayLieOnMappedDrive(mapped)) ToMappedDrivePath(mapped);
    return mapped + u";" + folder;
}

// Same result as the form above, but built from the caller's drive map.
std::u16string SupportFileSearchPaths(const std::u16string& folder, const NetworkDriveMap& drives) {
    std::u16string mapped = folder;
    if (MayLieOnMappedDrive(mapped)) ToMappedDrivePath(mapped, drives);
    return mapped + u";" + folder;
}

void SsoServicesAdapter::ConfigureSupportFiles() { ConfigureSupportFiles(nullptr); }

void SsoServicesAdapter::ConfigureSupportFiles(const NetworkDriveMap& drives) { ConfigureSupportFiles(&drives); }

// Both public forms end here; a null pointer means that no map was given and the drives are looked
// up when needed.
void SsoServicesAdapter::ConfigureSupportFiles(const NetworkDriveMap* drives) {
    // Without the support file the library is not called at all, so this step alone does not cause
    // it to be loaded.
    if (!platform::PathExists(JoinPath(libraryFolder_, kSupportFileName))) return;
    WebServicesManager::SetSupportFileSearchPaths(
        drives ? SupportFileSearchPaths(libraryFolder_, *drives) : SupportFileSearchPaths(libraryFolder_), library_);
}

// Builds a fresh configuration for one server and hands it to the manager. The configuration
// object lives until the function returns, so its handle is valid throughout SetConfiguration.
std::int32_t SsoServicesAdapter::ApplyConfiguration(bool primary, bool oauth2) {
    WebServicesManager manager = WebServicesManager::GetInstance(library_);
    const Server server = primary ? Server::Production : Server::Staging;
    const ConsumerCredentials credentials = GetConsumerCredentials(server);
    WebServicesConfiguration configuration(library_);
    configuration.SetServer(server);
    configuration.SetConsumerKey(credentials.consumerKey);
    configuration.SetConsumerSecret(credentials.consumerSecret);
    // These credentials go in only when the user-interface manager accepted the OAuth2 token spec;
    // otherwise the configuration carries just the consumer key and secret.
    if (oauth2) {
        configuration.SetOAuth2ConsumerKey(credentials.oauth2ConsumerKey);
        configuration.SetOAuth2ConsumerSecret(credentials.oauth2ConsumerSecret);
    }
    // The manager is tested only here, so a null instance and a refused configuration share one
    // log line and one result.
    if (manager && manager.SetConfiguration(configuration)) return kSuccess;
    LogMessage(kLogError, "Failed to WebServicesManager::SetConfiguration");
    return kFailure;
}

// Tries the OAuth2 start first and falls back to the plain one, remembering in oauth2 which of
// them ApplyConfiguration has to match.
std::int32_t SsoServicesAdapter::InitializeWebServices() {
    ConfigureSupportFiles();
    bool oauth2 = false;
    {
        // The spec has to live until Initialize returns; the block then releases it before the
        // fallback runs.
        const OAuth2TokenSpec spec = MakeTokenSpec(library_);
        oauth2 = WebServicesUIManager::Initialize(spec);
        if (!oauth2) LogMessage(kLogWarn, "Failed to WebServicesUIManager::Initialize with OAuth2 enabled");
    }
    // The plain start runs only if the manager is still down. If it is up although the OAuth2
    // attempt returned false, setup goes on without OAuth2 credentials.
    if (!WebServicesUIManager::IsInitialized(library_) && !WebServicesUIManager::Initialize(library_)) {
        LogMessage(kLogError, "Failed to WebServicesUIManager::Initialize");
        return kFailure;
    }
    // A failure for the primary server ends the setup, leaving the second server unconfigured in
    // this request.
    const std::int32_t result = ApplyConfiguration(true, oauth2);
    if (result != kSuccess) return result;
    return ApplyConfiguration(false, oauth2);
}

void SsoServicesAdapter::SelectServer(const JsonValue& request, WebServicesManager& manager) {
    const std::string environment = ToLowerAscii(request.Get("helvix_env").GetString());
    if (environment.empty()) return;
    // "STG" arrives here as "stg" and selects Staging; a misspelling such as "stag" selects
    // Production.
    manager.SetServer(environment == "stg" ? Server::Staging : Server::Production);
}

std::string SsoServicesAdapter::ReadUserId(const WebServicesManager& manager) {
    if (!manager) return {};
    // One unit more than the library may write, so the text always ends.
    std::u16string buffer(kUserIdUnits + 1, u'\0');
    // A result of 0 is an error only while someone is logged in; without a login it is the
    // expected answer and stays out of the log.
    if (manager.GetUserId(buffer.data(), kUserIdUnits) == 0 && manager.IsLoggedIn()) {
        LogMessage(kLogError, "Failed to get WebServicesUIManager::GetUserId");
    }
    return Utf16ToUtf8(buffer);
}

// Spec and token are local wrappers, so the token's text must be copied into the answer before
// they go out of scope.
bool SsoServicesAdapter::RequestAccessToken(JsonValue& answer) {
    const OAuth2TokenSpec spec = MakeTokenSpec(library_);
    OAuth2Token token(library_);
    WebServicesManager manager = WebServicesManager::GetInstance(library_);
    // Another request may have shut the library's manager down since the caller saw it.
    if (!manager) {
        LogMessage(kLogError, "WebServicesManager::GetInstance() returned null");
        return false;
    }
    // The library signs through the callback when it needs to, and the final true lets it refresh
    // an expired token.
    if (!manager.GetOAuth2AccessToken(spec, token, &Quandrel::WebServices::SignDataCallback, true)) {
        LogMessage(kLogError, "Failed to WebServicesManager::GetOAuth2AccessToken");
        return false;
    }
    // A successful call does not settle whether the token is usable, so the token itself is asked.
    if (!token.IsValid()) {
        LogMessage(kLogInfo, "Access token in not valid");
        return false;
    }
    // A valid token may still have no text; the answer then gets no "access_token", yet the result
    // is true.
    if (const std::optional<std::u16string> text = token.GetToken())
        SetAccessToken(answer, TextValue(Utf16ToUtf8(*text)));
    return true;
}

std::int32_t SsoServicesAdapter::GetUserID(JsonValue& answer) {
    // The parameter is both input and output, so the request is copied before the answer is
    // cleared; otherwise "helvix_env" would be lost.
    const JsonValue request = answer;
    const bool wantsToken = request.HasMember("access_token");
    answer = JsonValue();
    // A failed initialisation does not stop the request here. If a manager exists and a user is
    // found, the answer is still 0; the stored result is returned only when no user turns up.
    const std::int32_t result = InitializeWebServices();
    WebServicesManager manager = WebServicesManager::GetInstance(library_);
    if (!manager) {
        LogMessage(kLogError, "WebServicesManager::GetInstance() returned null");
        return result;
    }
    // The server is set before the login is restored, so RestoreLogin runs with the requested
    // server already selected.
    SelectServer(request, manager);
    manager.RestoreLogin();
    // Only a missing login that is also expired ends the request early. When it is missing but not
    // expired, the user is still read and may be reported as not logged in.
    if (!manager.IsLoggedIn() && manager.IsLoginExpired()) {
        LogMessage(kLogInfo, "No user logged yet");
        return result;
    }
    const std::string user = ReadUserId(manager);
    if (user.empty()) return result;
    SetUserInfo(answer, TextValue(user), manager.IsLoggedIn(), kProviderName);
    // A token that cannot be had does not change the result: the user was found, so the answer is
    // still 0.
    if (wantsToken && manager.IsLoggedIn()) RequestAccessToken(answer);
    return kSuccess;
}

std::int32_t SsoServicesAdapter::Login(JsonValue& answer) {
    const JsonValue request = answer;
    answer = JsonValue();
    const std::int32_t result = InitializeWebServices();
    WebServicesManager manager = WebServicesManager::GetInstance(library_);
    if (!manager) {
        LogMessage(kLogError, "WebServicesManager::GetInstance() returned null");
        return kFailure;
    }
    SelectServer(request, manager);
    manager.RestoreLogin();
    // An absent "logged_in" counts as a wish to sign in; only a member that is present and false
    // signs out.
    const bool signOut = request.HasMember("logged_in") && !request.Get("logged_in").AsBool();
    // A valid login needs no action unless a sign-out was asked for. Without a login, a sign-out
    // still calls Logout, and a sign-in opens the interactive dialogue.
    if (manager.IsLoggedIn()) {
        if (signOut) {
            manager.Logout();
        } else if (manager.IsLoginExpired()) {
            LogMessage(kLogInfo, "Login expired - refreshing the token");
            const OAuth2TokenSpec spec = MakeTokenSpec(library_);
            // A failed refresh is only logged, and the request goes on to report whatever state
            // the manager is in.
            if (!manager.RefreshOAuth2Token(spec, true)) {
                LogMessage(kLogWarn, "WebServicesManager::RefreshOAuth2Token - failed");
            }
        }
    } else if (signOut) {
        manager.Logout();
    } else if (WebServicesUIManager userInterface = WebServicesUIManager::GetInstance(library_)) {
        // Returns once the sign-in is over. Its result is not needed, as the outcome is read from
        // the manager below.
        userInterface.Login();
    }
    const std::string user = ReadUserId(manager);
    if (user.empty()) return result;
    SetUserInfo(answer, TextValue(user), manager.IsLoggedIn(), kProviderName);
    return kSuccess;
}

}  // namespace tev
