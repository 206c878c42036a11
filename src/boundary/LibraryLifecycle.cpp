/*
 * Takes the library down in order: the handler is finalised while the registry still holds it,
 * then the registry itself goes.
 */
#include "boundary/LibraryLifecycle.h"

#include "boundary/TevSDKIdentityWrapperMessageHandler.h"
#include "core/KeptUntilUnload.h"
#include "core/Logger.h"
#include "core/SingletonManager.h"

namespace tev {

std::int32_t FinalizeLibrary() {
    std::int32_t result = 0;
    if (SingletonManager::GetManager(SingletonAccess::kGetExisting)) {
        LogMessageIfLoggerExists(kLogInfo, "Finalize_TevSDKIdentityWrapper called");
        if (auto* handler = TevSDKIdentityWrapperMessageHandler::Get(SingletonAccess::kGetExisting))
            result = handler->Finalize();
    }
    // Runs without a handler too, so that other registered singletons, such as the logger, are
    // shut down.
    SingletonManager::GetManager(SingletonAccess::kDestroy);
    return result;
}

void UnloadLibrary() noexcept {
    try {
        FinalizeLibrary();
    } catch (...) {
    }
    DestroyObjectsKeptUntilUnload();
}

}  // namespace tev
