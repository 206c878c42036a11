#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What makes a file or folder the same object whichever path names it: the volume and the
// file index on Windows, the device and inode number on POSIX.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Follows links; false when the object cannot be reached.
bool GetFileIdentity(const std::u16string& path, FileIdentity& identity);

}  // namespace platform
