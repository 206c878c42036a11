/*
 * Starts programs as child processes and reports their exit status. A caller can wait for the end,
 * get a RunningProgram to control, or wait while output and errors go to files that are then read
 * back. Each way goes through Start, which builds the quoted command line and creates the process;
 * the code that called Start then owns the process and thread handles and has to close both.
 */
#include "support/ChildProcess.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "support/win32/CommandLine.h"

namespace testing_support {

namespace {

// Standard output and error go to the given handles when both are set.
bool Start(const std::filesystem::path& program, const std::vector<std::string>& arguments, HANDLE output,
           HANDLE errors, PROCESS_INFORMATION& process) {
    // Not const, because CreateProcessW may write into the command line buffer.
    std::wstring line = QuotedCommandLine(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool redirected = output && errors;
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        // STARTF_USESTDHANDLES sets all three streams at once, so this process's input has to be
        // passed on explicitly.
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = errors;
    }
    // Handles are inherited only when redirecting; without that the child could not write to the
    // two files.
    return CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, redirected, 0, nullptr, nullptr,
                          &startup, &process);
}

// Gives -1 when the program does not start or its status cannot be read; an exit code of
// 0xFFFFFFFF reads the same.
int Run(const std::filesystem::path& program, const std::vector<std::string>& arguments, HANDLE output, HANDLE errors) {
    PROCESS_INFORMATION process{};
    if (!Start(program, arguments, output, errors, process)) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(status) : -1;
}

class WindowsRunningProgram : public RunningProgram {
public:
    // Takes over both handles. The thread's is closed at once, so only hProcess may be used
    // afterwards.
    explicit WindowsRunningProgram(const PROCESS_INFORMATION& process) : process_(process) {
        CloseHandle(process_.hThread);
    }
    ~WindowsRunningProgram() override {
        Kill();
        CloseHandle(process_.hProcess);
    }
    std::uint32_t ProcessId() const override { return process_.dwProcessId; }
    void Kill() override {
        // A program that has already ended keeps its own exit status.
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) return;
        TerminateProcess(process_.hProcess, 137);
        // TerminateProcess does not wait for the end; after this line the program is gone.
        WaitForSingleObject(process_.hProcess, INFINITE);
    }
    // A negative time waits without limit and 0 only looks. A timeout gives -1, as does a status
    // that cannot be read.
    int WaitFor(int milliseconds) override {
        if (WaitForSingleObject(process_.hProcess, milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds)) !=
            WAIT_OBJECT_0)
            return -1;
        DWORD status = 0;
        return GetExitCodeProcess(process_.hProcess, &status) ? static_cast<int>(status) : -1;
    }

private:
    PROCESS_INFORMATION process_;
};

// The handle is marked inheritable so that a child can write through it; content from an earlier
// run is cut off.
HANDLE InheritableFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return Run(program, arguments, nullptr, nullptr);
}

std::unique_ptr<RunningProgram> StartProgram(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments) {
    PROCESS_INFORMATION process{};
    if (!Start(program, arguments, nullptr, nullptr, process)) return nullptr;
    return std::make_unique<WindowsRunningProgram>(process);
}

ProgramRun RunProgramCapturingOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& outputFolder) {
    const auto outputPath = outputFolder / "stdout.txt";
    const auto errorsPath = outputFolder / "stderr.txt";
    const HANDLE output = InheritableFile(outputPath);
    const HANDLE errors = InheritableFile(errorsPath);
    ProgramRun run;
    // Unless both files open, the program is not run and status stays as ProgramRun sets it up.
    if (output != INVALID_HANDLE_VALUE && errors != INVALID_HANDLE_VALUE)
        run.status = Run(program, arguments, output, errors);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    run.output = ReadWhole(outputPath);
    run.errors = ReadWhole(errorsPath);
    return run;
}

}  // namespace testing_support
