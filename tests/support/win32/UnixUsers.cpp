/*
 * Answers for a system without Unix user ids: never root, and giving a file away or running as
 * another user fails with a message.
 */
#include "support/UnixUsers.h"

namespace testing_support {

bool RunsAsRoot() { return false; }

std::string GiveToUser(const std::filesystem::path&, std::uint32_t) {
    return "files have no owning user id on Windows";
}

ProgramRun RunAsUser(std::uint32_t, const std::filesystem::path&, const std::vector<std::string>&,
                     const std::filesystem::path&) {
    return {-1, "", "there is no other user to run as on Windows"};
}

}  // namespace testing_support
