#include "platform/RecursiveMutex.h"

#include <windows.h>

namespace platform {

// A kernel mutex is recursive for its owning thread.
struct RecursiveMutex::Native {
    HANDLE handle = CreateMutexW(nullptr, FALSE, nullptr);
    ~Native() {
        if (handle) CloseHandle(handle);
    }
};

RecursiveMutex::RecursiveMutex() : native_(std::make_unique<Native>()) {}
RecursiveMutex::~RecursiveMutex() = default;

void RecursiveMutex::lock() { WaitForSingleObject(native_->handle, INFINITE); }
void RecursiveMutex::unlock() { ReleaseMutex(native_->handle); }
bool RecursiveMutex::try_lock() {
    const DWORD result = WaitForSingleObject(native_->handle, 0);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

}  // namespace platform
