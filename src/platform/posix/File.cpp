#include "platform/File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/ErrnoError.h"
#include "platform/posix/FileStat.h"
#include "platform/posix/NativePath.h"

namespace platform {

namespace {

// Descriptor 0 is valid, so the handle is the descriptor plus one.
int ToDescriptor(NativeFile file) { return static_cast<int>(file - 1); }

}  // namespace

NativeFile OpenFileForReading(const std::u16string& path) {
    if (path.empty()) {
        errno = ENOENT;
        RecordErrnoAsLastError();
        return kNoFile;
    }
    // Non-blocking so that a named pipe cannot hold the caller until a writer comes; it changes
    // nothing for regular files.
    const int descriptor = open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        RecordErrnoAsLastError();
        return kNoFile;
    }
    // A folder opens for reading here but not on Windows; files only on both.
    FileStat stat;
    if (!StatAt(descriptor, "", AT_EMPTY_PATH, stat) || stat.isFolder) {
        if (stat.isFolder) {
            errno = EISDIR;
            RecordErrnoAsLastError();
        }
        close(descriptor);
        return kNoFile;
    }
    return static_cast<NativeFile>(descriptor) + 1;
}

void CloseFile(NativeFile file) {
    if (file != kNoFile) close(ToDescriptor(file));
}

bool SeekToStart(NativeFile file) {
    if (lseek(ToDescriptor(file), 0, SEEK_SET) == 0) return true;
    RecordErrnoAsLastError();
    return false;
}

bool ReadFromFile(NativeFile file, void* buffer, std::uint32_t size, std::uint32_t& bytesRead) {
    bytesRead = 0;
    for (;;) {
        const ssize_t result = read(ToDescriptor(file), buffer, size);
        if (result >= 0) {
            bytesRead = static_cast<std::uint32_t>(result);
            return true;
        }
        if (errno != EINTR) {
            RecordErrnoAsLastError();
            return false;
        }
    }
}

bool GetOpenFileSize(NativeFile file, std::uint64_t& size) {
    FileStat stat;
    if (!StatAt(ToDescriptor(file), "", AT_EMPTY_PATH, stat)) return false;
    size = stat.size;
    return true;
}

bool GetOpenFileTimes(NativeFile file, FileTimes& times) {
    FileStat stat;
    const bool ok = StatAt(ToDescriptor(file), "", AT_EMPTY_PATH, stat);
    times = stat.times;
    return ok;
}

}  // namespace platform
