/*
 * Creates, checks, appends to and renames owner-only files through POSIX calls, and tells whether
 * a process id is in use. CreatePrivateFile leaves either a complete, flushed file or none; the
 * two move functions then give such a file its final name in one step, so readers of that name
 * never meet a half-written one. Nothing is remembered between calls, and failures show only in
 * the return value.
 */
#include "PrivateFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace standin {

namespace {

bool WriteWhole(int file, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        // write may take fewer bytes than asked: of 10 bytes, a first call that takes 4 leaves the
        // next to send 6 from offset 4. Empty input never gets here and counts as written.
        const ssize_t count = write(file, data + written, size - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Makes a rename in the folder last across a power cut. Best effort: some file systems cannot
// flush a folder, and the rename itself is already seen by every process.
void SyncFolder(const std::filesystem::path& folder) {
    const int handle = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    fsync(handle);
    close(handle);
}

bool IsOwnedByUser(const struct stat& facts) { return facts.st_uid == geteuid(); }

}  // namespace

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::path path;
    for (const auto& element : folder) {
        path /= element;
        // An existing element is fine here even if it is a file; the stat below catches that for
        // the last one.
        if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
    }
    struct stat facts {};
    if (stat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return false;
    // Group and other bits are dropped, the owner's kept: 0755 becomes 0700. Another user's folder
    // is left as it is.
    if ((facts.st_mode & (S_IRWXG | S_IRWXO)) != 0 && IsOwnedByUser(facts))
        chmod(folder.c_str(), facts.st_mode & S_IRWXU);
    return true;
}

bool CreatePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0) return false;
    bool whole = WriteWhole(file, bytes.data(), bytes.size()) && fsync(file) == 0;
    // close stands first so that it runs even after a failed write.
    whole = close(file) == 0 && whole;
    // O_EXCL guarantees that this call made the file, so nobody else's is removed.
    if (!whole) unlink(path.c_str());
    return whole;
}

bool IsPrivateFile(const std::filesystem::path& path) {
    struct stat facts {};
    // lstat judges a symbolic link itself, so a link to a private file is refused.
    return lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && IsOwnedByUser(facts) &&
           (facts.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool AppendToPrivateFile(const std::filesystem::path& path, const std::string& text) {
    const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0) return false;
    struct stat facts {};
    // Asked of the open descriptor, so the file checked is the one written to.
    bool written = fstat(file, &facts) == 0 && S_ISREG(facts.st_mode);
    // A file an earlier version made for everyone to read.
    if (written && (facts.st_mode & (S_IRWXG | S_IRWXO)) != 0 && IsOwnedByUser(facts)) fchmod(file, S_IRUSR | S_IWUSR);
    written = written && WriteWhole(file, text.data(), text.size());
    return close(file) == 0 && written;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    SyncFolder(to.parent_path());
    return true;
}

PlaceResult MoveIntoPlaceUnlessExists(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A second name first, then the first one goes: link(2) never replaces a target.
    const int linked = link(from.c_str(), to.c_str());
    // Saved at once, because unlink may overwrite errno.
    const int reason = errno;
    unlink(from.c_str());
    if (linked == 0) {
        SyncFolder(to.parent_path());
        return PlaceResult::kPlaced;
    }
    return reason == EEXIST ? PlaceResult::kTargetExists : PlaceResult::kFailed;
}

bool IsProcessRunning(std::uint32_t processId) {
    // kill gives 0 and negative ids a meaning of their own: 4294967295 would become -1, which
    // addresses every process it may signal.
    if (processId == 0 || processId > static_cast<std::uint32_t>(INT_MAX)) return false;
    // Signal 0 only checks; EPERM means the process exists but belongs to someone else.
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

}  // namespace standin
