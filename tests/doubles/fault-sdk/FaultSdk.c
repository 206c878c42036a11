// An identity SDK, under the SDK's file name, whose idsdk_get_user_info does what the test
// asks through fault_sdk_control(action) before it answers the user "fault-sdk-user":
//   "none"              nothing
//   "access-violation"  writes through null
//   "stack-overflow"    recurses until the stack overflows
//   "raise"             (Windows) RaiseException(0xE0000001)
//   "foreign-c++"       (Windows) raises what another compiler's C++ throw raises (0xE06D7363)
// Built twice. This one handles nothing: whatever it raises is left to its caller. The one
// built with TEV_FAULT_SDK_HANDLES_ITS_OWN probes unreadable memory in idsdk_get_user_info and
// recovers by itself, answering the user "probe-survived": on Windows with IsBadReadPtr, which
// handles its own access violation, elsewhere with a SIGSEGV handler it installs when it is
// loaded (going on to the handler that was there before for faults that are not its own).
// Every other function succeeds; the user is signed in. fault_sdk_control answers the action
// now set, or null for one it does not know.
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#define FAULT_SDK_EXPORT __declspec(dllexport)
#else
#include <setjmp.h>
#include <signal.h>
#define FAULT_SDK_EXPORT __attribute__((visibility("default")))
#endif

#ifndef TEV_FAULT_SDK_HANDLES_ITS_OWN
#define TEV_FAULT_SDK_HANDLES_ITS_OWN 0
#endif

enum { kSuccess = 1000, kTooSmall = 1003 };

struct BufferRecord {
    char* data;
    int32_t size;
    int32_t reserved;
};

struct UserInfoRecord {
    uint8_t head[8];
    struct BufferRecord userId;
    uint8_t tail[88];
};

static const char* const kActions[] = {"none", "access-violation", "stack-overflow", "raise", "foreign-c++"};
enum { kActionCount = sizeof kActions / sizeof kActions[0] };
static volatile int gAction;
static int gProductConfig;
static int gInitialised;

// Out of the sanitizers' sight, whose checks would stop the program before the fault.
__attribute__((noinline, no_sanitize("address", "undefined"))) static void WriteThroughNull(void) {
    volatile int* volatile target = NULL;
    *target = 1;
}

// Deeper than any stack: the limit only keeps the compiler from calling the recursion endless.
static volatile unsigned long gDepthLimit = ~0ul;

__attribute__((noinline, no_sanitize("address", "undefined"))) static unsigned long Recurse(unsigned long depth) {
    volatile char frame[256];
    frame[0] = (char)depth;
    if (depth == gDepthLimit) return (unsigned char)frame[0];
    return Recurse(depth + 1) + (unsigned char)frame[0];
}

static void Act(void) {
    switch (gAction) {
        case 1:
            WriteThroughNull();
            break;
        case 2:
            Recurse(0);
            break;
#if defined(_WIN32)
        case 3:
            RaiseException(0xE0000001u, 0, 0, NULL);
            break;
        case 4: {
            // What another compiler's throw raises: its magic number and the thrown object.
            static int thrown = 1;
            ULONG_PTR arguments[4] = {0x19930520u, (ULONG_PTR)&thrown, 0, 0};
            RaiseException(0xE06D7363u, EXCEPTION_NONCONTINUABLE, 4, arguments);
            break;
        }
#endif
        default:
            break;
    }
}

#if TEV_FAULT_SDK_HANDLES_ITS_OWN && !defined(_WIN32)
static struct sigaction gPreviousHandler;
static sigjmp_buf gProbeLanding;
static volatile sig_atomic_t gProbing;

static void OnOwnFault(int signal, siginfo_t* info, void* context) {
    if (gProbing) {
        gProbing = 0;
        siglongjmp(gProbeLanding, 1);
    }
    // Not its own: as the kernel would have gone on without this handler.
    if (gPreviousHandler.sa_flags & SA_SIGINFO) {
        gPreviousHandler.sa_sigaction(signal, info, context);
    } else if (gPreviousHandler.sa_handler != SIG_DFL && gPreviousHandler.sa_handler != SIG_IGN) {
        gPreviousHandler.sa_handler(signal);
    } else {
        struct sigaction fallback;
        memset(&fallback, 0, sizeof fallback);
        fallback.sa_handler = SIG_DFL;
        sigaction(signal, &fallback, NULL);
    }
}

