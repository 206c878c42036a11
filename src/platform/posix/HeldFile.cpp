#include "platform/HeldFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/posix/ErrnoError.h"
#include "platform/posix/FileStat.h"
#include "platform/posix/NativePath.h"

namespace platform {

HeldFile::HeldFile(const std::u16string& path) : path_(path) {
    if (path.empty()) return;
    // Non-blocking, so that a named pipe cannot hold the caller; only a regular file is kept.
    const int descriptor = open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        RecordErrnoAsLastError();
        return;
    }
    FileStat stat;
    if (!StatAt(descriptor, "", AT_EMPTY_PATH, stat) || !stat.isRegular) {
        close(descriptor);
        return;
    }
    file_ = static_cast<NativeFile>(descriptor) + 1;
    heldPath_ = FromNativePath("/proc/self/fd/" + std::to_string(descriptor));
}

HeldFile::~HeldFile() {
    if (file_ != kNoFile) close(static_cast<int>(file_ - 1));
}

NativeFile HeldFile::Release() {
    const NativeFile file = file_;
    file_ = kNoFile;
    return file;
}

}  // namespace platform
