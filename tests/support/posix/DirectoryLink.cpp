/*
 * Makes a symbolic link to the target, returning empty text or the system's reason, such as a link
 * name already taken.
 */
#include "support/DirectoryLink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

std::string MakeDirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target) {
    if (symlink(target.c_str(), link.c_str()) == 0) return {};
    return std::string("cannot make the link: ") + std::strerror(errno);
}

}  // namespace testing_support
