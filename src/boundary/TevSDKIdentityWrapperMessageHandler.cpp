#include "boundary/TevSDKIdentityWrapperMessageHandler.h"

#include "core/SingletonManager.h"

const char kMessageHandlerName[] = "TevSDKIdentityWrapperMessageHandler";

TevSDKIdentityWrapperMessageHandler::TevSDKIdentityWrapperMessageHandler() = default;

std::int32_t TevSDKIdentityWrapperMessageHandler::Finalize() { return 0; }

void TevSDKIdentityWrapperMessageHandler::Shutdown() { Finalize(); }

TevSDKIdentityWrapperMessageHandler* TevSDKIdentityWrapperMessageHandler::Get(std::int32_t access) {
    return GetRegisteredSingleton<TevSDKIdentityWrapperMessageHandler>(
        access == kSingletonGetOrCreate ? kSingletonGetOrCreate : kSingletonGetExisting, kMessageHandlerName,
        kMessageHandlerPriority);
}
