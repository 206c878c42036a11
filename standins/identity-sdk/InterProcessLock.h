#pragma once

#include <filesystem>
#include <memory>

// A lock that processes sharing a state folder take around each read-change-write of the
// sign-in, so that two of them never use the same refresh token (a provider that rotates
// refresh tokens ends the whole sign-in when one is used twice). Each lock opens the file anew,
// so threads of one process exclude each other too. Held until destroyed.
namespace standin {

class InterProcessLock {
public:
    virtual ~InterProcessLock() = default;
};

// Waits for the lock on the file (made when missing, for the user alone) up to timeoutMs; null
// when it cannot be had in that time or the file cannot be opened (also when its name is a
// link, which is never followed).
std::unique_ptr<InterProcessLock> LockFile(const std::filesystem::path& path, int timeoutMs);

}  // namespace standin
