#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PinnedThread.h"
#include "StandInCodes.h"

// The sign-in that waits on a thread of its own while the user is in the browser. There is one
// for the process (for each loaded copy of the library): it outlives the request and the
// initialisation whose idsdk_login started it, and ends when it completes or fails, or when a
// new sign-in or a sign-out replaces it. The library stays loaded while it runs.
namespace standin {

// Set when a sign-in under way is to end unfinished, with the reason for its log line.
class StopRequest {
public:
    enum class Reason { kNone, kNewSignIn, kSignOut, kUnload };

    bool Requested() const { return requested_.load(); }
    // The flag itself, for a request to the provider that it ends early.
    const std::atomic<bool>& Flag() const { return requested_; }
    // "for a new sign-in", "for a sign-out", ...
    const char* Why() const;
    void Request(Reason reason);

private:
    std::atomic<bool> requested_{false};
    std::atomic<Reason> reason_{Reason::kNone};
};

class BackgroundSignIn {
public:
    // The sign-in's work: returns kSuccess when it is done or was stopped, else its failure code.
    using Work = std::function<std::int32_t(const StopRequest& stop)>;

    BackgroundSignIn() = default;
    // Stops what still runs and waits for it (the process ends, or the library goes).
    ~BackgroundSignIn();
    BackgroundSignIn(const BackgroundSignIn&) = delete;
    BackgroundSignIn& operator=(const BackgroundSignIn&) = delete;

    // A new sign-in begins: the one under way ends unfinished and the last failure is
    // forgotten. The ticket names the new one for Fail and Run.
    std::uint64_t Begin();
    // The sign-in that began with the ticket failed before it could run.
    void Fail(std::uint64_t ticket, std::int32_t code);
    // Runs the work of the sign-in that began with the ticket as the sign-in under way; false
    // when no thread could be had (the reason in failure). Work whose sign-in was replaced
    // meanwhile starts stopped.
    bool Run(std::uint64_t ticket, Work work, std::string& failure);
    // A sign-out: the sign-in under way ends unfinished and the last failure is forgotten.
    void SignOut();
    // The failure code of the last sign-in, kSuccess when it did not fail or none ran.
    std::int32_t LastFailure();
    // Lets go of the threads of sign-ins that have ended. Called from the exports.
    void ReleaseEnded();

private:
    struct Attempt {
        std::uint64_t ticket = 0;
        std::shared_ptr<StopRequest> stop;
        std::unique_ptr<PinnedThread> thread;
    };

    void StopCurrent(StopRequest::Reason reason);
    void Finished(std::uint64_t ticket, std::int32_t code);

    std::mutex mutex_;
    std::uint64_t latest_ = 0;
    std::int32_t lastFailure_ = kSuccess;
    std::vector<Attempt> attempts_;
};

// The process's (this copy's) background sign-in.
BackgroundSignIn& TheBackgroundSignIn();

}  // namespace standin
