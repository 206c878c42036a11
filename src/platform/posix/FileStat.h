#pragma once

#include <cstdint>

#include "platform/File.h"

namespace platform {

struct FileStat {
    bool isFolder = false;
    bool isRegular = false;
    bool isLink = false;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t owner = 0;        // the owning user's id
    std::uint32_t permissions = 0;  // the mode's permission bits
    FileTimes times;                // creation is the birth time where the file system keeps one, else the change time
};

// statx relative to a folder descriptor (AT_FDCWD for the current one); flags as for statx.
// Records errno as the thread's last error on failure.
bool StatAt(int folder, const char* name, int flags, FileStat& stat);

}  // namespace platform
