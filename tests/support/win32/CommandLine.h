#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The program and its arguments as one command line, quoted as the C run-time splits it.
std::wstring QuotedCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace testing_support
