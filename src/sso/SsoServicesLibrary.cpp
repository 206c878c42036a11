/*
 * Loads the SSO services library on demand and caches the function table it hands out. The
 * header's call templates go through Bind, which takes the lock only while no table is stored.
 * Loading, finding the entry point and checking the table happen in that order, and a failure
 * throws with table_ still null, so the next call tries again.
 */
#include "sso/SsoServicesLibrary.h"

#include "core/KeptUntilUnload.h"
#include "core/Logger.h"
#include "platform/LibraryFileName.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

SsoServicesLibrary::SsoServicesLibrary(std::u16string path) : path_(std::move(path)) {}

SsoServicesLibrary::SsoServicesLibrary(std::u16string path, StaysLoaded) : path_(std::move(path)), staysLoaded_(true) {}

SsoServicesLibrary::~SsoServicesLibrary() {
    if (!staysLoaded_) platform::UnloadModule(module_);
}

SsoServicesLibrary& SsoServicesLibrary::BesideThisLibrary() {
    // The static is a plain pointer, initialised once even when several threads arrive together;
    // the object's lifetime is left to KeepUntilUnload.
    static SsoServicesLibrary* const library =
        KeepUntilUnload(new SsoServicesLibrary(JoinPath(GetParentPath(GetFolderPath(FolderId::ThisLibrary)),
                                                        platform::LibraryFileName(kSsoServicesLibraryBaseName)),
                                               StaysLoaded{}));
    return *library;
}

// A failure to bind is not logged here: it leaves with the request it ends, whose one ERROR
// line carries the detail.
const QnSsoServicesInterface* SsoServicesLibrary::Bind() {
    // Pairs with the release store below: a thread that sees the pointer also sees what was
    // written before it was published.
    if (const QnSsoServicesInterface* table = table_.load(std::memory_order_acquire)) return table;
    std::lock_guard<std::mutex> lock(mutex_);
    // Another thread may have finished binding while this one waited for the lock.
    if (const QnSsoServicesInterface* table = table_.load(std::memory_order_acquire)) return table;
    const std::string path = Utf16ToUtf8(path_);
    // A module that loaded is kept when a later step throws, so a retry resumes at the entry point
    // and does not load it twice.
    if (!module_) {
        std::string reason;
        // A fault handler the library installs for its own faults must come before the guard's.
        platform::InstallFaultGuard();
        module_ = platform::LoadModule(path_, &reason);
        if (!module_)
            throw SystemException(kDelayLoadModuleNotFound,
                                  "the SSO services library " + path + " does not load: " + reason);
    }
    const auto entryPoint =
        reinterpret_cast<QnSsoGetInterfaceFunction>(platform::FindModuleSymbol(module_, kSsoServicesEntryPoint));
    if (!entryPoint)
        throw SystemException(kDelayLoadProcedureNotFound,
                              "the SSO services library " + path + " has no " + kSsoServicesEntryPoint);
    const QnSsoServicesInterface* table = CallWithFaultGuard([&] { return entryPoint(); });
    // The size field takes 4 bytes, so a smaller value could not even cover itself. Whether a
    // particular member fits is checked in Resolve when it is called.
    if (!table || table->size < sizeof(table->size))
        throw SystemException(kDelayLoadProcedureNotFound,
                              "the SSO services library " + path + " hands out no interface");
    // Stored only after the checks, since a non-null table_ lets other threads skip the lock.
    table_.store(table, std::memory_order_release);
    return table;
}

void SsoServicesLibrary::ReportMissingMember(const char* name) const {
    throw SystemException(kDelayLoadProcedureNotFound,
                          "the SSO services library " + Utf16ToUtf8(path_) + " lacks " + name);
}

void SsoServicesLibrary::LogFailedRelease(const char* name, std::uint32_t code) noexcept {
    try {
        LogMessage(kLogWarn, "%s failed with 0x%08X", name, static_cast<unsigned>(code));
    } catch (...) {
        // A release that cannot even be logged is dropped.
    }
}

}  // namespace tev
