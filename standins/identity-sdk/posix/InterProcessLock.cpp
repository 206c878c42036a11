/*
 * Takes an exclusive flock on a file, trying again until a deadline, and returns an object that
 * gives the lock up when destroyed.
 */
#include "InterProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"

namespace standin {

namespace {

class FlockLock : public InterProcessLock {
public:
    explicit FlockLock(int fd) : fd_(fd) {}
    ~FlockLock() override {
        flock(fd_, LOCK_UN);
        close(fd_);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<InterProcessLock> LockFile(const std::filesystem::path& path, int timeoutMs) {
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor could keep
    // it held.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    const std::uint64_t deadline = platform::MonotonicMilliseconds() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<FlockLock>(fd);
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        // Checked after the attempt, so a timeout of 0 still tries once.
        if (platform::MonotonicMilliseconds() >= deadline) break;
        platform::SleepMilliseconds(10);
    }
    close(fd);
    return nullptr;
}

}  // namespace standin
