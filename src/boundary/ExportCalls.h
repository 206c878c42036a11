#pragma once

#include <cstdint>

namespace tev {

// The exports that reach the registry's singletons run as calls in flight. Finalisation waits
// until the other threads' calls have left before it destroys what they use, and a call that
// arrives meanwhile waits until finalisation is done and then finds everything made afresh. A
// call made from inside another on the same thread (a host's log callback that sends a
// message) never waits, since the call it waits for would be its own.
class ExportCall {
public:
    ExportCall();
    ~ExportCall();
    ExportCall(const ExportCall&) = delete;
    ExportCall& operator=(const ExportCall&) = delete;
};

// What Finalize_TevSDKIdentityWrapper does: ends the waits of the requests in flight, waits for
// their calls to leave, and finalises (FinalizeLibrary). Called from inside a call on this
// thread, it only asks for the finalisation, which FinalizeIfAskedInside then runs once that
// thread's outermost call has left; called while this thread finalises, it does nothing.
std::int32_t FinalizeWhenCallsHaveLeft();

// Runs the finalisation asked for from inside a call, once this thread is inside none. Never
// throws.
void FinalizeIfAskedInside() noexcept;

}  // namespace tev
