/*
 * Gives files to other users and runs programs as them. RunAsUser puts setpriv in front of the
 * command and leaves starting, waiting and capturing to RunProgramCapturingOutput.
 */
#include "support/UnixUsers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

namespace {

const std::filesystem::path kSetpriv = "/usr/bin/setpriv";

}  // namespace

bool RunsAsRoot() { return geteuid() == 0; }

std::string GiveToUser(const std::filesystem::path& path, std::uint32_t user) {
    if (chown(path.c_str(), user, user) == 0) return {};
    return std::string("cannot give the file away: ") + std::strerror(errno);
}

ProgramRun RunAsUser(std::uint32_t user, const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const std::filesystem::path& outputFolder) {
    // Checked first, so that a missing setpriv is reported in errors.
    if (!std::filesystem::exists(kSetpriv)) return {-1, "", kSetpriv.string() + " is missing"};
    const std::string id = std::to_string(user);
    // User 1000 gives --reuid=1000 and --regid=1000; clearing the groups drops those inherited
    // from root.
    std::vector<std::string> command = {"--reuid=" + id, "--regid=" + id, "--clear-groups", program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgramCapturingOutput(kSetpriv, command, outputFolder);
}

}  // namespace testing_support
