#pragma once

// The guard's own frame, in C (FaultGuardFrame.c): a function whose only handler is the
// guard's. The C++ side owns the thread-local slot it reports through.
#ifdef __cplusplus
extern "C" {
#endif

// The native thread-local slot through which the frame's filter hands the landing the code;
// TLS_OUT_OF_INDEXES while there is none.
extern unsigned long tevFaultGuardSlot;

// Runs body(context) inside the guarded frame: 0, or the code of the exception body left
// unhandled. The thread's slot must be set (to any value) before, so that the filter never
// allocates.
unsigned long TevRunInFaultGuardFrame(void (*body)(void*), void* context);

#ifdef __cplusplus
}
#endif
