// A C host with a fault handler of its own, installed before it loads the library, as crash
// reporters and runtimes do. The library's fault guard is put in place by an identity SDK
// request (its handlers are installed before the SDK is looked for, found or not); then the
// host faults where no guard applies, and its handler must see the fault as the kernel would
// have delivered it.
//   tev-signal-chain-host reset-hand LIBRARY     a handler installed with SA_RESETHAND runs for
//                                                the first fault and prints "handled 1"; the
//                                                second fault meets the default action (the
//                                                host dies of SIGSEGV)
//   tev-signal-chain-host no-defer LIBRARY       a handler installed with SA_NODEFER faults again
//                                                inside itself and recovers: exit 42
//   tev-signal-chain-host unload-in-load-order LIBRARY LIBRARY
//   tev-signal-chain-host unload-in-reverse-order LIBRARY LIBRARY
//                                                two copies loaded and used, unloaded in that
//                                                order; the host's next fault reaches its
//                                                handler: exit 42
//   tev-signal-chain-host side-by-side LIBRARY LIBRARY
//                                                two copies loaded at once, each used: exit 0
// Exit 2 for a usage error or a library that does not load, 3 when a copy does not answer,
// 5 when a fault came back to the host's handler that should not have.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kHostHandlerStatus = 42 };

typedef int32_t (*InitializeFunction)(void);
typedef int32_t (*FinalizeFunction)(void);
typedef char* (*ProcessMessageFunction)(const char*, const char*);
typedef void (*FreeMessageFunction)(char*);

struct Copy {
    void* module;
    FinalizeFunction finalize;
};

// Out of the sanitizers' sight, whose checks would stop the program before the fault.
__attribute__((noinline, no_sanitize("address", "undefined"))) static void WriteThroughNull(void) {
    volatile int* volatile target = NULL;
    *target = 1;
}

// Loads a copy, initialises it and sends it a request that puts its fault guard in place.
static int LoadAndUse(const char* path, struct Copy* copy) {
    copy->module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!copy->module) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 2;
    }
    InitializeFunction initialize = (InitializeFunction)dlsym(copy->module, "Initialize_TevSDKIdentityWrapper");
    copy->finalize = (FinalizeFunction)dlsym(copy->module, "Finalize_TevSDKIdentityWrapper");
    ProcessMessageFunction processMessage =
        (ProcessMessageFunction)dlsym(copy->module, "ProcessMessage_TevSDKIdentityWrapper");
    FreeMessageFunction freeMessage = (FreeMessageFunction)dlsym(copy->module, "FreeMessage_TevSDKIdentityWrapper");
    if (!initialize || !copy->finalize || !processMessage || !freeMessage) {
        fprintf(stderr, "%s lacks the exports\n", path);
        return 2;
    }
    if (initialize() != 0) return 3;
    char* answer = processMessage("GetUserID", "{\"idsdk\": true}");
    const int answered = answer && strstr(answer, "_returnCode") != NULL;
    freeMessage(answer);
    return answered ? 0 : 3;
}

static void Unload(struct Copy* copy) {
    copy->finalize();
    dlclose(copy->module);
}

static volatile sig_atomic_t gHandled;
static sigjmp_buf gBackToMain;
static sigjmp_buf gInsideHandler;

static void ExitFromHandler(int signal) {
    (void)signal;
    _exit(kHostHandlerStatus);
}

static void CountAndGoBack(int signal) {
    (void)signal;
    ++gHandled;
    siglongjmp(gBackToMain, 1);
}

// Faults again inside itself, which only SA_NODEFER lets through to itself, and recovers.
static void FaultAgainInside(int signal) {
    (void)signal;
    if (gHandled == 1) {
        gHandled = 2;
        siglongjmp(gInsideHandler, 1);
    }
    gHandled = 1;
    if (sigsetjmp(gInsideHandler, 0) == 0) WriteThroughNull();
    siglongjmp(gBackToMain, 1);
}

static void InstallHostHandler(void (*handler)(int), unsigned flags) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = (int)flags;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, NULL);
}

static int ResetHand(const char* library) {
    InstallHostHandler(&CountAndGoBack, SA_RESETHAND);
    struct Copy copy;
    const int loaded = LoadAndUse(library, &copy);
    if (loaded != 0) return loaded;
    if (sigsetjmp(gBackToMain, 1) == 0) WriteThroughNull();
    printf("handled %d\n", (int)gHandled);
    fflush(stdout);
    if (gHandled != 1) return 5;
    if (sigsetjmp(gBackToMain, 1) == 0) WriteThroughNull();
    return 5;
}

static int NoDefer(const char* library) {
    InstallHostHandler(&FaultAgainInside, SA_NODEFER);
    struct Copy copy;
    const int loaded = LoadAndUse(library, &copy);
    if (loaded != 0) return loaded;
    if (sigsetjmp(gBackToMain, 1) == 0) WriteThroughNull();
    // Ends as its handler would: how a library left loaded is finalised at exit is not this
    // host's concern.
    _exit(gHandled == 2 ? kHostHandlerStatus : 5);
}

static int TwoCopies(const char* first, const char* second, const char* order) {
    struct Copy copies[2];
    int loaded = LoadAndUse(first, &copies[0]);
    if (loaded == 0) loaded = LoadAndUse(second, &copies[1]);
    if (loaded != 0) return loaded;
    if (strcmp(order, "side-by-side") == 0) {
        Unload(&copies[0]);
        Unload(&copies[1]);
        return 0;
    }
    const int firstOut = strcmp(order, "unload-in-load-order") == 0 ? 0 : 1;
    Unload(&copies[firstOut]);
    Unload(&copies[1 - firstOut]);
    WriteThroughNull();
    return 5;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "reset-hand") == 0) return ResetHand(argv[2]);
    if (argc == 3 && strcmp(argv[1], "no-defer") == 0) return NoDefer(argv[2]);
    if (argc == 4) {
        if (strcmp(argv[1], "side-by-side") != 0) InstallHostHandler(&ExitFromHandler, 0);
        return TwoCopies(argv[2], argv[3], argv[1]);
    }
    fputs(
        "Usage: tev-signal-chain-host reset-hand|no-defer LIBRARY\n"
        "       tev-signal-chain-host unload-in-load-order|unload-in-reverse-order|side-by-side LIBRARY LIBRARY\n",
        stderr);
    return 2;
}
