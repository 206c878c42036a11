#include "loader/LibraryCFunctionCaller.h"

#include "core/Logger.h"
#include "platform/LastError.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "util/ErrorText.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

// A name that resolves to no full path is not looked for anywhere, and fails like a missing file.
platform::ModuleHandle NoModuleForUnresolvedName() {
    platform::SetThreadLastError(platform::kModuleNotFound, "not a full path, and this library's folder is unknown");
    return nullptr;
}

}  // namespace

struct LibraryCFunctionCaller::Library {
    platform::ModuleHandle module = nullptr;
    std::u16string path;
    // Both guarded by the caller's callsMutex_.
    std::size_t callsInFlight = 0;
    bool freeWhenCallsLeave = false;
};

// A plain pointer: a thread_local with a destructor would keep this library loaded (glibc
// unloads a library only once every thread that ran such a destructor of it has ended).
thread_local const LibraryCFunctionCaller::CallInFlight* LibraryCFunctionCaller::innermostCall_ = nullptr;

LibraryCFunctionCaller::LibraryCFunctionCaller() { Load(nullptr); }

LibraryCFunctionCaller::~LibraryCFunctionCaller() {
    Unload();
    // A library let go from inside a call is freed by that call, which still needs this object.
    std::unique_lock lock(callsMutex_);
    callsLeft_.wait(lock, [this] { return librariesHeld_ == 0 || platform::ProcessIsExiting(); });
}

std::int32_t LibraryCFunctionCaller::Load(const char* path) {
    std::u16string text = Utf8ToUtf16(path ? path : "");
    // Anything but a full path ("C:x" and "\x" included) is a name under this library's folder.
    bool resolved = true;
    if (!text.empty() && !platform::IsFullPath(text)) {
        const std::u16string underThisLibrary = ResolveAgainstFolder(GetThisLibraryFolder(), text);
        resolved = !underThisLibrary.empty();
        if (resolved) text = underThisLibrary;
    }
    std::lock_guard load(loadMutex_);
    {
        std::lock_guard guard(mutex_);
        if (ComparePaths(text, path_) == 0) return 0;
    }
    Release(Detach());
    if (text.empty()) return 0;

    // Calls that come meanwhile wait for the new library rather than find none.
    std::lock_guard guard(mutex_);
    path_ = text;
    // A fault handler the library installs for its own faults must come before the guard's.
    platform::InstallFaultGuard();
    const platform::ModuleHandle module = resolved ? platform::LoadModule(path_) : NoModuleForUnresolvedName();
    // Read before anything else can change the thread's last error.
    const std::string failure = module ? std::string() : GetErrorText(kThreadLastError);
    if (module) {
        library_ = new Library{module, path_};
        std::lock_guard calls(callsMutex_);
        ++librariesHeld_;
    }
    // The caller outlives the singletons (it is torn down after finalisation), so it only logs
    // through a logger that already exists.
    const std::string pathText = Utf16ToUtf8(path_);
    if (module)
        LogMessageIfLoggerExists(kLogDebug, "LibraryCFunctionCaller: %s load TEV SDK library from %s. %s",
                                 "Successfully", pathText.c_str(), "");
    else
        LogMessageIfLoggerExists(kLogError, "LibraryCFunctionCaller: %s load TEV SDK library from %s. %s", "Failed to",
                                 pathText.c_str(), failure.c_str());
    return module ? 0 : 1;
}

void LibraryCFunctionCaller::Unload() {
    std::lock_guard load(loadMutex_);
    Release(Detach());
}

LibraryCFunctionCaller::Library* LibraryCFunctionCaller::Detach() {
    std::lock_guard guard(mutex_);
    Library* library = library_;
    library_ = nullptr;
    path_.clear();
    functions_.clear();
    return library;
}

void LibraryCFunctionCaller::Release(Library* library) {
    if (!library) return;
    std::unique_lock lock(callsMutex_);
    if (ThisThreadIsInside(library)) {
        library->freeWhenCallsLeave = true;
        return;
    }
    // Threads that a process exit has ended never leave their calls; the system frees the
    // library with the process.
    callsLeft_.wait(lock, [library] { return library->callsInFlight == 0 || platform::ProcessIsExiting(); });
    if (library->callsInFlight != 0) return;
    lock.unlock();
    Free(library);
}

void LibraryCFunctionCaller::Free(Library* library) {
    LogMessageIfLoggerExists(kLogDebug, "LibraryCFunctionCaller: Unloading %p %s", library->module,
                             Utf16ToUtf8(library->path).c_str());
    platform::UnloadModule(library->module);
    delete library;
    // Notified under the lock, so a destructor that waits for this cannot end before it is done.
    std::lock_guard lock(callsMutex_);
    --librariesHeld_;
    callsLeft_.notify_all();
}

bool LibraryCFunctionCaller::ThisThreadIsInside(const Library* library) const {
    for (const CallInFlight* call = innermostCall_; call; call = call->outer_)
        if (call->library_ == library) return true;
    return false;
}

LibraryCFunctionCaller::CallInFlight::CallInFlight(LibraryCFunctionCaller& caller, const char* name) : caller_(caller) {
    {
        std::lock_guard guard(caller.mutex_);
        if (caller.library_ && name) {
            auto found = caller.functions_.find(name);
            if (found != caller.functions_.end()) {
                address_ = found->second;
            } else {
                address_ = platform::FindModuleSymbol(caller.library_->module, name);
                if (address_) caller.functions_.emplace(name, address_);
            }
        }
        if (address_) {
            library_ = caller.library_;
            std::lock_guard calls(caller.callsMutex_);
            ++library_->callsInFlight;
        }
    }
    if (!address_) {
        LogMessageIfLoggerExists(kLogError, "LibraryCFunctionCaller: %s not found", name ? name : "");
        return;
    }
    outer_ = innermostCall_;
    innermostCall_ = this;
}

LibraryCFunctionCaller::CallInFlight::~CallInFlight() {
    if (!library_) return;
    innermostCall_ = outer_;
    bool free = false;
    {
        std::lock_guard calls(caller_.callsMutex_);
        if (--library_->callsInFlight == 0) {
            free = library_->freeWhenCallsLeave;
            caller_.callsLeft_.notify_all();
        }
    }
    if (free) caller_.Free(library_);
}

bool LibraryCFunctionCaller::IsLoaded() const {
    std::lock_guard guard(mutex_);
    return library_ != nullptr;
}

std::u16string LibraryCFunctionCaller::GetPath() const {
    std::lock_guard guard(mutex_);
    return path_;
}

}  // namespace tev
