/*
 * Answers questions about the running process from Linux's /proc files and from system calls.
 */
#include "platform/Process.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/NativePath.h"

namespace platform {

// A tracer (debugger, strace) shows as a non-zero TracerPid.
bool IsDebuggerAttached() {
    // If the file cannot be opened, the first getline fails and the answer is false.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = "TracerPid:";
    while (std::getline(status, line)) {
        // A line shorter than the key compares unequal; stol skips the blank space before the
        // number.
        if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size())) != 0;
    }
    return false;
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::uint64_t CurrentThreadId() { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

bool ProcessIsExiting() { return false; }

std::u16string HostExecutablePath() {
    std::vector<char> buffer(4096);
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    return FromNativePath(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

}  // namespace platform
