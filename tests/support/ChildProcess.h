#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Runs a program with the arguments, waits for it and returns its exit status. Off Windows a
// program ended by a signal gives 128 + the signal's number; on Windows a crashed program
// gives its exception code as the status. -1 when it could not be started.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace testing_support
