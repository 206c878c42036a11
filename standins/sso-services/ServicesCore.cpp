#include "ServicesCore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Credentials.h"
#include "DefaultProfile.h"
#include "RandomText.h"
#include "StandInLog.h"
#include "UtcTime.h"
#include "sso/CryptorFactory.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace Quandrel::WebServices::Standin {

using tev::Utf16ToUtf8;
using tev::Utf8ToUtf16;

namespace {

constexpr std::size_t kMaxScopeUnits = 256;
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kChallengeBytes = 32;
// Room for signatures of keys up to 4096 bits.
constexpr std::size_t kSignatureCapacity = 512;

constexpr char16_t kLogFileName[] = u"QnSSOServices.log";

bool IsServer(std::int32_t server) { return server == 0 || server == 1; }

std::string ServerText(std::int32_t server) { return std::to_string(server) + " (" + ServerName(server) + ")"; }

std::vector<std::u16string> SplitSearchPaths(const std::u16string& paths) {
    std::vector<std::u16string> folders;
    std::size_t start = 0;
    while (start <= paths.size()) {
        std::size_t end = paths.find(u';', start);
        if (end == std::u16string::npos) end = paths.size();
        if (end > start) folders.push_back(paths.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

}  // namespace

ServicesCore& ServicesCore::Instance() {
    static ServicesCore core;
    return core;
}

const StandinSettings& ServicesCore::Settings() {
    if (!settings_) settings_ = LoadSettings(searchFolders_);
    return *settings_;
}

void ServicesCore::Log(LogLevel level, const std::string& text) {
    // Settings that cannot be read name no state folder: the line goes beside them.
    const std::u16string folder = Settings().valid ? Settings().stateFolder : tev::GetParentPath(Settings().file);
    standin::StandInLog log(std::filesystem::path(tev::JoinPath(folder, kLogFileName)));
    if (level == LogLevel::kError) log.Error(text);
    if (level == LogLevel::kInfo) log.Info(text);
}

bool ServicesCore::SettingsUsable() {
    if (Settings().valid) return true;
    Log(LogLevel::kError, "the settings file " + Utf16ToUtf8(Settings().file) + " is not a settings document");
    return false;
}

void ServicesCore::SetSupportFileSearchPaths(const std::u16string& paths) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::optional<std::u16string> previousFolder =
        settings_ ? std::optional<std::u16string>(settings_->stateFolder) : std::nullopt;
    searchFolders_ = SplitSearchPaths(paths);
    settings_ = LoadSettings(searchFolders_);
    if (previousFolder && *previousFolder != settings_->stateFolder) session_.reset();
}

bool ServicesCore::SetConfiguration(const ConfigurationData& configuration) {
    if (!configuration.server || !IsServer(*configuration.server)) return false;
    const std::int32_t server = *configuration.server;
    const bool oauth2 = !configuration.oauth2ConsumerKey.empty() || !configuration.oauth2ConsumerSecret.empty();
    const bool expected =
        IsExpectedCredential(configuration.consumerKey, server, CredentialRole::ConsumerKey) &&
        IsExpectedCredential(configuration.consumerSecret, server, CredentialRole::ConsumerSecret) &&
        (!oauth2 ||
         (IsExpectedCredential(configuration.oauth2ConsumerKey, server, CredentialRole::OAuth2ConsumerKey) &&
          IsExpectedCredential(configuration.oauth2ConsumerSecret, server, CredentialRole::OAuth2ConsumerSecret)));
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!expected) {
        Log(LogLevel::kError, "the configuration of server " + ServerText(server) +
                                  " was refused: its consumer credentials are not the ones expected");
        return false;
    }
    configurations_[server] = oauth2;
    return true;
}

bool ServicesCore::SetServer(std::int32_t server) {
    if (!IsServer(server)) return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (server != server_) session_.reset();
    server_ = server;
    return true;
}

bool ServicesCore::RestoreLogin() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    session_.reset();
    if (!configurations_[server_] || !Settings().valid) return false;
    std::optional<SignIn> saved = ReadLoginState(Settings().stateFolder, *GetCryptor());
    if (!saved || saved->server != server_) return false;
    session_ = std::move(saved);
    return true;
}

bool ServicesCore::IsLoggedIn() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return session_.has_value();
}

bool ServicesCore::IsLoginExpired() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!session_) return true;
    const std::int64_t now = CurrentUnixTime();
    return !session_->tokens.empty() && std::all_of(session_->tokens.begin(), session_->tokens.end(),
                                                    [now](const StoredToken& token) { return token.HasExpired(now); });
}

