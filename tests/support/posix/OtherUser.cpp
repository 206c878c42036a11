/*
 * Wraps a command so that setpriv runs it under another user and group, after a check that this
 * process is root and setpriv can be executed.
 */
#include "support/OtherUser.h"

#include <unistd.h>

namespace testing_support {

namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";

}  // namespace

std::optional<std::string> OtherUserUnavailable() {
    if (geteuid() != 0) return "running a program as another user takes root (setpriv)";
    if (access(kSetpriv, X_OK) != 0) return "setpriv (util-linux) is not installed";
    return std::nullopt;
}

std::vector<std::string> AsOtherUser(const std::vector<std::string>& command) {
    // The closing "--" ends setpriv's own options, leaving those of the command alone.
    std::vector<std::string> all{kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    all.insert(all.end(), command.begin(), command.end());
    return all;
}

}  // namespace testing_support
