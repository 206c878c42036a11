#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// Makes a symbolic link to a folder. Returns an empty text, or why none could be made.
std::string MakeDirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace testing_support
