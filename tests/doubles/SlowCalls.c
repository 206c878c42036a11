/* A library whose calls take their time or call back into the caller, for the tests of
   unloading while a call runs. Plain C with no state, so that nothing keeps it mapped once its
   last reference goes: a call that outlives its library then faults. */
#ifdef _WIN32
#include <windows.h>
#define TEV_SLOW_EXPORT __declspec(dllexport)
#else
#include <time.h>
#define TEV_SLOW_EXPORT __attribute__((visibility("default")))
#endif

static const int kInsideThisLibrary = 0;

static void SleepMilliseconds(int milliseconds) {
#ifdef _WIN32
    Sleep((DWORD)milliseconds);
#else
    struct timespec rest = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0) {
    }
#endif
}

/* Sets *progress to 1 on entry and to 2 just before it returns, so a test sees whether the
   call has left. */
TEV_SLOW_EXPORT int TestSdkSlow_Sleep(int milliseconds, int* progress) {
    if (progress) __atomic_store_n(progress, 1, __ATOMIC_SEQ_CST);
    SleepMilliseconds(milliseconds);
    if (progress) __atomic_store_n(progress, 2, __ATOMIC_SEQ_CST);
    return milliseconds;
}

typedef void (*TestSdkSlowCallback)(void* context, const void* insideLibrary);

/* Calls back with an address inside this library, then returns 7 through this library's code. */
TEV_SLOW_EXPORT int TestSdkSlow_CallBack(TestSdkSlowCallback callback, void* context) {
    if (callback) callback(context, &kInsideThisLibrary);
    return 7;
}
