#pragma once

#include <string>

namespace platform {

extern const char16_t kPathSeparator;

// The user's temporary folder (at most 260 characters, as the platform reports it).
std::u16string TemporaryFolder();

// Appends one element to a folder path with exactly one separator between them.
std::u16string AppendPathElement(const std::u16string& folder, const std::u16string& element);

// True when a file or a folder exists at the path.
bool PathExists(const std::u16string& path);

}  // namespace platform
