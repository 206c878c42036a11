#include "support/SmallDisk.h"

#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "support/UnixSideProgram.h"

namespace testing_support {

namespace {

// Whether the folder is on a file system of exactly that size: ours. Under Wine a Unix program
// cannot be waited for, so what mount and umount did is seen here instead.
bool IsMounted(const std::filesystem::path& folder, std::uint64_t bytes) {
    std::error_code error;
    // With its separator: Windows would take the drive's size of a folder named without it.
    const std::filesystem::space_info space = std::filesystem::space(folder / "", error);
    return !error && space.capacity == bytes;
}

bool RunUntil(const std::string& program, const std::vector<std::string>& arguments,
              const std::filesystem::path& folder, std::uint64_t bytes, bool mounted) {
    if (!StartUnixSideProgram(program, arguments)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (IsMounted(folder, bytes) != mounted) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

SmallDisk::SmallDisk(const std::filesystem::path& folder, std::uint64_t bytes) : folder_(folder), bytes_(bytes) {
    if (auto reason = UnixSideUnavailable()) {
        unavailable_ = *reason;
        return;
    }
    std::filesystem::create_directories(folder);
    unixFolder_ = UnixSidePath(std::filesystem::absolute(folder));
    if (!RunUntil("/bin/mount", {"-t", "tmpfs", "-o", "size=" + std::to_string(bytes), "tmpfs", unixFolder_}, folder,
                  bytes, true))
        unavailable_ = "no tmpfs could be mounted on " + unixFolder_ + " (that takes root)";
}

SmallDisk::~SmallDisk() {
    if (unixFolder_.empty()) return;
    // Lazily: a handle still open inside (a log file) must not keep it mounted.
    RunUntil("/bin/umount", {"-l", unixFolder_}, folder_, bytes_, false);
}

void SmallDisk::Fill() {
    std::ofstream filler(folder_ / "filler", std::ios::binary | std::ios::trunc);
    const std::vector<char> block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
    // The last block may have gone in only in part: single bytes take what is left.
    filler.clear();
    while (filler.put('x') && filler.flush()) {
    }
}

void SmallDisk::Free() {
    std::error_code ignored;
    std::filesystem::remove(folder_ / "filler", ignored);
}

}  // namespace testing_support
