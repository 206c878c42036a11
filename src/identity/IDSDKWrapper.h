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
// The SDK's answers that a buffer is too small for its text, and that nobody is signed in (yet).
constexpr std::int32_t kIdsdkBufferTooSmall = 1003;
constexpr std::int32_t kIdsdkNotSignedIn = 1004;
// The largest buffer handed to the SDK for a text: one that answers 1003 is doubled up to this.
constexpr std::int32_t kIdsdkLargestBuffer = 65536;

constexpr std::int32_t kIdsdkBooleanInitialized = 1;
constexpr std::int32_t kIdsdkBooleanSignedIn = 2;

// The binding of the identity SDK library: one process-wide library caller and one thin
// operation per SDK function. Every operation loads the library on demand; a processor fault
// inside the SDK leaves an operation as a SystemException. Concurrent requests call the SDK
// concurrently; only its initialisation and de-initialisation are serialised.
class IDSDKWrapper {
public:
    // The process-wide caller, kept until this library is unloaded; with load, loads the SDK
    // first when none is loaded, from the folder LibraryMessageSender::FindLibraryDirectory
    // chooses. A failed load is not reported here: the calls that follow find no functions.
    static LibraryCFunctionCaller* GetInstance(bool load);

    // Any non-zero byte is true; false when the function is missing.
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

    // A request that uses the SDK runs between these two. The SDK that this library initialised
    // stays initialised, with its product configurations, while any request runs, and the end of
    // the last one de-initialises it; an SDK initialised by someone else is never de-initialised
    // here. EndRequest may leave with a SystemException (a fault inside the SDK).
    static void BeginRequest();
    static void EndRequest();

    // Prepares the SDK unless this library has done so already (or someone else initialised
    // it): both product configurations and the server "helvix_env" names. 0, 7, 2000 or the
    // SDK's failure code; nothing is undone on a failure (the end of the requests
    // de-initialises), and the next Init completes what is missing.
    static std::int32_t Init(const JsonValue& request);

    // The signed-in user and, when the request asks, an access token. The answer is emptied
    // first. 0, or the failure code of Init or of idsdk_get_user_info.
    static std::int32_t GetUserID(JsonValue& answer);
    // Starts a sign-in (or with "logged_in" false a sign-out), waits for it, and answers as
    // GetUserID; "_cancel" ends the waits that are running instead. A sign-in or sign-out the
    // SDK refuses, or reports failed while it is waited for, gives its failure code (a failed
    // sign-in still answers the user as GetUserID does, and GetUserID's own failure code comes
    // first).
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
// milliseconds; outside 1 to 15 000 it is 15 000) passes; a buffer too small is doubled at
// once. The code of the last poll.
std::int32_t FetchAccessToken(BufferPool& pool, JsonValue& answer, std::int64_t maximumWait);

// Waits until the signed-in state differs from signingOut's opposite (a sign-in is complete
// when someone is signed in), the SDK reports the change failed (its user query answers a
// failure other than "nobody signed in"), the limit passes (negative: none) or a cancel
// arrives. The SDK's failure code, else 0.
std::int32_t WaitForLoginChange(bool signingOut, std::int64_t limitMilliseconds);

}  // namespace tev
