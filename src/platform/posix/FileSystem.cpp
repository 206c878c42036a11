/*
 * Answers questions about paths and creates folders, mostly through StatAt with flags 0, which
 * follows symbolic links. A dangling link therefore counts as absent, and a link to a folder
 * counts as a folder. Empty paths are turned away before a stat is tried.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/ErrnoError.h"
#include "platform/posix/FileStat.h"
#include "platform/posix/NativePath.h"

namespace platform {

const char16_t kPathSeparator = u'/';

std::u16string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = (folder && *folder) ? folder : "/tmp";
    // The length is counted in native bytes, before conversion; a longer path gives an empty
    // result, not a cut one.
    if (path.size() > 260) return {};
    return FromNativePath(path);
}

bool PathExists(const std::u16string& path) {
    FileStat stat;
    return !path.empty() && StatAt(AT_FDCWD, ToNativePath(path).c_str(), 0, stat);
}

bool IsFolder(const std::u16string& path) {
    FileStat stat;
    return !path.empty() && StatAt(AT_FDCWD, ToNativePath(path).c_str(), 0, stat) && stat.isFolder;
}

bool IsRegularFile(const std::u16string& path) {
    FileStat stat;
    return !path.empty() && StatAt(AT_FDCWD, ToNativePath(path).c_str(), 0, stat) && stat.isRegular;
}

bool CreateFolderTree(const std::u16string& path) {
    if (path.empty()) return false;
    const std::string target = ToNativePath(path);
    std::size_t end = 0;
    while (end != std::string::npos) {
        // Searching from end + 1 skips a leading slash: "/a/b" makes "/a", then "/a/b", and npos
        // ends the loop after the full path.
        end = target.find('/', end + 1);
        const std::string folder = target.substr(0, end);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            RecordErrnoAsLastError();
            return false;
        }
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the result is checked.
    return IsFolder(path);
}

// The root is the folder that is its own parent: the same file as "/".
bool IsVolumeRoot(const std::u16string& path) {
    FileStat folder;
    FileStat root;
    return !path.empty() && StatAt(AT_FDCWD, ToNativePath(path).c_str(), 0, folder) && folder.isFolder &&
           StatAt(AT_FDCWD, "/", 0, root) && folder.device == root.device && folder.inode == root.inode;
}

bool GetVolumeCapacity(const std::u16string& path, std::uint64_t& bytes) {
    struct statvfs volume {};
    if (statvfs(ToNativePath(path).c_str(), &volume) != 0) {
        RecordErrnoAsLastError();
        return false;
    }
    // f_blocks counts units of f_frsize, not f_bsize; widening first keeps the product in 64 bits.
    bytes = static_cast<std::uint64_t>(volume.f_blocks) * volume.f_frsize;
    return true;
}

}  // namespace platform