__attribute__((constructor)) static void InstallOwnHandler(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = &OnOwnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &gPreviousHandler);
}

__attribute__((destructor)) static void RemoveOwnHandler(void) { sigaction(SIGSEGV, &gPreviousHandler, NULL); }

// Whether the address cannot be read, found out by reading it.
static int IsUnreadable(const volatile int* address) {
    if (sigsetjmp(gProbeLanding, 1) != 0) return 1;
    // Through a volatile pointer, so that the compiler does not judge the address itself.
    const volatile int* volatile probed = address;
    gProbing = 1;
    (void)*probed;
    gProbing = 0;
    return 0;
}
#elif TEV_FAULT_SDK_HANDLES_ITS_OWN
static int IsUnreadable(const volatile int* address) { return IsBadReadPtr((const void*)address, 4) != 0; }
#endif

static int32_t WriteUser(struct BufferRecord* buffer, const char* user) {
    const size_t length = strlen(user);
    if (!buffer || !buffer->data || buffer->size <= 0 || (size_t)buffer->size <= length) return kTooSmall;
    memcpy(buffer->data, user, length + 1);
    return kSuccess;
}

FAULT_SDK_EXPORT const char* fault_sdk_control(const char* action) {
    for (int i = 0; i < kActionCount; ++i)
        if (action && strcmp(action, kActions[i]) == 0) {
            gAction = i;
            return kActions[i];
        }
    return NULL;
}

FAULT_SDK_EXPORT int32_t idsdk_init(void) {
    gInitialised = 1;
    return kSuccess;
}
FAULT_SDK_EXPORT int32_t idsdk_deinit(void) {
    gInitialised = 0;
    return kSuccess;
}
FAULT_SDK_EXPORT _Bool idsdk_get_boolean(int32_t key) { return key == 1 ? gInitialised != 0 : 1; }
FAULT_SDK_EXPORT void* idsdk_create_product_config(const char* clientId, const char* scope) {
    (void)clientId;
    (void)scope;
    return &gProductConfig;
}
FAULT_SDK_EXPORT int32_t idsdk_set_product_line_name(void* config, const char* text) {
    (void)config;
    (void)text;
    return kSuccess;
}
FAULT_SDK_EXPORT int32_t idsdk_set_product_release_id(void* config, const char* text) {
    (void)config;
    (void)text;
    return kSuccess;
}
FAULT_SDK_EXPORT int32_t idsdk_set_product_build_id(void* config, const char* text) {
    (void)config;
    (void)text;
    return kSuccess;
}
FAULT_SDK_EXPORT int32_t idsdk_set_product_config(int32_t flag, void* config) {
    (void)flag;
    (void)config;
    return kSuccess;
}
FAULT_SDK_EXPORT int32_t idsdk_set_server(int32_t server) {
    (void)server;
    return kSuccess;
}
FAULT_SDK_EXPORT int32_t idsdk_get_user_info(struct UserInfoRecord* info) {
    Act();
#if TEV_FAULT_SDK_HANDLES_ITS_OWN
    if (IsUnreadable((const volatile int*)(uintptr_t)0x10))
        return WriteUser(info ? &info->userId : NULL, "probe-survived");
    return WriteUser(info ? &info->userId : NULL, "probe-read-nothing");
#else
    return WriteUser(info ? &info->userId : NULL, "fault-sdk-user");
#endif
}
FAULT_SDK_EXPORT int32_t idsdk_get_token(struct BufferRecord* token) { return WriteUser(token, "fault-sdk-token"); }
FAULT_SDK_EXPORT int32_t idsdk_login(void) { return kSuccess; }
FAULT_SDK_EXPORT int32_t idsdk_logout(int32_t flags) {
    (void)flags;
    return kSuccess;
}
