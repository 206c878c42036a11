/*
 * Makes a symbolic link to a directory, returning an empty string on success and otherwise a
 * message with the Windows error number.
 */
#include "support/DirectoryLink.h"

#include <windows.h>

namespace testing_support {

std::string MakeDirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target) {
    // The unprivileged flag lets this work without administrator rights where developer mode is
    // on.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return {};
    return "cannot make the link (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace testing_support
