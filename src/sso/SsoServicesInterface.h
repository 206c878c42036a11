#pragma once

// The boundary between this library and the SSO services library. The SSO services library
// exports one C function, QnSSOServices_GetInterface, that hands out a table of plain
// functions: one for each class member this library uses, the object as the first argument.
// Only C types cross it, so a library built with another compiler or C++ ABI is bound through a
// shim built with that compiler that fills this table (docs/sso-services-binding.md).
//
// Rules for both sides:
// - The table lives as long as the library stays loaded.
// - `size` is the number of bytes of the table the library fills. Members are only ever
//   appended, so a member that lies beyond `size`, or is null, is missing from that library.
// - Wide texts are NUL-terminated UTF-16; a text handed in is valid only during the call.
// - No C++ exception leaves a function of the table.

#include <cstdint>

#if defined(_WIN32)
#define QNSSO_EXPORT __declspec(dllexport)
#else
#define QNSSO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Objects of the library, opaque to this side.
struct QnSsoManager;
struct QnSsoConfiguration;
struct QnSsoTokenSpec;
struct QnSsoToken;
struct QnSsoUIManager;

// Signs data for the library: returns the signature's length in bytes, or -1.
typedef int (*QnSsoSignDataCallback)(const char* data, int length, char* signature, int capacity, void* context);

struct QnSsoServicesInterface {
    std::uint32_t size;

    // Quandrel::WebServices::WebServicesManager
    QnSsoManager* (*WebServicesManager_GetInstance)();
    void (*WebServicesManager_SetSupportFileSearchPaths)(const char16_t* paths);
    bool (*WebServicesManager_SetConfiguration)(QnSsoManager* manager, const QnSsoConfiguration* configuration);
    bool (*WebServicesManager_SetServer)(QnSsoManager* manager, std::int32_t server);
    bool (*WebServicesManager_RestoreLogin)(QnSsoManager* manager);
    bool (*WebServicesManager_IsLoggedIn)(const QnSsoManager* manager);
    bool (*WebServicesManager_IsLoginExpired)(const QnSsoManager* manager);
    // Returns 0 on failure; on success the buffer holds the NUL-terminated identifier.
    std::int32_t (*WebServicesManager_GetUserId)(const QnSsoManager* manager, char16_t* buffer, std::int32_t size);
    bool (*WebServicesManager_GetOAuth2AccessToken)(QnSsoManager* manager, const QnSsoTokenSpec* spec,
                                                    QnSsoToken* token, QnSsoSignDataCallback callback,
                                                    bool refreshIfExpired);
    bool (*WebServicesManager_RefreshOAuth2Token)(QnSsoManager* manager, const QnSsoTokenSpec* spec, bool force);
    bool (*WebServicesManager_Logout)(QnSsoManager* manager);

    // Quandrel::WebServices::WebServicesConfiguration
    QnSsoConfiguration* (*WebServicesConfiguration_Create)();
    void (*WebServicesConfiguration_Destroy)(QnSsoConfiguration* configuration);
    void (*WebServicesConfiguration_SetServer)(QnSsoConfiguration* configuration, std::int32_t server);
    void (*WebServicesConfiguration_SetConsumerKey)(QnSsoConfiguration* configuration, const char16_t* text);
    void (*WebServicesConfiguration_SetConsumerSecret)(QnSsoConfiguration* configuration, const char16_t* text);
    void (*WebServicesConfiguration_SetOAuth2ConsumerKey)(QnSsoConfiguration* configuration, const char16_t* text);
    void (*WebServicesConfiguration_SetOAuth2ConsumerSecret)(QnSsoConfiguration* configuration, const char16_t* text);

    // Quandrel::WebServices::OAuth2TokenSpec
    QnSsoTokenSpec* (*OAuth2TokenSpec_Create)(std::int32_t type, const char16_t* scope);
    void (*OAuth2TokenSpec_Destroy)(QnSsoTokenSpec* spec);

    // Quandrel::WebServices::OAuth2Token
    QnSsoToken* (*OAuth2Token_Create)();
    void (*OAuth2Token_Destroy)(QnSsoToken* token);
    bool (*OAuth2Token_IsValid)(const QnSsoToken* token);
    // May be null; valid while the token object lives and is not handed to another call.
    const char16_t* (*OAuth2Token_GetToken)(const QnSsoToken* token);

    // Quandrel::WebServicesUI::WebServicesUIManager
    bool (*WebServicesUIManager_InitializeWithTokenSpec)(const QnSsoTokenSpec* spec);
    bool (*WebServicesUIManager_Initialize)();
    bool (*WebServicesUIManager_IsInitialized)();
    bool (*WebServicesUIManager_Uninitialize)();
    QnSsoUIManager* (*WebServicesUIManager_GetInstance)();
    // Runs the interactive sign-in and returns when it is over.
    bool (*WebServicesUIManager_Login)(QnSsoUIManager* manager);
};

typedef const QnSsoServicesInterface* (*QnSsoGetInterfaceFunction)();

}  // extern "C"

inline constexpr char kSsoServicesEntryPoint[] = "QnSSOServices_GetInterface";
