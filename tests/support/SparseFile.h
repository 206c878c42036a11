#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

// Makes a file that claims size bytes but holds no data on disk. Returns an empty text, or why
// the file system could not make one (the file is then gone).
std::string MakeSparseFile(const std::filesystem::path& path, std::uint64_t size);

}  // namespace testing_support
