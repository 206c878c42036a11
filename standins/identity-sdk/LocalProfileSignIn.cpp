// The stand-in's own sign-in: the user of a local profile file is signed in a moment after
// idsdk_login, as a browser sign-in would complete, and the state lives in a file so that the
// next process sees it. Nothing runs in the background: a pending change is a time in the
// state file that has not come yet.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdio>

#include "AccessToken.h"
#include "SignInProvider.h"
#include "StandInCodes.h"
#include "StandInFiles.h"
#include "StandInPlatform.h"
#include "platform/FileSystem.h"
#include "platform/SecureRandom.h"

namespace standin {

namespace {

constexpr char kSessionFileName[] = "session.json";
constexpr char kSigningKeyFileName[] = "signing.key";
constexpr std::size_t kSigningKeySize = 32;
constexpr std::size_t kLongestUserId = 1024;
constexpr char kDefaultUserId[] = "dev.user@example.com";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// session.json: the user, when the sign-in completes (0: none) and when the sign-out that
// follows it completes (0: none).
struct Session {
    std::string userId;
    std::int64_t signedInAtMs = 0;
    std::int64_t signedOutAtMs = 0;

    bool SignedInAt(std::int64_t now) const {
        return signedInAtMs != 0 && now >= signedInAtMs && !(signedOutAtMs != 0 && now >= signedOutAtMs);
    }
    // A sign-in started and not yet complete, with no sign-out after it.
    bool SignInPendingAt(std::int64_t now) const { return signedInAtMs > now && signedOutAtMs == 0; }
};

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

bool ValidUserId(const rapidjson::Value& value) {
    if (!value.IsString() || value.GetStringLength() == 0 || value.GetStringLength() > kLongestUserId) return false;
    for (rapidjson::SizeType i = 0; i < value.GetStringLength(); ++i)
        if (static_cast<unsigned char>(value.GetString()[i]) < 0x20) return false;
    return true;
}

class LocalProfileSignIn : public SignInProvider {
public:
    explicit LocalProfileSignIn(const Settings& settings) : settings_(settings) {}

    std::int32_t StartSignIn(const ProductConfig*) override {
        std::string userId;
        if (const std::int32_t code = ReadProfile(userId); code != kSuccess) return code;
        Session session;
        if (const std::int32_t code = ReadSession(session); code != kSuccess) return code;
        const std::int64_t now = NowMs();
        if (session.SignedInAt(now) || session.SignInPendingAt(now)) return kSuccess;
        session = Session{userId, now + settings_.signInDelayMs, 0};
        // A sign-in with no delay is complete at once, also for a reader in the same millisecond.
        if (settings_.signInDelayMs == 0) session.signedInAtMs = now;
        return WriteSession(session);
    }

    std::int32_t StartSignOut() override {
        Session session;
        if (const std::int32_t code = ReadSession(session); code != kSuccess) return code;
        const std::int64_t now = NowMs();
        if (!session.SignedInAt(now) && !session.SignInPendingAt(now)) return kSuccess;
        session.signedOutAtMs = now + settings_.signOutDelayMs;
        return WriteSession(session);
    }

    std::int32_t ReadState(SignInState& state) override {
        Session session;
        if (const std::int32_t code = ReadSession(session); code != kSuccess) return code;
        state = SignInState{};
        if (session.SignedInAt(NowMs())) state = SignInState{true, session.userId, session.signedInAtMs, kSuccess};
        return kSuccess;
    }

    std::int32_t IssueToken(const ProductConfig& config, Server server, std::string& token) override {
        SignInState state;
        if (const std::int32_t code = ReadState(state); code != kSuccess) return code;
        if (!state.signedIn) return kNotSignedIn;
        const std::int64_t now = NowMs();
        if (now < state.signedInAtMs + settings_.tokenDelayMs) return kTokenNotReady;
        std::vector<std::uint8_t> key;
        if (!LoadOrCreateSigningKey(key)) return kStateUnavailable;
        std::uint8_t id[16];
        if (!platform::FillSecureRandom(id, sizeof id)) return kInternalFailure;
        TokenClaims claims;
        claims.issuer = server == Server::kStaging ? "https://staging.identity.standin.invalid"
                                                   : "https://identity.standin.invalid";
        claims.subject = state.userId;
        claims.audience = config.clientId;
        claims.scope = config.scope;
        claims.issuedAt = now / 1000;
        claims.expiresAt = claims.issuedAt + settings_.tokenLifetimeSeconds;
        claims.tokenId = Hex(id, sizeof id);
        token = MakeAccessToken(claims, key);
        std::fill(key.begin(), key.end(), std::uint8_t{0});
        return token.empty() ? kInternalFailure : kSuccess;
    }

private:
    bool EnsureStateFolder() const { return platform::CreateFolderTree(settings_.stateFolder.u16string()); }

