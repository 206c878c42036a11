#include "boundary/ExportCalls.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "boundary/LibraryLifecycle.h"
#include "core/KeptUntilUnload.h"
#include "identity/IDSDKWrapper.h"

namespace tev {

namespace {

// Calls are counted on stripes, each thread always on its own one, so that threads sending
// messages at once do not all write the same cache line; finalisation adds the stripes up. The
// mutex is taken only while finalisation runs or is waited for.
constexpr std::size_t kStripes = 64;

struct alignas(64) CallStripe {
    std::atomic<std::size_t> calls{0};
};

struct CallsInFlight {
    std::array<CallStripe, kStripes> stripes;
    std::atomic<std::size_t> nextStripe{0};
    std::atomic<bool> finalizing{false};
    std::mutex mutex;
    std::condition_variable changed;

    bool NoneInFlight() const {
        for (const CallStripe& stripe : stripes)
            if (stripe.calls.load() != 0) return false;
        return true;
    }
};

// Used by the exports until the library is unloaded, so no static object with a destructor.
CallsInFlight& Calls() {
    static CallsInFlight* const calls = KeepUntilUnload(new CallsInFlight());
    return *calls;
}

// This thread's stripe, its calls in flight, whether one of them asked for finalisation, and
// whether this thread is finalising.
thread_local std::size_t tStripe = kStripes;
thread_local std::size_t tCallDepth = 0;
thread_local bool tFinalizeAsked = false;
thread_local bool tFinalizing = false;

CallStripe& ThisThreadsStripe(CallsInFlight& calls) {
    if (tStripe == kStripes) tStripe = calls.nextStripe.fetch_add(1, std::memory_order_relaxed) % kStripes;
    return calls.stripes[tStripe];
}

// Both sides write first and then read what the other writes (sequentially consistent): either
// finalisation sees the call counted, or the call sees finalisation and steps back.
void LeaveCall(CallsInFlight& calls, CallStripe& stripe) {
    stripe.calls.fetch_sub(1);
    if (calls.finalizing.load()) {
        // Under the mutex, so the wake-up cannot fall between finalisation's look and its wait.
        std::lock_guard guard(calls.mutex);
        calls.changed.notify_all();
    }
}

}  // namespace

ExportCall::ExportCall() {
    CallsInFlight& calls = Calls();
    CallStripe& stripe = ThisThreadsStripe(calls);
    const bool mayWait = tCallDepth == 0 && !tFinalizing;
    for (;;) {
        stripe.calls.fetch_add(1);
        if (!mayWait || !calls.finalizing.load()) break;
        LeaveCall(calls, stripe);
        std::unique_lock lock(calls.mutex);
        calls.changed.wait(lock, [&] { return !calls.finalizing.load(); });
    }
    ++tCallDepth;
}

ExportCall::~ExportCall() {
    --tCallDepth;
    CallsInFlight& calls = Calls();
    LeaveCall(calls, calls.stripes[tStripe]);
}

std::int32_t FinalizeWhenCallsHaveLeft() {
    if (tFinalizing) return 0;
    if (tCallDepth > 0) {
        tFinalizeAsked = true;
        return 0;
    }
    CallsInFlight& calls = Calls();
    {
        std::unique_lock lock(calls.mutex);
        calls.changed.wait(lock, [&] { return !calls.finalizing.load(); });
        calls.finalizing.store(true);
    }
    // Undone however finalisation ends, or every later call would wait for ever.
    struct Finalizing {
        CallsInFlight& calls;
        explicit Finalizing(CallsInFlight& inFlight) : calls(inFlight) {
            tFinalizing = true;
            StopRequestWaits(true);
        }
        ~Finalizing() {
            StopRequestWaits(false);
            tFinalizing = false;
            {
                std::lock_guard guard(calls.mutex);
                calls.finalizing.store(false);
            }
            calls.changed.notify_all();
        }
    } finalizing{calls};
    {
        std::unique_lock lock(calls.mutex);
        calls.changed.wait(lock, [&] { return calls.NoneInFlight(); });
    }
    return FinalizeLibrary();
}

void FinalizeIfAskedInside() noexcept {
    if (tCallDepth > 0 || !tFinalizeAsked) return;
    tFinalizeAsked = false;
    try {
        FinalizeWhenCallsHaveLeft();
    } catch (...) {
    }
}

}  // namespace tev
