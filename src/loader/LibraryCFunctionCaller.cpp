#include "loader/LibraryCFunctionCaller.h"

#include <mutex>

#include "core/Logger.h"
#include "platform/LastError.h"
#include "platform/PathText.h"
#include "util/ErrorText.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace {

// The caller outlives the singletons (it is torn down in the static clean-up), so it only
// logs through a logger that already exists.
Logger* ExistingLogger() { return Logger::GetLogger(kSingletonGetExisting); }

std::u16string ThisLibraryFolder() { return GetParentPath(GetFolderPath(FolderId::ThisLibrary)); }

// A name that resolves to no full path is not looked for anywhere, and fails like a missing file.
platform::ModuleHandle NoModuleForUnresolvedName() {
    constexpr std::uint32_t kModuleNotFound = 126;
    platform::SetThreadLastError(kModuleNotFound, "not a full path, and this library's folder is unknown");
    return nullptr;
}

}  // namespace

LibraryCFunctionCaller::LibraryCFunctionCaller() { Load(nullptr); }

LibraryCFunctionCaller::~LibraryCFunctionCaller() { Unload(); }

std::int32_t LibraryCFunctionCaller::Load(const char* path) {
    std::u16string text = Utf8ToUtf16(path ? path : "");
    // Anything but a full path ("C:x" and "\x" included) is a name under this library's folder.
    bool resolved = true;
    if (!text.empty() && !platform::IsFullPath(text)) {
        const std::u16string underThisLibrary = ResolveAgainstFolder(ThisLibraryFolder(), text);
        resolved = !underThisLibrary.empty();
        if (resolved) text = underThisLibrary;
    }
    std::lock_guard guard(mutex_);
    if (ComparePaths(text, path_) == 0) return 0;
    UnloadLocked();
    path_ = text;
    if (path_.empty()) return 0;
    module_ = resolved ? platform::LoadModule(path_) : NoModuleForUnresolvedName();
    // Read before anything else can change the thread's last error.
    const std::string failure = module_ ? std::string() : GetErrorText(kThreadLastError);
    if (Logger* logger = ExistingLogger()) {
        const std::string pathText = Utf16ToUtf8(path_);
        if (module_)
            logger->Log(kLogDebug, "LibraryCFunctionCaller: %s load TEV SDK library from %s. %s", "Successfully",
                        pathText.c_str(), "");
        else
            logger->Log(kLogError, "LibraryCFunctionCaller: %s load TEV SDK library from %s. %s", "Failed to",
                        pathText.c_str(), failure.c_str());
    }
    return module_ ? 0 : 1;
}

void LibraryCFunctionCaller::Unload() {
    std::lock_guard guard(mutex_);
    UnloadLocked();
}

void LibraryCFunctionCaller::UnloadLocked() {
    if (module_) {
        if (Logger* logger = ExistingLogger())
            logger->Log(kLogDebug, "LibraryCFunctionCaller: Unloading %p %s", module_, Utf16ToUtf8(path_).c_str());
        platform::UnloadModule(module_);
    }
    module_ = nullptr;
    path_.clear();
    functions_.clear();
}

void* LibraryCFunctionCaller::Resolve(const char* name) {
    void* address = nullptr;
    {
        std::lock_guard guard(mutex_);
        const std::string key = name ? name : "";
        auto found = functions_.find(key);
        if (found != functions_.end()) {
            address = found->second;
        } else if (module_ && name) {
            address = platform::FindModuleSymbol(module_, name);
            if (address) functions_.emplace(key, address);
        }
    }
    if (!address) {
        if (Logger* logger = ExistingLogger())
            logger->Log(kLogError, "LibraryCFunctionCaller: %s not found", name ? name : "");
    }
    return address;
}

bool LibraryCFunctionCaller::IsLoaded() const {
    std::lock_guard guard(mutex_);
    return module_ != nullptr;
}

std::u16string LibraryCFunctionCaller::GetPath() const {
    std::lock_guard guard(mutex_);
    return path_;
}
