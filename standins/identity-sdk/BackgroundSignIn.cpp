#include "BackgroundSignIn.h"

#include <algorithm>

namespace standin {

const char* StopRequest::Why() const {
    switch (reason_.load()) {
        case Reason::kNewSignIn:
            return "for a new sign-in";
        case Reason::kSignOut:
            return "for a sign-out";
        case Reason::kUnload:
            return "as the library is unloaded";
        case Reason::kNone:
            break;
    }
    return "";
}

void StopRequest::Request(Reason reason) {
    Reason none = Reason::kNone;
    reason_.compare_exchange_strong(none, reason);
    requested_.store(true);
}

BackgroundSignIn::~BackgroundSignIn() {
    std::vector<Attempt> attempts;
    {
        std::lock_guard guard(mutex_);
        StopCurrent(StopRequest::Reason::kUnload);
        attempts.swap(attempts_);
    }
    // A hold let go from here could unload the library while its own destructors run: the
    // process ends, or the library goes only once no thread holds it.
    // On Windows the last thread's own exit may unload the library: that thread has ended, and
    // is not waited for.
    for (Attempt& attempt : attempts) {
        if (!attempt.thread->Ended()) attempt.thread->Wait();
        attempt.thread->Detach();
    }
}

std::uint64_t BackgroundSignIn::Begin() {
    std::lock_guard guard(mutex_);
    StopCurrent(StopRequest::Reason::kNewSignIn);
    lastFailure_ = kSuccess;
    return ++latest_;
}

void BackgroundSignIn::Fail(std::uint64_t ticket, std::int32_t code) {
    std::lock_guard guard(mutex_);
    if (ticket == latest_) lastFailure_ = code;
}

bool BackgroundSignIn::Run(std::uint64_t ticket, Work work, std::string& failure) {
    std::lock_guard guard(mutex_);
    auto stop = std::make_shared<StopRequest>();
    if (ticket != latest_) stop->Request(StopRequest::Reason::kNewSignIn);
    auto thread = PinnedThread::Start(
        [this, ticket, stop, work = std::move(work)] {
            const std::int32_t code = work(*stop);
            Finished(ticket, code);
        },
        failure);
    if (!thread) return false;
    attempts_.push_back(Attempt{ticket, std::move(stop), std::move(thread)});
    return true;
}

void BackgroundSignIn::SignOut() {
    std::lock_guard guard(mutex_);
    StopCurrent(StopRequest::Reason::kSignOut);
    lastFailure_ = kSuccess;
    // A late failure of the sign-in that was under way is not the outcome of anything now.
    ++latest_;
}

std::int32_t BackgroundSignIn::LastFailure() {
    std::lock_guard guard(mutex_);
    return lastFailure_;
}

void BackgroundSignIn::ReleaseEnded() {
    std::vector<Attempt> ended;
    {
        std::lock_guard guard(mutex_);
        const auto done = std::stable_partition(attempts_.begin(), attempts_.end(),
                                                [](const Attempt& attempt) { return !attempt.thread->Ended(); });
        std::move(done, attempts_.end(), std::back_inserter(ended));
        attempts_.erase(done, attempts_.end());
    }
    // Destroyed outside the lock: each lets go of its hold on the library.
}

void BackgroundSignIn::StopCurrent(StopRequest::Reason reason) {
    for (Attempt& attempt : attempts_)
        if (!attempt.thread->Ended()) attempt.stop->Request(reason);
}

void BackgroundSignIn::Finished(std::uint64_t ticket, std::int32_t code) {
    std::lock_guard guard(mutex_);
    if (ticket == latest_ && code != kSuccess) lastFailure_ = code;
}

BackgroundSignIn& TheBackgroundSignIn() {
    static BackgroundSignIn signIn;
    return signIn;
}

}  // namespace standin