std::int32_t ServicesCore::GetUserId(char16_t* buffer, std::int32_t size) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!session_ || !buffer || size <= 0) return 0;
    const std::u16string userId = Utf8ToUtf16(session_->userId);
    if (userId.empty() || userId.size() >= static_cast<std::size_t>(size)) return 0;
    std::memcpy(buffer, userId.c_str(), (userId.size() + 1) * sizeof(char16_t));
    return static_cast<std::int32_t>(userId.size());
}

bool ServicesCore::IsIssuable(const TokenSpecData& spec) const {
    return spec.type == kUserAccessToken && !spec.scope.empty() && spec.scope.size() <= kMaxScopeUnits;
}

bool ServicesCore::MayIssueTokens(const TokenSpecData& spec) {
    const char* refusal = !session_           ? "nobody is signed in"
                          : !session_->oauth2 ? "the sign-in was made without OAuth2"
                          : !IsIssuable(spec) ? "the token spec is not a user access token with a scope"
                          : !configurations_[server_].value_or(false) ? "the server has no OAuth2 configuration"
                          : !Settings().valid                         ? "the settings file is not a settings document"
                          : Settings().offline                        ? "the stand-in is offline"
                                                                      : nullptr;
    if (refusal) Log(LogLevel::kError, std::string("no token issued: ") + refusal);
    return !refusal;
}

bool ServicesCore::Authenticate(QnSsoSignDataCallback callback) {
    if (!callback) return false;
    const std::string challenge = std::string("QnSSOServices ") + ServerName(server_) + " " +
                                  FormatUtcTimestamp(CurrentUnixTime()) + " " + RandomHex(kChallengeBytes);
    std::array<char, kSignatureCapacity> signature{};
    const int length = callback(challenge.data(), static_cast<int>(challenge.size()), signature.data(),
                                static_cast<int>(signature.size()), nullptr);
    if (length <= 0 || static_cast<std::size_t>(length) > signature.size()) return false;
    return GetCryptor()->Verify(reinterpret_cast<const std::uint8_t*>(challenge.data()), challenge.size(),
                                reinterpret_cast<const std::uint8_t*>(signature.data()),
                                static_cast<std::size_t>(length));
}

StoredToken* ServicesCore::FindToken(const TokenSpecData& spec) {
    const std::string scope = Utf16ToUtf8(spec.scope);
    for (StoredToken& token : session_->tokens) {
        if (token.type == spec.type && token.scope == scope) return &token;
    }
    return nullptr;
}

StoredToken& ServicesCore::IssueToken(const TokenSpecData& spec) {
    StoredToken* token = FindToken(spec);
    if (!token) {
        token = &session_->tokens.emplace_back();
        token->type = spec.type;
        token->scope = Utf16ToUtf8(spec.scope);
    }
    token->token = RandomBase64Url(kTokenBytes);
    token->issuedAt = CurrentUnixTime();
    token->expiresAt = token->issuedAt + Settings().tokenLifetimeSeconds;
    return *token;
}

bool ServicesCore::SaveSession() {
    return WriteLoginState(Settings().stateFolder, session_ ? &*session_ : nullptr, *GetCryptor());
}

bool ServicesCore::IssueAndSave(const TokenSpecData& spec) {
    const SignIn before = *session_;
    IssueToken(spec);
    if (SaveSession()) return true;
    // A token that is not on disk is not handed out: the next process would not know it.
    session_ = before;
    Log(LogLevel::kError,
        "no token issued: LoginState.xml cannot be written in " + Utf16ToUtf8(Settings().stateFolder));
    return false;
}

bool ServicesCore::GetOAuth2AccessToken(const TokenSpecData& spec, TokenData& token, QnSsoSignDataCallback callback,
                                        bool refreshIfExpired) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    token = TokenData();
    if (!MayIssueTokens(spec)) return false;
    if (!Authenticate(callback)) {
        Log(LogLevel::kError, "no token issued: the caller's signature of the challenge did not check");
        return false;
    }
    StoredToken* held = FindToken(spec);
    if (held && held->HasExpired(CurrentUnixTime())) {
        if (!refreshIfExpired) {
            Log(LogLevel::kError, "no token issued: the token held has expired and no refresh was asked for");
            return false;
        }
        held = nullptr;
    }
    if (!held) {
        if (!IssueAndSave(spec)) return false;
        held = FindToken(spec);
    }
    token.text = Utf8ToUtf16(held->token);
    token.expiresAt = held->expiresAt;
    return true;
}

bool ServicesCore::RefreshOAuth2Token(const TokenSpecData& spec, bool force) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!MayIssueTokens(spec)) return false;
    const StoredToken* held = FindToken(spec);
    if (!force && held && !held->HasExpired(CurrentUnixTime())) return true;
    return IssueAndSave(spec);
}

