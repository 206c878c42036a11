// Signal handlers for the processor-fault signals, run on an alternate signal stack, act only
// on a thread that is inside a guard: they jump back to the guard with siglongjmp. Every other
// signal of those kinds goes on to the handler that was installed before, as the kernel would
// have delivered it to that handler.
#include "platform/FaultGuard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer;
    volatile std::uint32_t code;
};

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kFaultSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

// Written while installing and removing, read by the handler.
struct sigaction gPrevious[kFaultSignalCount];
bool gInstalled[kFaultSignalCount];

// The thread's innermost guard frame lives under a key rather than in a thread_local: the
// first reading of a loaded library's thread_local on a thread allocates that thread's block,
// which a handler that runs for every thread's faults must not do, while pthread_getspecific
// only reads (and answers null on a thread that never set it).
pthread_key_t gFrameKey;
// Cleared when the handler may no longer use the key: it then only passes faults on.
std::atomic<bool> gFrameKeyReady{false};

int IndexOf(int signal) {
    for (int i = 0; i < kFaultSignalCount; ++i)
        if (kFaultSignals[i] == signal) return i;
    return -1;
}

std::uint32_t WindowsCodeOf(int signal, int code) {
    switch (signal) {
        case SIGSEGV:
            return kFaultAccessViolation;
        case SIGBUS:
            return kFaultDatatypeMisalignment;
        case SIGILL:
            return code == ILL_PRVOPC ? kFaultPrivilegedInstruction : kFaultIllegalInstruction;
        default:
            return code == FPE_INTOVF ? kFaultIntegerOverflow : kFaultIntegerDivideByZero;
    }
}

bool IsHandlerFunction(const struct sigaction& action) {
    if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void OnFaultSignal(int signal, siginfo_t* info, void* context);

bool IsOurHandler(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &OnFaultSignal;
}

bool OurHandlerIsInstalled(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && IsOurHandler(current);
}

void SetDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The guard will call the previous handler's code for as long as the guard's handler may run,
// and this module may outlive the one that holds it: that module is kept loaded from now on.
// (A copy of this library loaded later does the same for this one.)
void KeepLoaded(const struct sigaction& previous) {
    if (!IsHandlerFunction(previous)) return;
    void* code = (previous.sa_flags & SA_SIGINFO) ? reinterpret_cast<void*>(previous.sa_sigaction)
                                                  : reinterpret_cast<void*>(previous.sa_handler);
    Dl_info info{};
    if (!dladdr(code, &info) || !info.dli_fname || !info.dli_fname[0]) return;
    if (void* pinned = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pinned);
}

// What the kernel would have done with the signal had the previous handler been the installed
// one: its disposition reset when it asks for that (SA_RESETHAND), its mask and the signal
// itself blocked unless SA_NODEFER, and the call with or without the signal's details.
void PassOn(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const int index = IndexOf(signal);
    const struct sigaction previous = gPrevious[index];
    // A positive si_code is the kernel's own report of a fault; anything else was sent.
    const bool sent = info->si_code <= 0;
    if (!IsHandlerFunction(previous)) {
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN && sent) return;
        // The faulting instruction runs again on return and now meets the default action (a
        // fault cannot be ignored); a sent signal is sent once more and arrives when this
        // handler returns.
        SetDefault(signal);
        if (sent) raise(signal);
        errno = savedErrno;
        return;
    }
    if (previous.sa_flags & SA_RESETHAND) {
        gPrevious[index] = {};
        gPrevious[index].sa_handler = SIG_DFL;
        // Only the guard's own disposition is replaced: a handler installed over it stays.
        if (OurHandlerIsInstalled(signal)) SetDefault(signal);
    }
    sigset_t mask = static_cast<ucontext_t*>(context)->uc_sigmask;
    sigorset(&mask, &mask, &previous.sa_mask);
    if (!(previous.sa_flags & SA_NODEFER)) sigaddset(&mask, signal);
    sigset_t ours;
    pthread_sigmask(SIG_SETMASK, &mask, &ours);
    errno = savedErrno;
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else {
        previous.sa_handler(signal);
    }
    const int handlerErrno = errno;
    pthread_sigmask(SIG_SETMASK, &ours, nullptr);
    errno = handlerErrno;
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
    if (info->si_code > 0 && gFrameKeyReady.load(std::memory_order_acquire)) {
        if (auto* frame = static_cast<GuardFrame*>(pthread_getspecific(gFrameKey))) {
            frame->code = WindowsCodeOf(signal, info->si_code);
            siglongjmp(frame->jump, 1);
        }
    }
    PassOn(signal, info, context);
}

