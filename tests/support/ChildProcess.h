#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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

// A program started without waiting for it.
class RunningProgram {
public:
    virtual ~RunningProgram() = default;
    virtual std::uint32_t ProcessId() const = 0;
    // Ends it at once, as kill -9 or TerminateProcess do, and waits for it.
    virtual void Kill() = 0;
    // Its exit status once it has ended, within the time; -1 when it is still running then.
    virtual int WaitFor(int milliseconds) = 0;
};

// Starts the program; null when it could not be started. Destroying the result kills a
// program that still runs.
std::unique_ptr<RunningProgram> StartProgram(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments);

}  // namespace testing_support
