#include "support/ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cerrno>
#include <fstream>
#include <iterator>

extern char** environ;

namespace testing_support {

namespace {

int Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
          const posix_spawn_file_actions_t* actions) {
    std::string programText = program.string();
    std::vector<char*> argv{programText.data()};
    std::vector<std::string> copies(arguments);
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, programText.c_str(), actions, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return Spawn(program, arguments, nullptr);
}

ProgramRun RunProgramCapturingOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& outputFolder) {
    const std::string outputPath = (outputFolder / "stdout.txt").string();
    const std::string errorsPath = (outputFolder / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramRun run;
    run.status = Spawn(program, arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    run.output = ReadWhole(outputPath);
    run.errors = ReadWhole(errorsPath);
    return run;
}

}  // namespace testing_support
