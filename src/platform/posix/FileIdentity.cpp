/*
 * Identifies a file by device and inode through StatAt, following links, so paths that reach one
 * file give equal identities; a failure leaves identity untouched.
 */
#include "platform/FileIdentity.h"

#include <fcntl.h>

#include "platform/posix/FileStat.h"
#include "platform/posix/NativePath.h"

namespace platform {

bool GetFileIdentity(const std::u16string& path, FileIdentity& identity) {
    if (path.empty()) return false;
    FileStat stat;
    if (!StatAt(AT_FDCWD, ToNativePath(path).c_str(), 0, stat)) return false;
    identity.volume = stat.device;
    identity.index = stat.inode;
    return true;
}

}  // namespace platform
