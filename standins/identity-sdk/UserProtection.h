#pragma once

#include <optional>
#include <string>

// Secrets kept on disk for the current user alone. Off Windows the file's mode protects them
// (the bytes are stored as they are); on Windows they are enciphered for the user with the
// data protection API as well.
namespace standin {

std::optional<std::string> ProtectForUser(const std::string& plain);
// None when the bytes were not protected by this user on this machine, or were changed.
std::optional<std::string> UnprotectForUser(const std::string& protectedBytes);

}  // namespace standin
