/*
 * Lists a folder through one open descriptor: the constructor opens it and wraps it in a directory
 * stream, and Next and Identity then look things up relative to that descriptor, not by the path
 * again. If opening fails the stream stays null, and IsOpen, Next and Identity all answer false.
 */
#include "platform/DirectorySearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/ErrnoError.h"
#include "platform/posix/FileStat.h"
#include "platform/posix/NativePath.h"

namespace platform {

struct DirectorySearch::Native {
    DIR* folder = nullptr;
};

DirectorySearch::DirectorySearch(const std::u16string& folder, FinalLink finalLink)
    : native_(std::make_unique<Native>()) {
    if (folder.empty()) return;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (finalLink == FinalLink::Refuse ? O_NOFOLLOW : 0);
    const int descriptor = open(ToNativePath(folder).c_str(), flags);
    if (descriptor < 0) {
        RecordErrnoAsLastError();
        return;
    }
    native_->folder = fdopendir(descriptor);
    if (!native_->folder) {
        RecordErrnoAsLastError();
        // The stream owns the descriptor only once fdopendir succeeds, so here it is closed by
        // hand, after errno has been recorded because close may change it.
        close(descriptor);
    }
}

DirectorySearch::~DirectorySearch() {
    if (native_->folder) closedir(native_->folder);
}

bool DirectorySearch::IsOpen() const { return native_->folder != nullptr; }

bool DirectorySearch::Next(FoundEntry& entry) {
    if (!native_->folder) return false;
    const dirent* found = readdir(native_->folder);
    if (!found) return false;
    entry = FoundEntry{};
    entry.name = FromNativePath(found->d_name);
    // A link is described by what it points to, as Windows describes a folder link as a folder;
    // a dangling link by itself.
    const int folder = dirfd(native_->folder);
    FileStat stat;
    // An entry that cannot be examined, such as one deleted meanwhile, is still reported, with its
    // name and default values.
    if (!StatAt(folder, found->d_name, AT_SYMLINK_NOFOLLOW, stat)) return true;
    // Saved before the next call, which refills stat from the link's target.
    entry.isLink = stat.isLink;
    if (stat.isLink) StatAt(folder, found->d_name, 0, stat);
    entry.isFolder = stat.isFolder;
    entry.size = stat.isFolder ? 0 : stat.size;
    entry.times = stat.times;
    return true;
}

bool DirectorySearch::Identity(FileIdentity& identity) const {
    if (!native_->folder) return false;
    FileStat stat;
    if (!StatAt(dirfd(native_->folder), "", AT_EMPTY_PATH, stat)) return false;
    identity.volume = stat.device;
    identity.index = stat.inode;
    return true;
}

}  // namespace platform
