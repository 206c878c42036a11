#include "RedirectWait.h"

#include <chrono>

namespace standin {

namespace {

constexpr int kSliceMs = 100;

// What the listener turned away during the wait, logged the first time and summed up at its end.
class Refusals {
public:
    explicit Refusals(StandInLog& log) : log_(log) {}

    ~Refusals() {
        if (refused_ + foreign_ + cutOff_ > 1)
            log_.Warn("sign-in: the redirect listener refused " + std::to_string(refused_) +
                      " connections of other users' processes, answered " + std::to_string(foreign_) +
                      " requests that carried another state with 400, and closed " + std::to_string(cutOff_) +
                      " connections that sent no request in time");
    }

    void Count(const ListenerReport& report) {
        if (report.refused > 0 && refused_ == 0)
            log_.Warn("sign-in: a connection to the redirect listener from another user's process was refused");
        if (report.cutOff > 0 && cutOff_ == 0)
            log_.Warn("sign-in: a connection to the redirect listener that sent no request within " +
                      std::to_string(kRequestHeadDeadlineMs) + " ms was closed");
        if (report.ownerUnknown && !ownerUnknown_)
            log_.Warn(
                "sign-in: this system does not tell who owns a connection to the redirect listener; a process of "
                "another user could answer in the browser's place");
        refused_ += report.refused;
        cutOff_ += report.cutOff;
        ownerUnknown_ = ownerUnknown_ || report.ownerUnknown;
    }

    void Foreign() {
        if (foreign_++ == 0)
            log_.Warn("sign-in: a request to the redirect listener that carried another state was answered 400");
    }

private:
    StandInLog& log_;
    int refused_ = 0;
    int foreign_ = 0;
    int cutOff_ = 0;
    bool ownerUnknown_ = false;
};

}  // namespace

RedirectResult WaitForRedirect(const RedirectWaitFor& wait, const StopRequest& stop, StandInLog& log) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait.timeoutSeconds);
    Refusals refusals(log);
    RedirectResult redirect;
    bool browserFailed = false;
    int browserStatus = 0;
    auto failed = [&](Failure failure) {
        redirect.kind = RedirectResult::Kind::kFailure;
        redirect.failure = std::move(failure);
        return std::move(redirect);
    };
    for (;;) {
        if (stop.Requested()) return {};
        if (std::chrono::steady_clock::now() >= deadline)
            return failed(
                Fail(kSignInTimedOut, "no redirect arrived within " + std::to_string(wait.timeoutSeconds) + " s"));
        if (!browserFailed && wait.browser.Ended(browserStatus) && browserStatus != 0) browserFailed = true;
        ListenerReport report;
        wait.listener.Serve(
            kSliceMs,
            [&](const std::string& head) {
                RedirectResult result = ReadRedirect(head, wait.redirectPath, wait.request, wait.endpoints);
                if (result.kind == RedirectResult::Kind::kForeign) refusals.Foreign();
                // The first answer of this sign-in counts; later ones are only answered.
                if (redirect.kind == RedirectResult::Kind::kOther &&
                    (result.kind == RedirectResult::Kind::kCode || result.kind == RedirectResult::Kind::kFailure)) {
                    std::string answer = result.answer;
                    redirect = std::move(result);
                    return answer;
                }
                return result.answer;
            },
            report);
        refusals.Count(report);
        if (redirect.kind != RedirectResult::Kind::kOther) return redirect;
        if (report.failed) return failed(Fail(kListenerFailed, "the redirect listener stopped working"));
        // A browser that failed may still have delivered the redirect just before.
        if (browserFailed)
            return failed(Fail(kBrowserFailed, "the browser command ended with status " +
                                                   std::to_string(browserStatus) + " before the redirect arrived"));
    }
}

}  // namespace standin