    std::int32_t ReadProfile(std::string& userId) {
        rapidjson::Document profile;
        FileRead read = ReadJsonObject(settings_.profileFile, profile);
        if (read == FileRead::kMissing) {
            if (!platform::CreateFolderTree(settings_.profileFile.parent_path().u16string()) ||
                !ReplaceFile(settings_.profileFile, std::string("{\n  \"user_id\": \"") + kDefaultUserId + "\"\n}\n"))
                return kStateUnavailable;
            read = ReadJsonObject(settings_.profileFile, profile);
        }
        if (read != FileRead::kRead) return kProfileInvalid;
        if (!profile.HasMember("user_id") || !ValidUserId(profile["user_id"])) return kProfileInvalid;
        userId.assign(profile["user_id"].GetString(), profile["user_id"].GetStringLength());
        return kSuccess;
    }

    // No file is nobody signed in.
    std::int32_t ReadSession(Session& session) const {
        session = Session{};
        rapidjson::Document document;
        const FileRead read = ReadJsonObject(settings_.stateFolder / kSessionFileName, document);
        if (read == FileRead::kMissing) return kSuccess;
        if (read != FileRead::kRead) return kStateUnavailable;
        auto number = [&](const char* name, std::int64_t& target) {
            if (document.HasMember(name) && document[name].IsInt64()) target = document[name].GetInt64();
        };
        if (document.HasMember("user_id") && ValidUserId(document["user_id"]))
            session.userId.assign(document["user_id"].GetString(), document["user_id"].GetStringLength());
        number("signed_in_at_ms", session.signedInAtMs);
        number("signed_out_at_ms", session.signedOutAtMs);
        if (session.userId.empty()) session = Session{};
        return kSuccess;
    }

    std::int32_t WriteSession(const Session& session) const {
        if (!EnsureStateFolder()) return kStateUnavailable;
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("user_id");
        writer.String(session.userId.c_str(), static_cast<rapidjson::SizeType>(session.userId.size()));
        writer.Key("signed_in_at_ms");
        writer.Int64(session.signedInAtMs);
        writer.Key("signed_out_at_ms");
        writer.Int64(session.signedOutAtMs);
        writer.EndObject();
        return ReplaceFile(settings_.stateFolder / kSessionFileName, std::string(buffer.GetString()) + "\n")
                   ? kSuccess
                   : kStateUnavailable;
    }

    // 32 bytes from the platform's random source, made on first use and readable by the user
    // alone. A key file that others may read is not used.
    bool LoadOrCreateSigningKey(std::vector<std::uint8_t>& key) const {
        if (!EnsureStateFolder()) return false;
        const std::filesystem::path path = settings_.stateFolder / kSigningKeyFileName;
        std::string bytes;
        FileRead read = ReadSmallFile(path, bytes);
        if (read == FileRead::kMissing) {
            std::vector<std::uint8_t> fresh(kSigningKeySize);
            if (!platform::FillSecureRandom(fresh.data(), fresh.size())) return false;
            // Another process may have made it meanwhile: then its key is read.
            CreatePrivateFile(path, fresh);
            std::fill(fresh.begin(), fresh.end(), std::uint8_t{0});
            read = ReadSmallFile(path, bytes);
        }
        if (read != FileRead::kRead || bytes.size() != kSigningKeySize || !IsPrivateFile(path)) return false;
        key.assign(bytes.begin(), bytes.end());
        std::fill(bytes.begin(), bytes.end(), '\0');
        return true;
    }

    Settings settings_;
};

}  // namespace

std::unique_ptr<SignInProvider> MakeLocalProfileSignIn(const Settings& settings) {
    return std::make_unique<LocalProfileSignIn>(settings);
}

}  // namespace standin
