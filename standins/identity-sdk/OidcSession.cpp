#include "OidcSession.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <system_error>

#include "AccessTokenLifetime.h"
#include "JsonReading.h"
#include "ProtectedFile.h"
#include "ProviderHttp.h"

namespace standin {

namespace {

void Wipe(std::string& secret) { std::fill(secret.begin(), secret.end(), '\0'); }

std::int64_t NumberMember(const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsInt64() ? member->value.GetInt64() : 0;
}

// Files of older stand-ins give the expiry instead of the lifetime; either may be missing.
std::int64_t LifetimeMember(const rapidjson::Value& object, std::int64_t obtainedAtMs) {
    const std::int64_t lifetime = NumberMember(object, "access_token_lifetime_ms");
    if (lifetime > 0) return std::min(lifetime, kLongestTokenLifetimeSeconds * 1000);
    const std::int64_t expiresAt = NumberMember(object, "access_token_expires_at_ms");
    if (obtainedAtMs <= 0 || expiresAt <= obtainedAtMs) return 0;
    return std::min(expiresAt - obtainedAtMs, kLongestTokenLifetimeSeconds * 1000);
}

}  // namespace

OidcSession::~OidcSession() {
    Wipe(refreshToken);
    Wipe(accessToken);
}

FileRead ReadOidcSession(const std::filesystem::path& path, OidcSession& session) {
    session = OidcSession{};
    std::string text;
    const FileRead read = ReadProtectedFile(path, text);
    if (read != FileRead::kRead) return read;
    rapidjson::Document document;
    const bool parsed = ParseJsonObject(text, document);
    Wipe(text);
    if (!parsed) return FileRead::kUnreadable;
    session.issuer = TextMember(document, "issuer");
    session.clientId = TextMember(document, "client_id");
    session.userId = TextMember(document, "user_id");
    session.subject = TextMember(document, "subject");
    session.refreshToken = TextMember(document, "refresh_token");
    session.accessToken = TextMember(document, "access_token");
    session.accessTokenObtainedAtMs = NumberMember(document, "access_token_obtained_at_ms");
    session.accessTokenLifetimeMs = LifetimeMember(document, session.accessTokenObtainedAtMs);
    session.signedInAtMs = NumberMember(document, "signed_in_at_ms");
    // Secrets in the parsed document are wiped with it.
    for (auto& member : document.GetObject())
        if (member.value.IsString())
            std::fill(const_cast<char*>(member.value.GetString()),
                      const_cast<char*>(member.value.GetString()) + member.value.GetStringLength(), '\0');
    if (session.issuer.empty() || session.userId.empty() || session.subject.empty()) return FileRead::kUnreadable;
    return FileRead::kRead;
}

bool WriteOidcSession(const std::filesystem::path& path, const OidcSession& session) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto text = [&](const char* name, const std::string& value) {
        writer.Key(name);
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    auto number = [&](const char* name, std::int64_t value) {
        writer.Key(name);
        writer.Int64(value);
    };
    writer.StartObject();
    text("issuer", session.issuer);
    text("client_id", session.clientId);
    text("user_id", session.userId);
    text("subject", session.subject);
    text("refresh_token", session.refreshToken);
    text("access_token", session.accessToken);
    number("access_token_obtained_at_ms", session.accessTokenObtainedAtMs);
    number("access_token_lifetime_ms", session.accessTokenLifetimeMs);
    // For an older stand-in in another process, which reads only this.
    number("access_token_expires_at_ms", session.accessTokenObtainedAtMs + session.accessTokenLifetimeMs);
    number("signed_in_at_ms", session.signedInAtMs);
    writer.EndObject();
    std::string content(buffer.GetString(), buffer.GetSize());
    std::fill(const_cast<char*>(buffer.GetString()), const_cast<char*>(buffer.GetString()) + buffer.GetSize(), '\0');
    content += '\n';
    const bool written = WriteProtectedFile(path, content);
    Wipe(content);
    return written;
}

bool RemoveOidcSession(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
    return !std::filesystem::exists(path, error);
}

}  // namespace standin
