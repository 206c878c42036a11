#include "UserProtection.h"

namespace standin {

// The file's mode (readable by the user alone) is the protection here.
std::optional<std::string> ProtectForUser(const std::string& plain) { return plain; }

std::optional<std::string> UnprotectForUser(const std::string& protectedBytes) { return protectedBytes; }

}  // namespace standin
