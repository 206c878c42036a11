#pragma once

#include <filesystem>

namespace testing_support {

// Whether the library at the path is loaded in this process.
bool IsModuleLoaded(const std::filesystem::path& path);

// Drops one reference to the loaded library at the path, as its loader would: for a library
// that an unloaded one left behind, so that its file can be removed.
void ReleaseModule(const std::filesystem::path& path);

}  // namespace testing_support