class Installation {
public:
    Installation() {
        if (pthread_key_create(&gFrameKey, nullptr) != 0) return;
        gFrameKeyReady.store(true, std::memory_order_release);
        for (int i = 0; i < kFaultSignalCount; ++i) {
            struct sigaction action {};
            action.sa_sigaction = &OnFaultSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            gInstalled[i] = sigaction(kFaultSignals[i], &action, &gPrevious[i]) == 0;
            if (gInstalled[i]) KeepLoaded(gPrevious[i]);
        }
    }
    // Puts back what was there where the guard's handler is still the installed one. Where a
    // handler was installed over it, that handler may go on to the guard's: the guard's handler
    // then only passes faults on, and its key stays.
    ~Installation() {
        bool passedOnTo = false;
        for (int i = 0; i < kFaultSignalCount; ++i) {
            if (!gInstalled[i]) continue;
            if (OurHandlerIsInstalled(kFaultSignals[i])) {
                sigaction(kFaultSignals[i], &gPrevious[i], nullptr);
                gInstalled[i] = false;
            } else {
                passedOnTo = true;
            }
        }
        if (!gFrameKeyReady.exchange(false)) return;
        if (!passedOnTo) pthread_key_delete(gFrameKey);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    static void Ensure() { static Installation installation; }
};

// The handler needs a stack of its own to run on when a fault has exhausted the thread's.
// One is lent to the thread for the guard's length unless the thread already has one.
class AlternateStack {
public:
    AlternateStack() {
        stack_t current{};
        if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
        long minimum = sysconf(_SC_MINSIGSTKSZ);
        constexpr std::size_t kRoom = std::size_t{32} * 1024;
        std::size_t size = std::size_t{64} * 1024;
        if (minimum > 0 && static_cast<std::size_t>(minimum) + kRoom > size)
            size = static_cast<std::size_t>(minimum) + kRoom;
        memory_ = std::malloc(size);
        if (!memory_) return;
        stack_t own{};
        own.ss_sp = memory_;
        own.ss_size = size;
        if (sigaltstack(&own, nullptr) != 0) {
            std::free(memory_);
            memory_ = nullptr;
        }
    }
    ~AlternateStack() {
        if (!memory_) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory_);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    void* memory_ = nullptr;
};

// Kept apart so that the objects with destructors live outside the frame that is jumped to.
__attribute__((noinline)) std::uint32_t RunGuarded(void (*body)(void*), void* context) {
    GuardFrame frame{};
    frame.outer = static_cast<GuardFrame*>(pthread_getspecific(gFrameKey));
    if (sigsetjmp(frame.jump, 1) == 0) {
        // Fails only for want of memory, and the call then runs unguarded.
        pthread_setspecific(gFrameKey, &frame);
        try {
            body(context);
        } catch (...) {
            pthread_setspecific(gFrameKey, frame.outer);
            throw;
        }
        pthread_setspecific(gFrameKey, frame.outer);
        return 0;
    }
    pthread_setspecific(gFrameKey, frame.outer);
    return frame.code;
}

}  // namespace

void InstallFaultGuard() noexcept { Installation::Ensure(); }

std::uint32_t RunWithFaultGuard(void (*body)(void*), void* context) {
    Installation::Ensure();
    if (!gFrameKeyReady.load(std::memory_order_acquire)) {
        body(context);
        return 0;
    }
    AlternateStack stack;
    return RunGuarded(body, context);
}

}  // namespace platform
