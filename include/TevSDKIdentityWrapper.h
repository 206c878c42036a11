/* TevSDKIdentityWrapper: the C interface a host application uses. */
#ifndef TEVSDKIDENTITYWRAPPER_H
#define TEVSDKIDENTITYWRAPPER_H

#include <stddef.h>
#include <stdint.h>

#include "TevSDKIdentityWrapperVersion.h"

#if defined(_WIN32)
#define TEVSDK_CALL __cdecl
#if defined(TEVSDK_BUILDING_LIBRARY)
#define TEVSDK_EXPORT __declspec(dllexport)
#elif defined(TEVSDK_LINKED_IN)
#define TEVSDK_EXPORT
#else
#define TEVSDK_EXPORT __declspec(dllimport)
#endif
#else
#define TEVSDK_CALL
#if defined(TEVSDK_BUILDING_LIBRARY)
#define TEVSDK_EXPORT __attribute__((visibility("default")))
#else
#define TEVSDK_EXPORT
#endif
#endif

/* The helpers below are static functions; inline keeps an unused one from being warned about. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define TEVSDK_INLINE inline
#elif defined(__GNUC__)
#define TEVSDK_INLINE __inline__
#elif defined(_MSC_VER)
#define TEVSDK_INLINE __inline
#else
#define TEVSDK_INLINE
#endif

/* Every value of an answer's "_returnCode": XX(NAME, value, meaning). A code is never
   renumbered; new ones are added last. The IDSDK_ codes from 1001 on are the identity SDK's own,
   passed on unchanged; their names and meanings are those of the embedded stand-in. */
#define TEVSDK_RETURN_CODE_MAP(XX)                                                                \
    XX(OK, 0, "done")                                                                             \
    XX(NO_HANDLER, 2, "no such message")                                                          \
    XX(LIBRARY_FAILURE, 7, "a failure of the library's own or of a back end")                     \
    XX(IDSDK_UNAVAILABLE, 2000, "the identity SDK library is missing or broken")                  \
    XX(IDSDK_NOT_INITIALIZED, 1001, "the identity SDK is not initialised")                        \
    XX(IDSDK_INVALID_ARGUMENT, 1002, "the identity SDK refused an argument")                      \
    XX(IDSDK_BUFFER_TOO_SMALL, 1003, "a text did not fit the largest buffer")                     \
    XX(IDSDK_NOT_SIGNED_IN, 1004, "nobody is signed in")                                          \
    XX(IDSDK_TOKEN_NOT_READY, 1005, "the token is not ready yet")                                 \
    XX(IDSDK_NO_PRODUCT_CONFIG, 1006, "no such product configuration")                            \
    XX(IDSDK_STATE_UNAVAILABLE, 1007, "the identity SDK's state cannot be read or written")       \
    XX(IDSDK_SETTINGS_INVALID, 1008, "the identity SDK's settings are invalid")                   \
    XX(IDSDK_PROFILE_INVALID, 1009, "the sign-in profile is invalid")                             \
    XX(IDSDK_INTERNAL_FAILURE, 1010, "an internal failure of the identity SDK")                   \
    XX(IDSDK_PROVIDER_UNREACHABLE, 1011, "the identity provider cannot be reached")               \
    XX(IDSDK_TLS_CHECK_FAILED, 1012, "the provider's TLS certificate did not pass the checks")    \
    XX(IDSDK_DISCOVERY_INVALID, 1013, "the provider's discovery document or key set is unusable") \
    XX(IDSDK_CONSENT_REFUSED, 1014, "the user refused consent")                                   \
    XX(IDSDK_AUTHORIZATION_REFUSED, 1015, "the provider refused the authorization")               \
    XX(IDSDK_STATE_MISMATCH, 1016, "the sign-in's redirect did not match")                        \
    XX(IDSDK_ID_TOKEN_INVALID, 1017, "the provider's ID token is invalid")                        \
    XX(IDSDK_TOKEN_ENDPOINT_REFUSED, 1018, "the provider's token endpoint refused")               \
    XX(IDSDK_BROWSER_FAILED, 1019, "the browser could not be opened")                             \
    XX(IDSDK_SIGN_IN_TIMED_OUT, 1020, "the sign-in was not completed in time")                    \
    XX(IDSDK_LISTENER_FAILED, 1021, "the sign-in's redirect listener could not be opened")

/* The levels of the log lines a LogCallback receives: XX(NAME, value). */
#define TEVSDK_LOG_LEVEL_MAP(XX) \
    XX(FATAL, 1)                 \
    XX(ERROR, 2)                 \
    XX(WARN, 3)                  \
    XX(INFO, 4)                  \
    XX(DEBUG, 5)                 \
    XX(DEV, 6)

