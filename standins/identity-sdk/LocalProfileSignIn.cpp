// The stand-in's own sign-in: the user of a local profile file is signed in a moment after
// idsdk_login, as a browser sign-in would complete, and the state lives in a file so that the
// next process sees it. Nothing runs in the background: a pending change is a time in the
// state file that has not come yet. The wall clock may jump either way meanwhile, so a change
// counts as complete once its time has come or the clock has gone back past its request, and
// the first call that sees it complete writes it down as settled: from then on no clock makes
// it pending again.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdio>

#include "AccessToken.h"
#include "InterProcessLock.h"
#include "SignInProvider.h"
#include "StandInCodes.h"
#include "StandInFiles.h"
#include "StandInPlatform.h"
#include "StateFiles.h"
#include "platform/FileSystem.h"
#include "platform/SecureRandom.h"

namespace standin {

namespace {

constexpr char kSessionFileName[] = "session.json";
constexpr char kSigningKeyFileName[] = "signing.key";
constexpr char kSessionLockFileName[] = "session.lock";
// Changes of the session are short: a process that holds the lock longer has hung.
constexpr int kSessionLockWaitMs = 5000;
constexpr std::size_t kSigningKeySize = 32;
constexpr std::size_t kLongestUserId = 1024;
constexpr char kDefaultUserId[] = "dev.user@example.com";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// session.json: the user, when the sign-in completes (0: none), when the sign-out that follows
// it completes (0: none), and when the latest of the two was asked for (0: it is settled,
// complete whatever the clock says).
struct Session {
    std::string userId;
    std::int64_t signedInAtMs = 0;
    std::int64_t signedOutAtMs = 0;
    std::int64_t requestedAtMs = 0;

    bool SigningOut() const { return signedOutAtMs != 0; }
    // Whether the latest change is complete at that moment of the wall clock.
    bool ChangeCompleteAt(std::int64_t now) const {
        const std::int64_t due = SigningOut() ? signedOutAtMs : signedInAtMs;
        return requestedAtMs == 0 || now >= due || now < requestedAtMs;
    }
    bool SignedInAt(std::int64_t now) const {
        if (signedInAtMs == 0) return false;
        return SigningOut() ? !ChangeCompleteAt(now) : ChangeCompleteAt(now);
    }
    // A sign-in asked for and not yet complete.
    bool SignInPendingAt(std::int64_t now) const {
        return signedInAtMs != 0 && !SigningOut() && !ChangeCompleteAt(now);
    }
    // Whether the latest change is complete but not yet written down as settled.
    bool NeedsSettlingAt(std::int64_t now) const {
        return signedInAtMs != 0 && requestedAtMs != 0 && ChangeCompleteAt(now);
    }
    bool operator==(const Session&) const = default;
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
        if (!EnsureStateFolder()) return kStateUnavailable;
        const auto lock = LockFile(settings_.stateFolder / kSessionLockFileName, kSessionLockWaitMs);
        if (!lock) return kStateUnavailable;
        Session session;
        if (const std::int32_t code = ReadSession(session); code != kSuccess) return code;
        const std::int64_t now = NowMs();
        if (session.SignedInAt(now) || session.SignInPendingAt(now)) return kSuccess;
        // A sign-in with no delay is complete at once, also for a reader in the same millisecond.
        session = settings_.signInDelayMs == 0 ? Session{userId, now, 0, 0}
                                               : Session{userId, now + settings_.signInDelayMs, 0, now};
        return WriteSession(session);
    }

    std::int32_t StartSignOut() override {
        if (!EnsureStateFolder()) return kStateUnavailable;
        const auto lock = LockFile(settings_.stateFolder / kSessionLockFileName, kSessionLockWaitMs);
        if (!lock) return kStateUnavailable;
        Session session;
        if (const std::int32_t code = ReadSession(session); code != kSuccess) return code;
        const std::int64_t now = NowMs();
        if (session.SignInPendingAt(now)) {
            // A sign-in that has not completed ends unfinished.
            session.signedOutAtMs = now;
            session.requestedAtMs = 0;
        } else if (session.SignedInAt(now) && !session.SigningOut()) {
            session.signedOutAtMs = now + settings_.signOutDelayMs;
            session.requestedAtMs = settings_.signOutDelayMs == 0 ? 0 : now;
        } else {
            return kSuccess;
        }
        return WriteSession(session);
    }

