#include "platform/DirectorySearch.h"

#include <dirent.h>
#include <fcntl.h>

#include "platform/posix/ErrnoError.h"
#include "platform/posix/FileStat.h"
#include "platform/posix/NativePath.h"

namespace platform {

struct DirectorySearch::Native {
    DIR* folder = nullptr;
};

DirectorySearch::DirectorySearch(const std::u16string& folder) : native_(std::make_unique<Native>()) {
    if (folder.empty()) return;
    native_->folder = opendir(ToNativePath(folder).c_str());
    if (!native_->folder) RecordErrnoAsLastError();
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
    if (!StatAt(folder, found->d_name, AT_SYMLINK_NOFOLLOW, stat)) return true;
    entry.isLink = stat.isLink;
    if (stat.isLink) StatAt(folder, found->d_name, 0, stat);
    entry.isFolder = stat.isFolder;
    entry.size = stat.isFolder ? 0 : stat.size;
    entry.times = stat.times;
    return true;
}

}  // namespace platform
