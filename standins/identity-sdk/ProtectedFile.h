#pragma once

#include <filesystem>
#include <string>

#include "StandInFiles.h"

namespace standin {

// Writes the content for the current user alone (ProtectForUser, then a file only the user may
// read), replacing the file in one step.
bool WriteProtectedFile(const std::filesystem::path& path, const std::string& content);

// The content of a file WriteProtectedFile wrote. kUnreadable also for a file others may read,
// or whose protection does not open for this user.
FileRead ReadProtectedFile(const std::filesystem::path& path, std::string& content);

}  // namespace standin
