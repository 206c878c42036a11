/*
 * Gives processes an exclusive lock by locking a file's whole byte range. LockFile opens or
 * creates the file and retries until the time limit; the LockedFile it returns owns the handle and
 * releases the lock when destroyed. Null stands for a failed open, a refused link and a timeout
 * alike.
 */
#include "InterProcessLock.h"

#include <windows.h>

#include "win32/UserOnlyAccess.h"

#include "platform/Clock.h"

namespace standin {

namespace {

class LockedFile : public InterProcessLock {
public:
    explicit LockedFile(HANDLE file) : file_(file) {}
    ~LockedFile() override {
        OVERLAPPED whole{};
        // The range has to be the very one that was locked, from offset 0 with the same length.
        UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(file_);
    }

private:
    HANDLE file_;
};

}  // namespace

std::unique_ptr<InterProcessLock> LockFile(const std::filesystem::path& path, int timeoutMs) {
    UserOnlyAccess access;
    // A link is opened as itself, never followed, and then refused.
    const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, access.Attributes(),
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(file, &facts) || (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(file);
        return nullptr;
    }
    const std::uint64_t deadline = platform::MonotonicMilliseconds() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        OVERLAPPED whole{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
            return std::make_unique<LockedFile>(file);
        // Tested after the attempt, so a timeout of 0 still tries once.
        if (platform::MonotonicMilliseconds() >= deadline) break;
        platform::SleepMilliseconds(10);
    }
    CloseHandle(file);
    return nullptr;
}

}  // namespace standin
