#pragma once

#include "boundary/LibraryMessageHandler.h"
#include "core/Singleton.h"

namespace tev {

extern const char kMessageHandlerName[];
constexpr std::int32_t kMessageHandlerPriority = 100;

// The library's message handler, kept by the registry; destroying it finalises it. It answers
// "GetUserID" and "Login" (boundary/IdentityRequests.h).
class TevSDKIdentityWrapperMessageHandler : public LibraryMessageHandler, public Singleton {
public:
    TevSDKIdentityWrapperMessageHandler();
    std::int32_t Finalize() override;
    void Shutdown() override;

    // 0 gets or creates the handler (and the registry); 1 returns it only if it exists.
    static TevSDKIdentityWrapperMessageHandler* Get(SingletonAccess access);
};

}  // namespace tev
