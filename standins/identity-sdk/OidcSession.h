#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "StandInFiles.h"

namespace standin {

// A sign-in with an OpenID Connect provider, kept between processes in the state folder's
// "oidc-session.json" (ProtectedFile: the user's alone, enciphered for the user on Windows).
struct OidcSession {
    std::string issuer;
    std::string clientId;
    std::string userId;  // what idsdk_get_user_info reports: the subject or the configured claim
    std::string subject;
    std::string refreshToken;  // empty when the provider gave none: the sign-in ends with the access token
    std::string accessToken;
    // When the access token was obtained (wall clock, which the next process reads too) and
    // how long the provider said it lives; its expiry is only ever reckoned from the two.
    std::int64_t accessTokenObtainedAtMs = 0;
    std::int64_t accessTokenLifetimeMs = 0;  // 0: unknown (a file of an older stand-in that was not told)
    std::int64_t signedInAtMs = 0;

    ~OidcSession();
};

constexpr char kOidcSessionFileName[] = "oidc-session.json";

// kMissing: nobody signed in. kUnreadable for a file that is not such a session.
FileRead ReadOidcSession(const std::filesystem::path& path, OidcSession& session);
bool WriteOidcSession(const std::filesystem::path& path, const OidcSession& session);
// True when no session file is left.
bool RemoveOidcSession(const std::filesystem::path& path);

}  // namespace standin
