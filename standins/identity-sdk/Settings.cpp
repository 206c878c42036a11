#include "Settings.h"

#include <rapidjson/document.h>

#include <string>

#include "Scope.h"
#include "StandInFiles.h"
#include "Url.h"
#include "platform/KnownFolder.h"

namespace standin {

namespace {

constexpr char kDefaultStateFolderName[] = "QndlIdentitySDK-standin";
constexpr char kProfileFileName[] = "profile.json";
constexpr char kLogFileName[] = "QndlIdentitySDK.log";
constexpr std::int64_t kLongestDelayMs = 10 * 60 * 1000;
constexpr std::int64_t kLongestLifetimeSeconds = 365LL * 24 * 3600;

bool ReadNumber(const rapidjson::Value& value, std::int64_t lowest, std::int64_t highest, std::int64_t& target) {
    if (!value.IsInt64()) return false;
    const std::int64_t number = value.GetInt64();
    if (number < lowest || number > highest) return false;
    target = number;
    return true;
}

bool ReadPath(const rapidjson::Value& value, const std::filesystem::path& base, std::filesystem::path& target) {
    if (!value.IsString() || value.GetStringLength() == 0) return false;
    const std::filesystem::path path = std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(value.GetString()), value.GetStringLength()));
    target = path.is_absolute() ? path : base / path;
    return true;
}

bool ReadText(const rapidjson::Value& value, std::string& target) {
    if (!value.IsString() || value.GetStringLength() == 0) return false;
    target.assign(value.GetString(), value.GetStringLength());
    for (char c : target)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// A scope is words of the characters RFC 6749 allows, one space apart.
bool ValidScope(const std::string& scope) {
    if (scope.empty() || scope.front() == ' ' || scope.back() == ' ' || scope.find("  ") != std::string::npos)
        return false;
    for (char c : scope)
        if (c != ' ' && (c < 0x21 || c > 0x7E || c == '"' || c == '\\')) return false;
    return true;
}

bool ValidRedirectPath(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.size() > 256) return false;
    for (char c : path)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
              c == '_' || c == '.'))
            return false;
    return true;
}

bool ReadOpenIdConnect(const rapidjson::Value& object, OpenIdConnectSettings& oidc) {
    if (!object.IsObject()) return false;
    for (const auto& member : object.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& value = member.value;
        bool valid = true;
        if (name.rfind('_', 0) == 0) {
            continue;
        } else if (name == "issuer") {
            valid = ReadText(value, oidc.issuer) && IsPermittedEndpoint(oidc.issuer) &&
                    oidc.issuer.find_first_of("?#") == std::string::npos;
        } else if (name == "client_id") {
            valid = ReadText(value, oidc.clientId);
        } else if (name == "scope") {
            valid = ReadText(value, oidc.scope) && ValidScope(oidc.scope);
        } else if (name == "user_claim") {
            valid = ReadText(value, oidc.userClaim);
        } else if (name == "browser") {
            oidc.browser.clear();
            valid = value.IsArray() && !value.Empty();
            if (valid)
                for (const auto& part : value.GetArray()) {
                    std::string text;
                    valid = valid && ReadText(part, text);
                    oidc.browser.push_back(std::move(text));
                }
        } else if (name == "redirect_path") {
            valid = ReadText(value, oidc.redirectPath) && ValidRedirectPath(oidc.redirectPath);
        } else if (name == "sign_in_timeout_s") {
            valid = ReadNumber(value, 1, 3600, oidc.signInTimeoutSeconds);
        } else if (name == "http_timeout_ms") {
            valid = ReadNumber(value, 100, 120000, oidc.httpTimeoutMs);
        } else if (name == "clock_skew_s") {
            valid = ReadNumber(value, 0, 600, oidc.clockSkewSeconds);
        } else if (name == "default_token_lifetime_s") {
            valid = ReadNumber(value, 1, 86400, oidc.defaultTokenLifetimeSeconds);
        } else {
            valid = false;
        }
        if (!valid) return false;
    }
    return !oidc.issuer.empty() && !oidc.clientId.empty() && ScopeHas(oidc.scope, "openid");
}

}  // namespace

bool LoadSettings(const std::filesystem::path& libraryFolder, Settings& settings) {
    settings = Settings{};
    const std::u16string localData = platform::KnownFolderPath(platform::kKnownFolderLocalAppData);
    if (!localData.empty()) settings.stateFolder = std::filesystem::path(localData) / kDefaultStateFolderName;
    bool profileGiven = false;

    rapidjson::Document document;
    const FileRead read = ReadJsonObject(libraryFolder / kSettingsFileName, document);
    if (read == FileRead::kUnreadable) return false;
    if (read == FileRead::kRead) {
        for (const auto& member : document.GetObject()) {
            const std::string name(member.name.GetString(), member.name.GetStringLength());
            const rapidjson::Value& value = member.value;
            bool valid = true;
            if (name.rfind('_', 0) == 0) {
                continue;  // a note
            } else if (name == "state_folder") {
                valid = ReadPath(value, libraryFolder, settings.stateFolder);
            } else if (name == "profile") {
                valid = profileGiven = ReadPath(value, libraryFolder, settings.profileFile);
            } else if (name == "sign_in_delay_ms") {
                valid = ReadNumber(value, 0, kLongestDelayMs, settings.signInDelayMs);
            } else if (name == "sign_out_delay_ms") {
                valid = ReadNumber(value, 0, kLongestDelayMs, settings.signOutDelayMs);
            } else if (name == "token_delay_ms") {
                valid = ReadNumber(value, 0, kLongestDelayMs, settings.tokenDelayMs);
            } else if (name == "token_lifetime_s") {
                valid = ReadNumber(value, 1, kLongestLifetimeSeconds, settings.tokenLifetimeSeconds);
            } else if (name == "log_file") {
                valid = ReadPath(value, libraryFolder, settings.logFile);
            } else if (name == "openid_connect") {
                settings.openIdConnect.emplace();
                valid = ReadOpenIdConnect(value, *settings.openIdConnect);
            } else {
                valid = false;
            }
            if (!valid) return false;
        }
    }
    if (settings.stateFolder.empty()) return false;
    if (!profileGiven) settings.profileFile = settings.stateFolder / kProfileFileName;
    if (settings.logFile.empty()) settings.logFile = settings.stateFolder / kLogFileName;
    return true;
}

}  // namespace standin
