// Signal handlers for the processor-fault signals, run on an alternate signal stack, act only
// on a thread that is inside a guard: they jump back to the guard with siglongjmp. Every other
// signal of those kinds goes on to the handler that was installed before.
#include "platform/FaultGuard.h"

#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer;
    volatile std::uint32_t code;
};

// Initial-exec, so that reading it inside a signal handler never allocates.
thread_local GuardFrame* tCurrentFrame __attribute__((tls_model("initial-exec"))) = nullptr;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kFaultSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

struct sigaction gPrevious[kFaultSignalCount];
bool gInstalled[kFaultSignalCount];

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

void RestoreDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// What would have happened without the guard's handler.
void PassOn(int signal, siginfo_t* info, void* context) {
    const int index = IndexOf(signal);
    const struct sigaction& previous = gPrevious[index];
    // A positive si_code is the kernel's own report of a fault; anything else was sent.
    const bool sent = info->si_code <= 0;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN && sent) return;
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        // The faulting instruction runs again on return and now meets the default action; a sent
        // signal is sent once more and arrives when this handler returns.
        RestoreDefault(signal);
        if (sent) raise(signal);
        return;
    }
    previous.sa_handler(signal);
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
    GuardFrame* frame = tCurrentFrame;
    if (frame && info->si_code > 0) {
        frame->code = WindowsCodeOf(signal, info->si_code);
        tCurrentFrame = frame->outer;
        siglongjmp(frame->jump, 1);
    }
    PassOn(signal, info, context);
}

class Installation {
public:
    Installation() {
        for (int i = 0; i < kFaultSignalCount; ++i) {
            struct sigaction action {};
            action.sa_sigaction = &OnFaultSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            gInstalled[i] = sigaction(kFaultSignals[i], &action, &gPrevious[i]) == 0;
        }
    }
    // Puts back what was there unless someone has installed a handler after the guard's; this
    // module's code is about to go away.
    ~Installation() {
        for (int i = 0; i < kFaultSignalCount; ++i) {
            if (!gInstalled[i]) continue;
            struct sigaction current {};
            if (sigaction(kFaultSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
                current.sa_sigaction == &OnFaultSignal)
                sigaction(kFaultSignals[i], &gPrevious[i], nullptr);
            gInstalled[i] = false;
        }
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
    frame.outer = tCurrentFrame;
    if (sigsetjmp(frame.jump, 1) == 0) {
        tCurrentFrame = &frame;
        body(context);
        tCurrentFrame = frame.outer;
        return 0;
    }
    tCurrentFrame = frame.outer;
    return frame.code;
}

}  // namespace

std::uint32_t RunWithFaultGuard(void (*body)(void*), void* context) noexcept {
    Installation::Ensure();
    AlternateStack stack;
    return RunGuarded(body, context);
}

}  // namespace platform
