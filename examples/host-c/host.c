/* A host of the TevSDKIdentityWrapper library: starts it with a log callback, asks who is
   signed in, starts a sign-in, prints both answers and shuts the library down.
   Build it against the installed package with CMake (CMakeLists.txt) or pkg-config
   (Makefile). Run it with the library where the system loader finds it: the installed
   library folder on Linux, this program's folder or PATH on Windows. */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "TevSDKIdentityWrapper.h"

/* The library may call this on several threads at once; one fprintf per line keeps lines whole. */
static void TEVSDK_CALL PrintLogLine(const char* message, int32_t level) {
    if (message == NULL) return;
    size_t length = strlen(message);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r')) --length;
    fprintf(stderr, "log %" PRId32 ": %.*s\n", level, (int)length, message);
}

/* Sends one message and prints its answer; 0 when no answer came back. */
static int Send(const char* message, const char* data) {
    char* answer = ProcessMessage_TevSDKIdentityWrapper(message, data);
    if (answer == NULL) {
        fprintf(stderr, "%s: no answer\n", message);
        return 0;
    }
    printf("%s: %s\n", message, answer);
    FreeMessage_TevSDKIdentityWrapper(answer);
    return 1;
}

int main(void) {
    /* The library takes the callback's address as hexadecimal text under "logger_fn". */
    char configuration[64];
    snprintf(configuration, sizeof configuration, "{\"logger_fn\": \"0x%" PRIxPTR "\"}", (uintptr_t)&PrintLogLine);
    if (InitializeEx_TevSDKIdentityWrapper(configuration) != 0) {
        fputs("the library did not start\n", stderr);
        return 1;
    }

    /* Each answer is JSON with "_returnCode" (0 for success). Add "access_token": true to the
       request to receive a token too; never print or log one. */
    int answered = Send("GetUserID", "{}");
    answered = Send("Login", "{}") && answered;

    Finalize_TevSDKIdentityWrapper();
    return answered ? 0 : 1;
}
