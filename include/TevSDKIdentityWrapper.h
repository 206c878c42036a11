/* TevSDKIdentityWrapper: the C interface a host application uses. */
#ifndef TEVSDKIDENTITYWRAPPER_H
#define TEVSDKIDENTITYWRAPPER_H

#include <stdint.h>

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

#ifdef __cplusplus
extern "C" {
#endif

/* Receives each emitted log message (without decoration) and its level: 1 FATAL,
   2 ERROR, 3 WARN, 4 INFO, 5 DEBUG, 6 DEV. May be called on several threads at once. */
typedef void(TEVSDK_CALL* LogCallback)(const char* message, int32_t level);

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