    std::int32_t ReadState(SignInState& state) override {
        Session session;
        if (const std::int32_t code = ReadSession(session); code != kSuccess) return code;
        const std::int64_t now = NowMs();
        if (session.NeedsSettlingAt(now)) Settle(session);
        state = SignInState{};
        if (session.SignedInAt(now)) state = SignInState{true, session.userId, session.signedInAtMs, kSuccess};
        return kSuccess;
    }

    std::int32_t IssueToken(const ProductConfig& config, Server server, std::string& token) override {
        SignInState state;
        if (const std::int32_t code = ReadState(state); code != kSuccess) return code;
        if (!state.signedIn) return kNotSignedIn;
        const std::int64_t now = NowMs();
        // Before the sign-in's time the clock has gone back: its delay has passed long since.
        if (now >= state.signedInAtMs && now < state.signedInAtMs + settings_.tokenDelayMs) return kTokenNotReady;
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
    bool EnsureStateFolder() const { return EnsurePrivateFolder(settings_.stateFolder); }

    // Writes down that the latest change is complete, unless another process changed the
    // session meanwhile, whose state then counts. Best effort: until it is written down, the
    // clock decides as before.
    void Settle(Session& session) const {
        const auto lock = LockFile(settings_.stateFolder / kSessionLockFileName, kSessionLockWaitMs);
        if (!lock) return;
        Session current;
        if (ReadSession(current) != kSuccess) return;
        if (!(current == session)) {
            session = current;
            return;
        }
        current.requestedAtMs = 0;
        if (WriteSession(current) == kSuccess) session = current;
    }

    std::int32_t ReadProfile(std::string& userId) {
        rapidjson::Document profile;
        FileRead read = ReadJsonObject(settings_.profileFile, profile);
        if (read == FileRead::kMissing) {
            // The default profile lies in the state folder, which is made for the user alone.
            if (!EnsureStateFolder() || !platform::CreateFolderTree(settings_.profileFile.parent_path().u16string()) ||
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
        number("requested_at_ms", session.requestedAtMs);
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
        writer.Key("requested_at_ms");
        writer.Int64(session.requestedAtMs);
        writer.EndObject();
        return ReplaceFile(settings_.stateFolder / kSessionFileName, std::string(buffer.GetString()) + "\n")
                   ? kSuccess
                   : kStateUnavailable;
    }

    // 32 bytes from the platform's random source, made on first use and readable by the user
    // alone. A key file that others may read is not used. The key is written whole beside its
    // place and then moved there only when no key is there yet, so that a reader never sees
    // part of a key and a kill leaves none, or a whole one.
    bool LoadOrCreateSigningKey(std::vector<std::uint8_t>& key) const {
        if (!EnsureStateFolder()) return false;
        const std::filesystem::path path = settings_.stateFolder / kSigningKeyFileName;
        std::string bytes;
        FileRead read = ReadSmallFile(path, bytes);
        if (read == FileRead::kMissing) {
            RemoveStaleTemporaries(path);
            std::string fresh(kSigningKeySize, '\0');
            if (!platform::FillSecureRandom(reinterpret_cast<std::uint8_t*>(fresh.data()), fresh.size())) return false;
            const std::filesystem::path temporary = TemporaryPathBeside(path, "new");
            const bool written = CreatePrivateFile(temporary, fresh);
            std::fill(fresh.begin(), fresh.end(), '\0');
            // Another process may have placed its key meanwhile: then that one is read.
            if (!written || MoveIntoPlaceUnlessExists(temporary, path) == PlaceResult::kFailed) return false;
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
