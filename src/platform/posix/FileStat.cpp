/*
 * Fills a FileStat from one statx call, turning kernel times into file-time ticks. The output is
 * written after statx succeeds, so on failure the caller's values stay as they were.
 */
#include "platform/posix/FileStat.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/ErrnoError.h"

namespace platform {

namespace {

std::uint64_t ToTicks(const statx_timestamp& time) {
    // Shifts the epoch first; a time before the file-time epoch becomes 0 instead of wrapping when
    // made unsigned.
    const std::int64_t seconds = time.tv_sec + kFileTimeSecondsBeforeUnixEpoch;
    if (seconds < 0) return 0;
    return static_cast<std::uint64_t>(seconds) * kFileTimeTicksPerSecond + time.tv_nsec / 100;
}

}  // namespace

bool StatAt(int folder, const char* name, int flags, FileStat& stat) {
    struct statx facts {};
    if (statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, &facts) != 0) {
        RecordErrnoAsLastError();
        return false;
    }
    stat.isFolder = S_ISDIR(facts.stx_mode);
    stat.isRegular = S_ISREG(facts.stx_mode);
    stat.isLink = S_ISLNK(facts.stx_mode);
    stat.size = facts.stx_size;
    // Major 8, minor 1 gives 0x800000001, so distinct pairs cannot collide.
    stat.device = (static_cast<std::uint64_t>(facts.stx_dev_major) << 32) | facts.stx_dev_minor;
    stat.inode = facts.stx_ino;
    stat.owner = facts.stx_uid;
    stat.permissions = facts.stx_mode & 07777u;
    stat.times.creation = ToTicks((facts.stx_mask & STATX_BTIME) ? facts.stx_btime : facts.stx_ctime);
    stat.times.lastAccess = ToTicks(facts.stx_atime);
    stat.times.lastWrite = ToTicks(facts.stx_mtime);
    return true;
}

}  // namespace platform
