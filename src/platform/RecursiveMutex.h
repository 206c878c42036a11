#pragma once

#include <memory>

namespace platform {

// A mutex the owning thread may lock again; meets the Lockable requirements so
// std::lock_guard and std::unique_lock work with it.
class RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock();
    void unlock();
    bool try_lock();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace platform
