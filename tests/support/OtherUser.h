#pragma once

#include <optional>
#include <string>
#include <vector>

// Programs run as another user of the machine (nobody, 65534), for the attacks that another
// user could make: setpriv, which takes root.
namespace testing_support {

// Why no program can be run as another user here; none when one can.
std::optional<std::string> OtherUserUnavailable();

// The program to run and its arguments, such that the command runs as the other user.
std::vector<std::string> AsOtherUser(const std::vector<std::string>& command);

}  // namespace testing_support
