#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace testing_support {

// Whether the tests run as the system's administrator (root), who may act as other users.
bool RunsAsRoot();

// Makes the user (and the group of the same number) the file's owner. Returns an empty text,
// or why that could not be done.
std::string GiveToUser(const std::filesystem::path& path, std::uint32_t user);

// Runs the program as the user (and the group of the same number, with no other groups) as
// RunProgramCapturingOutput does; needs root and setpriv. On failure to start, the status is
// -1 and errors says why.
ProgramRun RunAsUser(std::uint32_t user, const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const std::filesystem::path& outputFolder);

}  // namespace testing_support
