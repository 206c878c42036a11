/*
 * Always gives a reason why no other user is available; AsOtherUser returns the command unchanged.
 */
#include "support/OtherUser.h"

namespace testing_support {

std::optional<std::string> OtherUserUnavailable() {
    return "a program of another user is started with setpriv, on Linux; Wine also names no owner of a connection";
}

std::vector<std::string> AsOtherUser(const std::vector<std::string>& command) { return command; }

}  // namespace testing_support
