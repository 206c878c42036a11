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
    static SsoServicesLibrary* const library =
        KeepUntilUnload(new SsoServicesLibrary(JoinPath(GetParentPath(GetFolderPath(FolderId::ThisLibrary)),
                                                        platform::LibraryFileName(kSsoServicesLibraryBaseName)),
                                               StaysLoaded{}));
    return *library;
}

const QnSsoServicesInterface* SsoServicesLibrary::Bind() {
    if (const QnSsoServicesInterface* table = table_.load(std::memory_order_acquire)) return table;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const QnSsoServicesInterface* table = table_.load(std::memory_order_acquire)) return table;
    const std::string path = Utf16ToUtf8(path_);
    if (!module_) {
        std::string reason;
        // A fault handler the library installs for its own faults must come before the guard's.
        platform::InstallFaultGuard();
        module_ = platform::LoadModule(path_, &reason);
        if (!module_) {
            LogMessage(kLogError, "Failed to load the SSO services library %s: %s", path.c_str(), reason.c_str());
            throw SystemException(kDelayLoadModuleNotFound);
        }
    }
    const auto entryPoint =
        reinterpret_cast<QnSsoGetInterfaceFunction>(platform::FindModuleSymbol(module_, kSsoServicesEntryPoint));
    if (!entryPoint) {
        LogMessage(kLogError, "The SSO services library %s has no %s", path.c_str(), kSsoServicesEntryPoint);
        throw SystemException(kDelayLoadProcedureNotFound);
    }
    const QnSsoServicesInterface* table = CallWithFaultGuard([&] { return entryPoint(); });
    if (!table || table->size < sizeof(table->size)) {
        LogMessage(kLogError, "The SSO services library %s hands out no interface", path.c_str());
        throw SystemException(kDelayLoadProcedureNotFound);
    }
    table_.store(table, std::memory_order_release);
    return table;
}

void SsoServicesLibrary::ReportMissingMember(const char* name) const {
    LogMessage(kLogError, "The SSO services library %s lacks %s", Utf16ToUtf8(path_).c_str(), name);
    throw SystemException(kDelayLoadProcedureNotFound);
}

void SsoServicesLibrary::LogFailedRelease(const char* name, std::uint32_t code) noexcept {
    try {
        LogMessage(kLogWarn, "%s failed with 0x%08X", name, static_cast<unsigned>(code));
    } catch (...) {
        // A release that cannot even be logged is dropped.
    }
}

}  // namespace tev
