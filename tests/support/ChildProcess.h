#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Runs a program with the arguments, waits for it and returns its exit status. Off Windows a
// program ended by a signal gives 128 + the signal's number; on Windows a crashed program
// gives its exception code as the status. -1 when it could not be started.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// The same, with standard output and standard error each written to a file in the folder and
// read back once the program has ended.
ProgramRun RunProgramCapturingOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& outputFolder);

}  // namespace testing_support
