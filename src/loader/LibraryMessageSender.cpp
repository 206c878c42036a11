#include "loader/LibraryMessageSender.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/Logger.h"
#include "json/AccessTokenMask.h"
#include "loader/CodeSignature.h"
#include "platform/FileSystem.h"
#include "platform/FileVersion.h"
#include "platform/HeldFile.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "util/ErrorText.h"
#include "util/Files.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace tev {

namespace {

constexpr std::int32_t kLoadFailed = 1;
constexpr std::uint32_t kNoReturnCode = 2;
constexpr std::uint32_t kNoProcessMessage = 8;
constexpr std::int32_t kLibraryRefused = 12;

constexpr std::uint32_t kPerProcessFolderPriority = 200;
constexpr std::uint32_t kThisLibraryFolderPriority = 1;
constexpr std::uint32_t kHostFolderPriority = 0;

// An initialisation that answered one of these is not tried again.
bool IsFinalInitResult(std::int32_t result) {
    return result == kLoadFailed || result == static_cast<std::int32_t>(kNoProcessMessage) || result == kLibraryRefused;
}

struct LibraryCandidate {
    std::u16string path;
    std::uint64_t version = 0;
    std::uint32_t priority = 0;

    // The best candidate is the greatest: newest, then highest priority, then path.
    friend bool operator<(const LibraryCandidate& a, const LibraryCandidate& b) {
        if (a.version != b.version) return a.version < b.version;
        if (a.priority != b.priority) return a.priority < b.priority;
        return a.path < b.path;
    }
};

void OfferFolder(std::set<LibraryCandidate>& candidates, const std::u16string& folder,
                 const std::u16string& libraryName, std::uint32_t priority) {
    // An empty or relative folder would resolve against the current directory, which is no
    // place to load code from.
    if (folder.empty() || platform::IsRelativePath(folder)) return;
    const std::u16string file = JoinPath(folder, libraryName);
    // Only a file that can be loaded: a named pipe of the library's name must not win the
    // folder over a library of no version elsewhere.
    if (!platform::IsRegularFile(file)) return;
    for (const LibraryCandidate& candidate : candidates)
        if (ComparePaths(candidate.path, file) == 0) return;
    candidates.insert({file, GetFileVersion(file), priority});
}

// Numbers outside the 32-bit range saturate; a value that is not a number counts as missing.
bool ReadReturnCode(const JsonValue& response, std::uint32_t& code) {
    if (!response.HasMember("_returnCode")) return false;
    const JsonValue& member = response.Get("_returnCode");
    if (member.GetKind() != kJsonNumber || std::isnan(member.GetNumber())) return false;
    const double truncated = std::trunc(member.GetNumber());
    std::int32_t value;
    if (truncated <= std::numeric_limits<std::int32_t>::min()) {
        value = std::numeric_limits<std::int32_t>::min();
    } else if (truncated >= std::numeric_limits<std::int32_t>::max()) {
        value = std::numeric_limits<std::int32_t>::max();
    } else {
        value = static_cast<std::int32_t>(truncated);
    }
    code = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

std::string SdkLibraryBaseName(const std::u16string& libraryFileName) {
    std::string base = Utf16ToUtf8(ReplaceExtension(platform::FileNamePart(libraryFileName), std::nullopt));
    if (base.rfind("lib", 0) == 0) base.erase(0, 3);
    return base;
}

LibraryMessageSender::LibraryMessageSender(const std::u16string& libraryFileName) : libraryFileName_(libraryFileName) {
    const std::string suffix = "_" + SdkLibraryBaseName(libraryFileName);
    initializeName_ = "Initialize" + suffix;
    initializeExName_ = "InitializeEx" + suffix;
    finalizeName_ = "Finalize" + suffix;
    processMessageName_ = "ProcessMessage" + suffix;
    freeMessageName_ = "FreeMessage" + suffix;
}

LibraryMessageSender::~LibraryMessageSender() { Unload(); }

std::u16string LibraryMessageSender::FindLibraryDirectory() const {
    const std::u16string libraryName = GetPathRoot(libraryFileName_);
    std::set<LibraryCandidate> candidates;
    const std::int64_t processId = platform::CurrentProcessId();
    OfferFolder(candidates, GetSdkBinPath() + u"_" + Utf8ToUtf16(std::to_string(processId)), libraryName,
                kPerProcessFolderPriority);
    std::u16string thisLibraryFolder = GetThisLibraryFolder();
    OfferFolder(candidates, thisLibraryFolder, libraryName, kThisLibraryFolderPriority);
    OfferFolder(candidates, GetParentPath(GetFolderPath(FolderId::HostExecutable)), libraryName, kHostFolderPriority);
    if (candidates.empty()) return thisLibraryFolder;
    return GetParentPath(candidates.rbegin()->path);
}

std::uint32_t LibraryMessageSender::Send(const std::string& message, const JsonValue& request, JsonValue& response) {
    const std::int32_t loadResult = EnsureLoaded();
    if (loadResult != 0) return static_cast<std::uint32_t>(loadResult);
    std::string answer;
    if (!CallProcessMessage(message, request.ToString().Text(), answer)) return kNoProcessMessage;
    response.Parse(answer);
    std::uint32_t code = 0;
    return ReadReturnCode(response, code) ? code : kNoReturnCode;
}

std::u16string LibraryMessageSender::LoadedFrom() const {
    std::lock_guard guard(mutex_);
    return IsLoaded() ? loadedFrom_ : std::u16string();
}

// The lock is taken even when the library is loaded: the entry points are published together
// with the initialisation, and only under it, so no thread can call into a library that is
// still initialising or about to be unloaded because it refused.
std::int32_t LibraryMessageSender::EnsureLoaded() {
    std::lock_guard guard(mutex_);
    if (IsLoaded()) return 0;
    if (IsFinalInitResult(lastInitResult_)) return lastInitResult_;
    if (LoadFromDirectory(FindLibraryDirectory())) return 0;
    return lastInitResult_ != 0 ? lastInitResult_ : kLoadFailed;
}

bool LibraryMessageSender::LoadFromDirectory(const std::u16string& folder) {
    const std::u16string libraryName = GetPathRoot(libraryFileName_);
    const std::string libraryText = Utf16ToUtf8(libraryName);
    const std::string folderText = Utf16ToUtf8(folder);
    LogMessage(kLogDebug, "Trying to load library %s from %s", libraryText.c_str(), folderText.c_str());
    // A folder already tried keeps its outcome.
    if (!loadedFrom_.empty() && ComparePaths(loadedFrom_, folder) == 0) return IsLoaded();
    if (IsLoaded()) Unload();
    if (!platform::PathExists(folder)) {
        LogMessage(kLogWarn, "Library %s not found %s", libraryText.c_str(), folderText.c_str());
        return false;
    }

    // The shared copy is held from its checks through its load, so that the file loaded is the
    // file checked; its version is the one its signature covers, never its name's. A copy
    // that others may rewrite in place after its check is not used, however it is signed.
    const std::u16string sharedCopy = GetSdkBinPath(libraryName);
    std::optional<platform::HeldFile> shared;
    if (!platform::IsRelativePath(sharedCopy) && platform::PathExists(sharedCopy)) {
        shared.emplace(sharedCopy);
        bool preferred = shared->IsHeld() && platform::ReadEmbeddedFileVersion(shared->HeldPath()) >
                                                 GetFileVersion(JoinPath(folder, libraryName));
        if (preferred && shared->OthersMayChange()) {
            LogMessage(kLogWarn,
                       "Not using the shared copy %s: someone besides this user and the administrator may change it",
                       Utf16ToUtf8(sharedCopy).c_str());
            preferred = false;
        }
        if (preferred && VerifyCertificate(*shared) != kSignatureTrusted) preferred = false;
        if (!preferred) shared.reset();
    }
    // A copy with a ProcessMessage entry point ends the search, even one that refused to run.
    bool found = false;
    if (shared) {
        LogMessage(kLogDebug, "Trying the newer trusted copy %s first", Utf16ToUtf8(sharedCopy).c_str());
        Unload();
        loadedFrom_ = GetParentPath(sharedCopy);
        found = LoadFile(sharedCopy, &*shared);
        shared.reset();
    }
    if (!found) {
        Unload();
        const std::u16string file = JoinPath(folder, libraryFileName_);
        if (platform::PathExists(file)) {
            loadedFrom_ = folder;
            LoadFile(file, nullptr);
        }
    }
    // A copy in the given folder that failed is not tried again; any other failure is.
    if (!IsLoaded() && ComparePaths(loadedFrom_, folder) != 0) loadedFrom_.clear();
    return IsLoaded();
}

bool LibraryMessageSender::LoadFile(const std::u16string& file, platform::HeldFile* held) {
    module_ = held ? platform::LoadHeldModule(*held) : platform::LoadModule(file);
    std::string failure;
    if (!module_) {
        failure = GetErrorText(kThreadLastError);
    } else {
        initialize_ =
            reinterpret_cast<InitializeFunction>(platform::FindModuleSymbol(module_, initializeName_.c_str()));
        initializeEx_ =
            reinterpret_cast<InitializeExFunction>(platform::FindModuleSymbol(module_, initializeExName_.c_str()));
        finalize_ = reinterpret_cast<FinalizeFunction>(platform::FindModuleSymbol(module_, finalizeName_.c_str()));
        processMessage_ =
            reinterpret_cast<ProcessMessageFunction>(platform::FindModuleSymbol(module_, processMessageName_.c_str()));
        // Read before the next lookup can change the thread's last error.
        if (!processMessage_) failure = GetErrorText(kThreadLastError);
        freeMessage_ =
            reinterpret_cast<FreeMessageFunction>(platform::FindModuleSymbol(module_, freeMessageName_.c_str()));
    }
    initialized_ = true;
    const bool hasProcessMessage = processMessage_ != nullptr;
    const std::string fileText = Utf16ToUtf8(file);
    if (hasProcessMessage)
        LogMessage(kLogDebug, "%s load TEV SDK library from %s. %s", "Successfully", fileText.c_str(), "");
    else
        LogMessage(kLogError, "%s load TEV SDK library from %s. %s", "Failed to", fileText.c_str(), failure.c_str());

    if (initializeEx_) {
        lastInitResult_ = initializeEx_(initText_.c_str());
    } else if (initialize_) {
        lastInitResult_ = initialize_();
    }
    // A library that refused to run, or that cannot be sent anything, is not kept: it got its
    // Initialize, so it gets its Finalize.
    if (lastInitResult_ == kLibraryRefused && IsLoaded()) {
        Unload();
    } else if (!hasProcessMessage) {
        ReleaseModule();
    }
    return hasProcessMessage;
}

bool LibraryMessageSender::CallProcessMessage(const std::string& message, const std::string& request,
                                              std::string& answer) {
    answer.clear();
    if (!processMessage_) return false;
    const bool logDev = IsLogEnabled(kLogDev);
    if (logDev)
        LogMessage(kLogDev, "CallProcessMessage: %s, data: %s", message.c_str(), MaskAccessTokens(request).c_str());
    char* result = processMessage_(message.c_str(), request.c_str());
    if (result) answer = result;
    if (logDev)
        LogMessage(kLogDev, "CallProcessMessage: %s, result: %s", message.c_str(), MaskAccessTokens(answer).c_str());
    // The library frees its own memory, null included.
    if (freeMessage_) freeMessage_(result);
    return true;
}

void LibraryMessageSender::Unload() {
    if (!IsLoaded()) return;
    ReleaseModule();
    loadedFrom_.clear();
}

void LibraryMessageSender::ReleaseModule() {
    const bool owed = initialized_;
    initialized_ = false;
    if (module_) {
        if (owed && finalize_) finalize_();
        platform::UnloadModule(module_);
    }
    module_ = nullptr;
    initialize_ = nullptr;
    initializeEx_ = nullptr;
    finalize_ = nullptr;
    processMessage_ = nullptr;
    freeMessage_ = nullptr;
}

}  // namespace tev
