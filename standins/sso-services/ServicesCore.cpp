#include "ServicesCore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "Credentials.h"
#include "RandomText.h"
#include "UtcTime.h"
#include "sso/CryptorFactory.h"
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

bool IsServer(std::int32_t server) { return server == 0 || server == 1; }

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
    if (!IsExpectedCredential(configuration.consumerKey, server, CredentialRole::ConsumerKey) ||
        !IsExpectedCredential(configuration.consumerSecret, server, CredentialRole::ConsumerSecret)) {
        return false;
    }
    const bool oauth2 = !configuration.oauth2ConsumerKey.empty() || !configuration.oauth2ConsumerSecret.empty();
    if (oauth2 &&
        (!IsExpectedCredential(configuration.oauth2ConsumerKey, server, CredentialRole::OAuth2ConsumerKey) ||
         !IsExpectedCredential(configuration.oauth2ConsumerSecret, server, CredentialRole::OAuth2ConsumerSecret))) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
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
    return session_ && session_->oauth2 && IsIssuable(spec) && configurations_[server_].value_or(false) &&
           Settings().valid && !Settings().offline;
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

bool ServicesCore::GetOAuth2AccessToken(const TokenSpecData& spec, TokenData& token, QnSsoSignDataCallback callback,
                                        bool refreshIfExpired) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    token = TokenData();
    if (!MayIssueTokens(spec) || !Authenticate(callback)) return false;
    StoredToken* held = FindToken(spec);
    if (held && held->HasExpired(CurrentUnixTime())) {
        if (!refreshIfExpired) return false;
        held = nullptr;
    }
    if (!held) {
        held = &IssueToken(spec);
        if (!SaveSession()) return false;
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
    IssueToken(spec);
    return SaveSession();
}

bool ServicesCore::Logout() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool wasSignedIn = session_.has_value();
    session_.reset();
    if (!Settings().valid) return wasSignedIn;
    const std::u16string& folder = Settings().stateFolder;
    const std::optional<SignIn> saved = ReadLoginState(folder, *GetCryptor());
    const bool savedHere = saved && saved->server == server_;
    if (!wasSignedIn && !savedHere) return false;
    RemoveWebServicesCache(folder, server_);
    // Another server's sign-in, saved by another process since, stays.
    if (saved && !savedHere) return true;
    WriteLoginState(folder, nullptr, *GetCryptor());
    return true;
}

bool ServicesCore::InitializeUserInterface(const TokenSpecData* spec) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!Settings().valid) return false;
    if (spec && !IsIssuable(*spec)) return false;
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
    const StandinSettings& settings = Settings();
    if (!userInterfaceInitialized_ || !settings.valid || settings.offline || !settings.profile ||
        !configurations_[server_]) {
        return false;
    }
    SignIn signIn;
    signIn.userId = settings.profile->userId;
    signIn.server = server_;
    signIn.displayName = settings.profile->displayName;
    signIn.email = settings.profile->email;
    signIn.signedInAt = CurrentUnixTime();
    signIn.oauth2 = userInterfaceOAuth2_;
    if (!WriteLoginState(settings.stateFolder, &signIn, *GetCryptor()) ||
        !WriteWebServicesCache(settings.stateFolder, signIn)) {
        return false;
    }
    // One sign-in at a time: the other server's profile goes with the sign-in it belonged to.
    RemoveWebServicesCache(settings.stateFolder, 1 - server_);
    session_ = std::move(signIn);
    return true;
}

}  // namespace Quandrel::WebServices::Standin