#ifdef __cplusplus
extern "C" {
#endif

/* TEVSDK_OK, TEVSDK_NO_HANDLER, ... */
#define TEVSDK_RETURN_CODE_ENUMERATOR_(name, value, meaning) TEVSDK_##name = value,
typedef enum TevSDK_ReturnCode {
    TEVSDK_RETURN_CODE_MAP(TEVSDK_RETURN_CODE_ENUMERATOR_) TEVSDK_RETURN_CODE_MAP_END_ = -1
} TevSDK_ReturnCode;
#undef TEVSDK_RETURN_CODE_ENUMERATOR_

/* TEVSDK_LOG_FATAL, ... TEVSDK_LOG_DEV */
#define TEVSDK_LOG_LEVEL_ENUMERATOR_(name, value) TEVSDK_LOG_##name = value,
typedef enum TevSDK_LogLevel {
    TEVSDK_LOG_LEVEL_MAP(TEVSDK_LOG_LEVEL_ENUMERATOR_) TEVSDK_LOG_LEVEL_MAP_END_ = 0
} TevSDK_LogLevel;
#undef TEVSDK_LOG_LEVEL_ENUMERATOR_

/* The constant's name without its prefix ("NO_HANDLER"), or NULL for a code not listed. */
static TEVSDK_INLINE const char* TevSDK_ReturnCodeName(int32_t code) {
#define TEVSDK_RETURN_CODE_NAME_CASE_(name, value, meaning) \
    case value:                                             \
        return #name;
    switch (code) { TEVSDK_RETURN_CODE_MAP(TEVSDK_RETURN_CODE_NAME_CASE_) }
#undef TEVSDK_RETURN_CODE_NAME_CASE_
    return NULL;
}

/* What the code means, for a host's own messages, or NULL for a code not listed. */
static TEVSDK_INLINE const char* TevSDK_ReturnCodeMeaning(int32_t code) {
#define TEVSDK_RETURN_CODE_MEANING_CASE_(name, value, meaning) \
    case value:                                                \
        return meaning;
    switch (code) { TEVSDK_RETURN_CODE_MAP(TEVSDK_RETURN_CODE_MEANING_CASE_) }
#undef TEVSDK_RETURN_CODE_MEANING_CASE_
    return NULL;
}

/* "FATAL" ... "DEV", as the library's own log lines name them; "" for 0, "UNKNOWN" otherwise. */
static TEVSDK_INLINE const char* TevSDK_LogLevelName(int32_t level) {
#define TEVSDK_LOG_LEVEL_NAME_CASE_(name, value) \
    case value:                                  \
        return #name;
    switch (level) {
        TEVSDK_LOG_LEVEL_MAP(TEVSDK_LOG_LEVEL_NAME_CASE_)
        case 0:
            return "";
    }
#undef TEVSDK_LOG_LEVEL_NAME_CASE_
    return "UNKNOWN";
}

/* Receives each emitted log message (without decoration) and its level, a TevSDK_LogLevel.
   May be called on several threads at once. */
typedef void(TEVSDK_CALL* LogCallback)(const char* message, int32_t level);

/* The exports' types, for a host that finds them at run time (GetProcAddress, dlsym). */
typedef int32_t(TEVSDK_CALL* PFN_Initialize_TevSDKIdentityWrapper)(void);
typedef int32_t(TEVSDK_CALL* PFN_InitializeEx_TevSDKIdentityWrapper)(const char* configuration);
typedef int32_t(TEVSDK_CALL* PFN_Finalize_TevSDKIdentityWrapper)(void);
typedef char*(TEVSDK_CALL* PFN_ProcessMessage_TevSDKIdentityWrapper)(const char* message, const char* data);
typedef void(TEVSDK_CALL* PFN_FreeMessage_TevSDKIdentityWrapper)(char* answer);

/* Same as InitializeEx_TevSDKIdentityWrapper(NULL). */
TEVSDK_EXPORT int32_t TEVSDK_CALL Initialize_TevSDKIdentityWrapper(void);

/* configuration: JSON text or NULL. Its "logger_fn" member, a hexadecimal string, gives
   the address of a LogCallback. Returns 0, or -1 when the library could not start. */
TEVSDK_EXPORT int32_t TEVSDK_CALL InitializeEx_TevSDKIdentityWrapper(const char* configuration);

/* Tears the library's state down once the calls other threads are making have returned (their
   waits are ended first); calls made meanwhile wait for it. Harmless when repeated. Returns 0. */
TEVSDK_EXPORT int32_t TEVSDK_CALL Finalize_TevSDKIdentityWrapper(void);

/* Sends a named message with JSON data (either may be NULL). Returns a JSON answer that
   carries "_returnCode", or NULL; give it back through FreeMessage_TevSDKIdentityWrapper. */
TEVSDK_EXPORT char* TEVSDK_CALL ProcessMessage_TevSDKIdentityWrapper(const char* message, const char* data);

/* Frees an answer of ProcessMessage_TevSDKIdentityWrapper; NULL is ignored. */
TEVSDK_EXPORT void TEVSDK_CALL FreeMessage_TevSDKIdentityWrapper(char* answer);

#ifdef __cplusplus
}
#endif

#endif /* TEVSDKIDENTITYWRAPPER_H */
