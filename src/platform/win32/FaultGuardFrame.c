// The guard's frame: excpt.h's __try1 gives this function a scope-table entry for the system's
// __C_specific_handler, so that the system asks TevFaultGuardFilter about every exception that
// the frames below left unhandled, in its search for a handler; a handler found below (the
// callee's own) comes first. When the filter takes the exception, the system unwinds to just
// after __except1. The function has no other handler: GCC's C++ functions that need
// unwinding carry GCC's own, which is why this is C and alone in its file.
#include "platform/win32/FaultGuardFrame.h"

#include <excpt.h>
#include <malloc.h>
#include <windows.h>

unsigned long tevFaultGuardSlot = TLS_OUT_OF_INDEXES;

// The slot holds the pending code in its upper half and, in bit 0, that this thread's stack
// guard was looked after.
#define TEV_SLOT_ARMED ((ULONG_PTR)1)

// GCC's own exceptions (its throw, its unwinding, its forced unwinding: "GCC" under a count)
// pass through: GCC's unwinder raises them to carry the library's C++ exceptions through the
// same frames.
static int IsGccException(DWORD code) {
    return (code & 0x00FFFFFFu) == 0x00474343u && code >= 0x20474343u && code <= 0x22474343u;
}

// Global: the scope table names it to the assembler.
LONG TevFaultGuardFilter(EXCEPTION_POINTERS* pointers, void* establisherFrame) {
    (void)establisherFrame;
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    if (IsGccException(code)) return EXCEPTION_CONTINUE_SEARCH;
    // Set at the frame's entry, so this only writes the thread's slot.
    TlsSetValue(tevFaultGuardSlot, (void*)(((ULONG_PTR)code << 32) | TEV_SLOT_ARMED));
    return EXCEPTION_EXECUTE_HANDLER;
}

// The slot's value without disturbing the thread's last error, which TlsGetValue clears and
// which belongs to the code that was called.
static ULONG_PTR SlotValue(void) {
    const DWORD lastError = GetLastError();
    const ULONG_PTR value = (ULONG_PTR)TlsGetValue(tevFaultGuardSlot);
    SetLastError(lastError);
    return value;
}

__attribute__((noinline)) unsigned long TevRunInFaultGuardFrame(void (*body)(void*), void* context) {
    // A thread's guard page is put back where the system keeps it before the first guarded
    // call (the C runtime's own repair, which does nothing where the guard page is in place):
    // a stack committed whole with its only guard page at its very end, as Wine makes them,
    // leaves no room to report an overflow otherwise.
    if (!(SlotValue() & TEV_SLOT_ARMED)) _resetstkoflw();
    TlsSetValue(tevFaultGuardSlot, (void*)TEV_SLOT_ARMED);
    __try1(TevFaultGuardFilter) body(context);
    __except1;
    const ULONG_PTR value = SlotValue();
    const unsigned long code = (unsigned long)(value >> 32);
    if (code == 0) return 0;
    TlsSetValue(tevFaultGuardSlot, (void*)TEV_SLOT_ARMED);
    // The overflow used up the guard page; without it the next overflow would end the process.
    if (code == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
    return code;
}
