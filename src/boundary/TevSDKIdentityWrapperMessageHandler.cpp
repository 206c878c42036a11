#include "boundary/TevSDKIdentityWrapperMessageHandler.h"

#include "boundary/IdentityRequests.h"
#include "core/SingletonManager.h"
#include "identity/IDSDKWrapper.h"

namespace tev {

const char kMessageHandlerName[] = "TevSDKIdentityWrapperMessageHandler";

TevSDKIdentityWrapperMessageHandler::TevSDKIdentityWrapperMessageHandler() {
    RegisterHandler("GetUserID", MessageCallable(&tev::HandleGetUserID, static_cast<void*>(this)));
    RegisterHandler("Login", MessageCallable(&tev::HandleLogin, static_cast<void*>(this)));
}

// A sign-in that still waits is told to stop first, so that it ends with an answer instead of
// polling a library that is gone; unloading waits for the calls in flight.
std::int32_t TevSDKIdentityWrapperMessageHandler::Finalize() {
    tev::CancelSignInWaits();
    tev::IDSDKWrapper::GetInstance(false)->Unload();
    return 0;
}

void TevSDKIdentityWrapperMessageHandler::Shutdown() { Finalize(); }

TevSDKIdentityWrapperMessageHandler* TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess access) {
    return GetRegisteredSingleton<TevSDKIdentityWrapperMessageHandler>(
        access == SingletonAccess::kGetOrCreate ? SingletonAccess::kGetOrCreate : SingletonAccess::kGetExisting,
        kMessageHandlerName, kMessageHandlerPriority);
}

}  // namespace tev
