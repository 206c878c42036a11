#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// The file name the target gives a shared library of that base name: Name.dll on Windows,
// libName.so elsewhere.
std::string SharedLibraryFileName(const std::string& base);

// The built test library of that base name that follows the SDK's export convention
// (tests/doubles/), in the doubles folder or the given subfolder of it.
std::filesystem::path SdkDoublePath(const std::string& base, const std::string& subfolder = {});

}  // namespace testing_support
