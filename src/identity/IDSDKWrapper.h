#pragma once

#include <cstdint>
#include <string>

#include "identity/IdsdkRecords.h"
#include "json/JsonValue.h"
#include "loader/LibraryCFunctionCaller.h"

namespace tev {

class BufferPool;

// The identity SDK library's base name; platform::LibraryFileName makes its file name.
inline constexpr char16_t kIdentitySdkLibraryBaseName[] = u"QndlIdentitySDK";

// The identity SDK's own success code, and the code this library gives a call that returned
// none (0) or could not be made.
constexpr std::int32_t kIdsdkSuccess = 1000;
constexpr std::int32_t kIdsdkNoCode = 2000;
// Init's code when a product configuration could not be created.
constexpr std::int32_t kIdsdkNoProductConfig = 7;

constexpr std::int32_t kIdsdkBooleanInitialized = 1;
constexpr std::int32_t kIdsdkBooleanSignedIn = 2;

// The binding of the identity SDK library: one process-wide library caller and one thin
// operation per SDK function. Every operation loads the library on demand; a processor fault
// inside the SDK leaves an operation as a SystemException. No lock is taken: concurrent
// requests initialise and call the SDK concurrently.
class IDSDKWrapper {
public:
    // The process-wide caller; with load, loads the SDK first when none is loaded, from the
    // folder LibraryMessageSender::FindLibraryDirectory chooses. A failed load is not reported
    // here: the calls that follow find no functions.
    static LibraryCFunctionCaller* GetInstance(bool load);

    // False when the function is missing.
    static bool GetBoolean(std::int32_t key);
    // For the SDK's functions without parameters that return a code; 2000 for a code of 0, a
    // missing function or an empty name.
    static std::int32_t CallCode(const char* functionName);
    // Null when missing.
    static void* CreateProductConfig(const std::string& clientId);
    // These give 0 when the function is missing (SetServer 2000, also for a code of 0).
    static std::int32_t SetProductConfig(std::int32_t flag, void* config);
    static std::int32_t SetServer(std::int32_t server);
    static std::int32_t GetUserInfo(IdsdkUserInfo* info);
    static std::int32_t GetToken(IdsdkBuffer* token);
    static std::int32_t Logout();

    // Prepares the SDK for one request unless it is initialised already: both product
    // configurations and the server "helvix_env" names. 0, 7, 2000 or the SDK's failure code;
    // nothing is undone on a failure (the request's clean-up de-initialises).
    static std::int32_t Init(const JsonValue& request);

    // The signed-in user and, when the request asks, an access token. The answer is emptied
    // first. 0, or the failure code of Init or of idsdk_get_user_info.
    static std::int32_t GetUserID(JsonValue& answer);
    // Starts a sign-in (or with "logged_in" false a sign-out), waits for it, and answers as
    // GetUserID; "_cancel" ends the waits that are running instead. A sign-in or sign-out the
    // SDK refuses gives its failure code (a refused sign-in still answers the user as GetUserID
    // does, and GetUserID's own failure code comes first).
    static std::int32_t Login(JsonValue& answer);
};

// Ends every running sign-in or sign-out wait at its next poll (a wait clears it as it starts).
void CancelSignInWaits();
bool SignInWaitsCancelled();

// While stopped, every sign-in or sign-out wait, and every token poll after its first look,
// ends at its next poll, also one that starts meanwhile: finalisation waits for the requests
// in flight to end.
void StopRequestWaits(bool stopped);

// Polls idsdk_get_token into the pool's "at" buffer until a token comes or the wait (in
// milliseconds; outside 1 to 15 000 it is 15 000) passes. The code of the last poll.
std::int32_t FetchAccessToken(BufferPool& pool, JsonValue& answer, std::int64_t maximumWait);

// Waits until the signed-in state differs from signingOut's opposite (a sign-in is complete
// when someone is signed in), the limit passes (negative: none) or a cancel arrives. False
// when cancelled.
bool WaitForLoginChange(bool signingOut, std::int64_t limitMilliseconds);

}  // namespace tev
