/* A host that uses everything the header offers, built as C89 and as C++98 with every warning an
   error: the header must serve both. It sends one message through the linked library and checks
   the answer against the named codes. */
#include <stdio.h>
#include <string.h>

#include "TevSDKIdentityWrapper.h"

#define COUNT_RETURN_CODE(name, value, meaning) +1
#define COUNT_LOG_LEVEL(name, value) +1

static int failures = 0;

static void Check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "header host: %s\n", what);
        ++failures;
    }
}

/* Every listed code has its own name and a meaning, and no two codes share a value. */
static void CheckReturnCodeTable(void) {
    static const int32_t codes[] = {
#define LIST_RETURN_CODE(name, value, meaning) value,
        TEVSDK_RETURN_CODE_MAP(LIST_RETURN_CODE)
#undef LIST_RETURN_CODE
    };
    const size_t count = 0 TEVSDK_RETURN_CODE_MAP(COUNT_RETURN_CODE);
    size_t i;
    size_t j;
    Check(sizeof codes / sizeof codes[0] == count, "the code table has one entry per code");
    for (i = 0; i < count; ++i) {
        Check(TevSDK_ReturnCodeName(codes[i]) != NULL, "every code has a name");
        Check(TevSDK_ReturnCodeMeaning(codes[i]) != NULL, "every code has a meaning");
        for (j = i + 1; j < count; ++j) Check(codes[i] != codes[j], "no two codes share a value");
    }
    Check(TevSDK_ReturnCodeName(-12345) == NULL, "an unlisted code has no name");
    Check(strcmp(TevSDK_ReturnCodeName(TEVSDK_NO_HANDLER), "NO_HANDLER") == 0, "names lack the prefix");
    Check((0 TEVSDK_LOG_LEVEL_MAP(COUNT_LOG_LEVEL)) == TEVSDK_LOG_DEV, "levels run from 1 to DEV");
    Check(strcmp(TevSDK_LogLevelName(TEVSDK_LOG_WARN), "WARN") == 0, "level names");
}

static void CheckVersion(void) {
    char version[64];
    sprintf(version, "%d.%d.%d.%d", TEVSDK_VERSION_MAJOR, TEVSDK_VERSION_MINOR, TEVSDK_VERSION_PATCH,
            TEVSDK_VERSION_TWEAK);
    Check(strcmp(version, TEVSDK_VERSION_STRING) == 0, "the version macros agree with the version text");
    Check(TEVSDK_VERSION_NUMBER == TEVSDK_VERSION_MAJOR * 10000 + TEVSDK_VERSION_MINOR * 100 + TEVSDK_VERSION_PATCH,
          "the version number");
}

/* The pointer types are the exports' types: the assignments would not compile otherwise. */
static void CheckExports(void) {
    PFN_Initialize_TevSDKIdentityWrapper initialize = Initialize_TevSDKIdentityWrapper;
    PFN_InitializeEx_TevSDKIdentityWrapper initializeEx = InitializeEx_TevSDKIdentityWrapper;
    PFN_Finalize_TevSDKIdentityWrapper finalize = Finalize_TevSDKIdentityWrapper;
    PFN_ProcessMessage_TevSDKIdentityWrapper processMessage = ProcessMessage_TevSDKIdentityWrapper;
    PFN_FreeMessage_TevSDKIdentityWrapper freeMessage = FreeMessage_TevSDKIdentityWrapper;
    char expected[32];
    char* answer;
    (void)initialize;
    Check(initializeEx(NULL) == 0, "the library starts");
    answer = processMessage("NoSuchMessage", "{}");
    Check(answer != NULL, "an answer comes back");
    sprintf(expected, "\"_returnCode\": %d", (int)TEVSDK_NO_HANDLER);
    if (answer != NULL) {
        Check(strstr(answer, expected) != NULL, "an unknown message is answered TEVSDK_NO_HANDLER");
        freeMessage(answer);
    }
    Check(finalize() == 0, "the library finalises");
}

int main(void) {
    CheckReturnCodeTable();
    CheckVersion();
    CheckExports();
    if (failures == 0) puts("header host: every check passed");
    return failures == 0 ? 0 : 1;
}
