#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Faults of the disk and of the machine that state files must survive, made for real: a
// small or read-only disk over a folder, and another user of the same machine.
namespace testing_support {

class ScopedMount {
public:
    virtual ~ScopedMount() = default;
};

// A file system of that many bytes mounted over the folder (which is then empty), until the
// result is destroyed; null, with why, where none can be mounted (not root; on Windows, no Wine
// whose Unix side runs as root).
std::unique_ptr<ScopedMount> MountSmallDisk(const std::filesystem::path& folder, std::size_t bytes, std::string& why);

// The folder made read-only in place (a read-only bind mount over itself); null, with why, where
// that cannot be done.
std::unique_ptr<ScopedMount> MountReadOnly(const std::filesystem::path& folder, std::string& why);

// Writes a file into the folder until its disk is full.
void FillDisk(const std::filesystem::path& folder);

// True when no other user of the machine is allowed in (off Windows: owned by the user, no
// group or other permission bits; on Windows: an access list naming the user alone, or the
// system itself).
bool OnlyTheUserMayAccess(const std::filesystem::path& path);

// Runs the command as another user (nobody) and gives its exit status; -1, with why, where no
// other user can be had (not root, or Windows).
int RunAsAnotherUser(const std::vector<std::string>& command, std::string& why);

}  // namespace testing_support
