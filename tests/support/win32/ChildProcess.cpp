#include "support/ChildProcess.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "support/win32/CommandLine.h"

namespace testing_support {

namespace {

// Standard output and error go to the given handles when both are set.
int Run(const std::filesystem::path& program, const std::vector<std::string>& arguments, HANDLE output, HANDLE errors) {
    std::wstring line = QuotedCommandLine(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool redirected = output && errors;
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = errors;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, redirected, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(status) : -1;
}

HANDLE InheritableFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return Run(program, arguments, nullptr, nullptr);
}

ProgramRun RunProgramCapturingOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& outputFolder) {
    const auto outputPath = outputFolder / "stdout.txt";
    const auto errorsPath = outputFolder / "stderr.txt";
    const HANDLE output = InheritableFile(outputPath);
    const HANDLE errors = InheritableFile(errorsPath);
    ProgramRun run;
    if (output != INVALID_HANDLE_VALUE && errors != INVALID_HANDLE_VALUE)
        run.status = Run(program, arguments, output, errors);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    run.output = ReadWhole(outputPath);
    run.errors = ReadWhole(errorsPath);
    return run;
}

}  // namespace testing_support
