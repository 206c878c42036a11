#include "boundary/ExportCalls.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "boundary/LibraryLifecycle.h"
#include "core/KeptUntilUnload.h"
#include "identity/IDSDKWrapper.h"

namespace tev {

namespace {

struct CallsInFlight {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t calls = 0;
    bool finalizing = false;
};

// Used by the exports until the library is unloaded, so no static object with a destructor.
CallsInFlight& Calls() {
    static CallsInFlight* const calls = KeepUntilUnload(new CallsInFlight());
    return *calls;
}

// This thread's calls in flight, whether one of them asked for finalisation, and whether this
// thread is finalising.
thread_local std::size_t tCallDepth = 0;
thread_local bool tFinalizeAsked = false;
thread_local bool tFinalizing = false;

}  // namespace

ExportCall::ExportCall() {
    CallsInFlight& calls = Calls();
    std::unique_lock lock(calls.mutex);
    if (tCallDepth == 0 && !tFinalizing) calls.changed.wait(lock, [&] { return !calls.finalizing; });
    ++calls.calls;
    ++tCallDepth;
}

ExportCall::~ExportCall() {
    CallsInFlight& calls = Calls();
    {
        std::lock_guard guard(calls.mutex);
        --calls.calls;
        --tCallDepth;
    }
    calls.changed.notify_all();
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
        calls.changed.wait(lock, [&] { return !calls.finalizing; });
        calls.finalizing = true;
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
                calls.finalizing = false;
            }
            calls.changed.notify_all();
        }
    } finalizing{calls};
    {
        std::unique_lock lock(calls.mutex);
        calls.changed.wait(lock, [&] { return calls.calls == 0; });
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
