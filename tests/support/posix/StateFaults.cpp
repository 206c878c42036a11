/*
 * Sets up conditions that saving state can meet: a disk of limited size, a read-only folder, and a
 * program running as another user. The mounts last as long as the returned object; a null result
 * comes with the reason in why.
 */
#include "support/StateFaults.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/ChildProcess.h"

namespace testing_support {

namespace {

class Mounted : public ScopedMount {
public:
    explicit Mounted(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // MNT_DETACH takes the mount out of the tree even while files on it are still open.
    ~Mounted() override { umount2(folder_.c_str(), MNT_DETACH); }

private:
    std::filesystem::path folder_;
};

// Reads errno, so it must be called right after the failed mount.
std::string NoMountReason() {
    return geteuid() != 0 ? "mounting needs root" : std::string("mount failed: ") + std::strerror(errno);
}

}  // namespace

std::unique_ptr<ScopedMount> MountSmallDisk(const std::filesystem::path& folder, std::size_t bytes, std::string& why) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why = NoMountReason();
        return nullptr;
    }
    return std::make_unique<Mounted>(folder);
}

std::unique_ptr<ScopedMount> MountReadOnly(const std::filesystem::path& folder, std::string& why) {
    // Linux ignores the read-only flag while making a bind mount, so the folder is first bound
    // onto itself and then remounted read-only.
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why = NoMountReason();
        return nullptr;
    }
    // Owned before the second step, so that a failed remount undoes the bind on return.
    auto mounted = std::make_unique<Mounted>(folder);
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        why = NoMountReason();
        return nullptr;
    }
    return mounted;
}

// Mode 0600 passes; 0640 does not, since the group's read bit remains. lstat judges a link itself,
// not its target.
bool OnlyTheUserMayAccess(const std::filesystem::path& path) {
    struct stat facts {};
    return lstat(path.c_str(), &facts) == 0 && facts.st_uid == geteuid() && (facts.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

int RunAsAnotherUser(const std::vector<std::string>& command, std::string& why) {
    if (geteuid() != 0) {
        why = "running as another user needs root";
        return -1;
    }
    std::vector<std::string> arguments{"--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const int status = RunProgram("/usr/bin/setpriv", arguments);
    // Only a negative status means this; other failures of setpriv come back as its exit status.
    if (status < 0) why = "setpriv could not be started";
    return status;
}

}  // namespace testing_support
