#include "platform/HeldFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/ErrnoError.h"
#include "platform/posix/FileStat.h"
#include "platform/posix/NativePath.h"

namespace platform {

namespace {

int ToDescriptor(NativeFile file) { return static_cast<int>(file - 1); }

}  // namespace

HeldFile::HeldFile(const std::u16string& path) : path_(path) {
    if (path.empty()) {
        failure_ = "no path";
        return;
    }
    // Non-blocking, so that a named pipe cannot hold the caller until a writer comes; only a
    // regular file is kept.
    const int descriptor = open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        const int error = errno;
        RecordErrnoAsLastError();
        failure_ = strerrordesc_np(error);
        return;
    }
    FileStat stat;
    if (!StatAt(descriptor, "", AT_EMPTY_PATH, stat) || !stat.isRegular) {
        failure_ = "not a regular file";
        close(descriptor);
        return;
    }
    file_ = static_cast<NativeFile>(descriptor) + 1;
    heldPath_ = FromNativePath("/proc/self/fd/" + std::to_string(descriptor));
}

HeldFile::~HeldFile() {
    if (file_ != kNoFile) close(ToDescriptor(file_));
}

// The file stays open, so its contents can be rewritten in place for as long as it is held:
// by its owner (who may change its mode at any time), by root, and by whoever the mode lets
// write; its folder does not matter, since no name is used again.
bool HeldFile::OthersMayChange() const {
    if (file_ == kNoFile) return true;
    FileStat stat;
    if (!StatAt(ToDescriptor(file_), "", AT_EMPTY_PATH, stat)) return true;
    const bool trustedOwner = stat.owner == 0 || stat.owner == geteuid();
    return !trustedOwner || (stat.permissions & (S_IWGRP | S_IWOTH)) != 0;
}

NativeFile HeldFile::Release() {
    const NativeFile file = file_;
    file_ = kNoFile;
    return file;
}

}  // namespace platform
