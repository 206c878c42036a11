#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OidcSession.h"

namespace standin {

// What this process knows of a provider session beyond its file, for as long as the library
// stays loaded (the exports' initialisations come and go with each request of a host): a
// renewal that could not be written yet, the refresh tokens it has spent, and when, by the
// monotonic clock, it obtained the session's access token. Tokens are kept as digests except
// in the renewal still to be written. Safe from several threads.
class SessionMemory {
public:
    // The one memory of the session kept in that file.
    static std::shared_ptr<SessionMemory> For(const std::filesystem::path& sessionFile);

    // This process obtained the session's access token just now: a sign-in, or a renewal.
    void Obtained(const OidcSession& session);

    // The session `from` was renewed to `to`, whose refresh token replaces from's when it
    // differs (the provider rotated it); written tells whether the file holds `to` already.
    void Renewed(const OidcSession& from, const OidcSession& to, bool written);

    // The renewal held here reached the file.
    void Written();

    // The session to use, given how the file was read and what it holds: the file's, or the
    // renewal held here when the file still holds the session it was renewed from. True when
    // the session is the renewal held here, still to be written. A file read under the
    // session's lock (locked) that holds anything else (nobody signed in, a new sign-in) ends
    // what is held here; a read without it may be older than the renewal, and one that cannot
    // be read proves nothing: both leave it.
    bool Overlay(FileRead read, OidcSession& session, bool locked);

    // Whether this process spent the refresh token on a renewal.
    bool Spent(const std::string& refreshToken) const;

    // How long ago this process obtained the session's access token, by the monotonic clock;
    // none when another process did.
    std::optional<std::int64_t> SteadyAgeMs(const OidcSession& session) const;

    // The sign-in ended, or another took its place.
    void Forget();

private:
    mutable std::mutex mutex_;
    std::optional<OidcSession> unwritten_;
    std::string unwrittenFromDigest_;  // of the access token of the session it was renewed from
    std::vector<std::string> spentDigests_;
    std::string obtainedDigest_;
    std::chrono::steady_clock::time_point obtainedAt_;
};

}  // namespace standin
