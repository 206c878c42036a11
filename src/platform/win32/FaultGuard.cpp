// A vectored exception handler, first in the chain, acts only on a thread that is inside a
// guard: it moves the faulting thread to a landing function that long-jumps back to the guard.
// Throwing or unwinding from the faulting context itself does not work with mingw-w64.
#include "platform/FaultGuard.h"

#include <windows.h>

namespace platform {

namespace {

struct GuardFrame {
    void* jump[5];  // __builtin_setjmp's buffer
    GuardFrame* outer;
    volatile std::uint32_t code;
};

bool IsProcessorFault(DWORD code) {
    switch (code) {
        case kFaultAccessViolation:
        case kFaultInPageError:
        case kFaultIllegalInstruction:
        case kFaultPrivilegedInstruction:
        case kFaultIntegerDivideByZero:
        case kFaultIntegerOverflow:
        case kFaultDatatypeMisalignment:
            return true;
        default:
            return false;
    }
}

// Native thread-local storage: mingw's thread_local may allocate on a thread's first use,
// which a handler that runs for every thread's faults must not do.
class Installation {
public:
    Installation() {
        slot_ = TlsAlloc();
        if (slot_ != TLS_OUT_OF_INDEXES) handler_ = AddVectoredExceptionHandler(1, &Installation::OnException);
    }
    ~Installation() {
        if (handler_) RemoveVectoredExceptionHandler(handler_);
        if (slot_ != TLS_OUT_OF_INDEXES) TlsFree(slot_);
        slot_ = TLS_OUT_OF_INDEXES;
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    bool IsReady() const { return handler_ != nullptr; }
    GuardFrame* Current() const { return static_cast<GuardFrame*>(TlsGetValue(slot_)); }
    void SetCurrent(GuardFrame* frame) const { TlsSetValue(slot_, frame); }

    static Installation& Get() {
        static Installation installation;
        return installation;
    }

private:
    static LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers);

    static DWORD slot_;
    PVOID handler_ = nullptr;
};

DWORD Installation::slot_ = TLS_OUT_OF_INDEXES;

// Entered in place of the faulting instruction, with the frame in the first argument register.
[[noreturn]] void LandAfterFault(GuardFrame* frame) { __builtin_longjmp(frame->jump, 1); }

LONG CALLBACK Installation::OnException(EXCEPTION_POINTERS* pointers) {
    if (slot_ == TLS_OUT_OF_INDEXES || !IsProcessorFault(pointers->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    // TlsGetValue clears the thread's last error, which belongs to whoever faulted.
    const DWORD lastError = GetLastError();
    auto* frame = static_cast<GuardFrame*>(TlsGetValue(slot_));
    SetLastError(lastError);
    if (!frame) return EXCEPTION_CONTINUE_SEARCH;
    frame->code = pointers->ExceptionRecord->ExceptionCode;
    // Leave the guard now, so that a fault in the landing itself goes to the outer guard or on.
    TlsSetValue(slot_, frame->outer);
    SetLastError(lastError);
    CONTEXT* context = pointers->ContextRecord;
    // Below the faulting stack pointer everything is free (no red zone on x64): room for the
    // landing's home space, aligned as right after a call.
    context->Rsp = ((context->Rsp - 256) & ~static_cast<DWORD64>(15)) - 8;
    context->Rcx = reinterpret_cast<DWORD64>(frame);
    context->Rip = reinterpret_cast<DWORD64>(&LandAfterFault);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

std::uint32_t RunWithFaultGuard(void (*body)(void*), void* context) noexcept {
    const Installation& installation = Installation::Get();
    if (!installation.IsReady()) {
        body(context);
        return 0;
    }
    GuardFrame frame{};
    frame.outer = installation.Current();
    if (__builtin_setjmp(frame.jump) == 0) {
        installation.SetCurrent(&frame);
        body(context);
        installation.SetCurrent(frame.outer);
        return 0;
    }
    installation.SetCurrent(frame.outer);
    return frame.code;
}

}  // namespace platform