bool ServicesCore::Logout() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool wasSignedIn = session_.has_value();
    if (!SettingsUsable()) {
        session_.reset();
        return wasSignedIn;
    }
    const std::u16string& folder = Settings().stateFolder;
    const std::optional<SignIn> saved = ReadLoginState(folder, *GetCryptor());
    const bool savedHere = saved && saved->server == server_;
    if (!wasSignedIn && !savedHere) return false;
    // Either both files change or neither: a sign-out that cannot be saved leaves the user signed
    // in, here and for every other process.
    FileSetAside cache;
    if (!cache.MoveAside(WebServicesCachePath(folder, server_))) {
        Log(LogLevel::kError, "the sign-out of server " + ServerText(server_) +
                                  " was not saved: its WebServicesCache.xml cannot be removed from " +
                                  Utf16ToUtf8(folder));
        return false;
    }
    // Another server's sign-in, saved by another process since, stays.
    if (!(saved && !savedHere) && !WriteLoginState(folder, nullptr, *GetCryptor())) {
        Log(LogLevel::kError, "the sign-out of server " + ServerText(server_) +
                                  " was not saved: LoginState.xml cannot be written in " + Utf16ToUtf8(folder));
        return false;
    }
    cache.Drop();
    session_.reset();
    Log(LogLevel::kInfo, "signed out of server " + ServerText(server_));
    return true;
}

bool ServicesCore::InitializeUserInterface(const TokenSpecData* spec) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!SettingsUsable()) return false;
    if (spec && !IsIssuable(*spec)) {
        Log(LogLevel::kError,
            "the user interface was not initialised: the token spec is not a user access token "
            "with a scope of at most 256 characters");
        return false;
    }
    userInterfaceInitialized_ = true;
    userInterfaceOAuth2_ = spec != nullptr;
    return true;
}

bool ServicesCore::IsUserInterfaceInitialized() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return userInterfaceInitialized_;
}

bool ServicesCore::UninitializeUserInterface() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool wasInitialized = userInterfaceInitialized_;
    userInterfaceInitialized_ = false;
    userInterfaceOAuth2_ = false;
    return wasInitialized;
}

bool ServicesCore::InteractiveLogin() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!SettingsUsable()) return false;
    const StandinSettings& settings = Settings();
    const char* refusal = !userInterfaceInitialized_  ? "the user interface is not initialised"
                          : settings.offline          ? "the stand-in is offline"
                          : !configurations_[server_] ? "the server has no configuration"
                                                      : nullptr;
    if (refusal) {
        Log(LogLevel::kError, "the sign-in on server " + ServerText(server_) + " failed: " + refusal);
        return false;
    }
    std::string why;
    const std::optional<LocalProfile> profile =
        settings.profile ? settings.profile : ReadDefaultProfile(settings.stateFolder, why);
    if (!profile) {
        Log(LogLevel::kError, "the sign-in on server " + ServerText(server_) + " failed: " + why);
        return false;
    }
    SignIn signIn;
    signIn.userId = profile->userId;
    signIn.server = server_;
    signIn.displayName = profile->displayName;
    signIn.email = profile->email;
    signIn.signedInAt = CurrentUnixTime();
    signIn.oauth2 = userInterfaceOAuth2_;
    if (!SaveSignIn(signIn, why)) {
        Log(LogLevel::kError, "the sign-in on server " + ServerText(server_) + " was not saved: " + why + " in " +
                                  Utf16ToUtf8(settings.stateFolder));
        return false;
    }
    Log(LogLevel::kInfo, "signed in on server " + ServerText(server_));
    session_ = std::move(signIn);
    return true;
}

bool ServicesCore::SaveSignIn(const SignIn& signIn, std::string& why) {
    const std::u16string& folder = Settings().stateFolder;
    // All of it or nothing: until LoginState.xml names the user, both servers' profiles can be
    // put back as they were.
    FileSetAside otherCache;
    FileSetAside ownCache;
    const std::u16string ownCachePath = WebServicesCachePath(folder, signIn.server);
    if (!otherCache.MoveAside(WebServicesCachePath(folder, 1 - signIn.server)) || !ownCache.MoveAside(ownCachePath)) {
        why = "a WebServicesCache.xml cannot be moved";
        return false;
    }
    if (!WriteWebServicesCache(folder, signIn)) {
        why = "WebServicesCache.xml cannot be written";
        return false;
    }
    if (!WriteLoginState(folder, &signIn, *GetCryptor())) {
        if (!ownCache.WasThere()) RemoveStateFile(ownCachePath);
        why = "LoginState.xml cannot be written";
        return false;
    }
    // One sign-in at a time: the other server's profile goes with the sign-in it belonged to.
    otherCache.Drop();
    ownCache.Drop();
    return true;
}

}  // namespace Quandrel::WebServices::Standin
