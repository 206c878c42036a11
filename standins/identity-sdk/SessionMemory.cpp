#include "SessionMemory.h"

#include <algorithm>
#include <map>

#include "SignatureCheck.h"

namespace standin {

namespace {

// A spent token is refused for a long time: it may come back from an older file.
constexpr std::size_t kSpentTokensKept = 16;

std::string Digest(const std::string& token) { return token.empty() ? std::string() : Sha256(token); }

}  // namespace

std::shared_ptr<SessionMemory> SessionMemory::For(const std::filesystem::path& sessionFile) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<SessionMemory>> memories;
    std::lock_guard guard(mutex);
    std::shared_ptr<SessionMemory>& memory = memories[sessionFile.lexically_normal()];
    if (!memory) memory = std::make_shared<SessionMemory>();
    return memory;
}

void SessionMemory::Obtained(const OidcSession& session) {
    const std::string digest = Digest(session.accessToken);
    std::lock_guard guard(mutex_);
    obtainedDigest_ = digest;
    obtainedAt_ = std::chrono::steady_clock::now();
}

void SessionMemory::Renewed(const OidcSession& from, const OidcSession& to, bool written) {
    const std::string fromDigest = Digest(from.accessToken);
    const std::string spent = from.refreshToken != to.refreshToken ? Digest(from.refreshToken) : std::string();
    Obtained(to);
    std::lock_guard guard(mutex_);
    if (!spent.empty()) {
        spentDigests_.push_back(spent);
        if (spentDigests_.size() > kSpentTokensKept) spentDigests_.erase(spentDigests_.begin());
    }
    if (written) {
        unwritten_.reset();
        return;
    }
    // A renewal of a renewal still to be written replaces it: the file holds the first's origin.
    if (!unwritten_) unwrittenFromDigest_ = fromDigest;
    unwritten_ = to;
}

void SessionMemory::Written() {
    std::lock_guard guard(mutex_);
    unwritten_.reset();
}

bool SessionMemory::Overlay(FileRead read, OidcSession& session, bool locked) {
    const std::string digest = read == FileRead::kRead ? Digest(session.accessToken) : std::string();
    std::lock_guard guard(mutex_);
    if (!unwritten_ || read == FileRead::kUnreadable) return false;
    if (read == FileRead::kRead && digest == unwrittenFromDigest_) {
        session = *unwritten_;
        return true;
    }
    if (locked) unwritten_.reset();
    return false;
}

bool SessionMemory::Spent(const std::string& refreshToken) const {
    const std::string digest = Digest(refreshToken);
    std::lock_guard guard(mutex_);
    return !digest.empty() && std::find(spentDigests_.begin(), spentDigests_.end(), digest) != spentDigests_.end();
}

std::optional<std::int64_t> SessionMemory::SteadyAgeMs(const OidcSession& session) const {
    const std::string digest = Digest(session.accessToken);
    std::lock_guard guard(mutex_);
    if (digest.empty() || digest != obtainedDigest_) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - obtainedAt_)
        .count();
}

void SessionMemory::Forget() {
    std::lock_guard guard(mutex_);
    unwritten_.reset();
    obtainedDigest_.clear();
}

}  // namespace standin
