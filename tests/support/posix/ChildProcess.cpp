/*
 * Starts programs with posix_spawn, handing them this process's environment, and reduces how they
 * end to one number. Start only launches; Spawn adds a blocking wait, and RunProgram and
 * RunProgramCapturingOutput build on it, the latter sending the child's output to files that are
 * read back once it has ended. StartProgram instead returns a handle that owns the child, which
 * can be polled and is killed if the handle goes first.
 */
#include "support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <fstream>
#include <iterator>

extern char** environ;

namespace testing_support {

namespace {

pid_t Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const posix_spawn_file_actions_t* actions) {
    // posix_spawn takes writable char pointers, so the argument list points into these local
    // copies, which must stay unchanged until the call returns.
    std::string programText = program.string();
    std::vector<char*> argv{programText.data()};
    std::vector<std::string> copies(arguments);
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, programText.c_str(), actions, nullptr, argv.data(), environ) != 0) return -1;
    return child;
}

int StatusOf(int status) {
    // Like a shell, a death by signal counts as 128 plus its number: SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
          const posix_spawn_file_actions_t* actions) {
    const pid_t child = Start(program, arguments, actions);
    if (child < 0) return -1;
    int status = 0;
    // A signal handled by this process can cut the wait short without the child having ended, so
    // EINTR waits again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return StatusOf(status);
}

// Once waitpid has reaped the child its number may go to another process; ended_ therefore keeps
// Kill from signalling and WaitFor from waiting again.
class PosixRunningProgram : public RunningProgram {
public:
    explicit PosixRunningProgram(pid_t child) : child_(child) {}
    ~PosixRunningProgram() override { Kill(); }
    std::uint32_t ProcessId() const override { return static_cast<std::uint32_t>(child_); }
    void Kill() override {
        if (ended_) return;
        kill(child_, SIGKILL);
        WaitFor(-1);
    }
    // A negative time blocks until the end. Otherwise it looks every 5 ms: with 12 it looks at 0,
    // 5, 10 and 15, then returns -1 while the child runs on. Later calls after the end return the
    // stored status.
    int WaitFor(int milliseconds) override {
        for (int waited = 0; !ended_; waited += 5) {
            int status = 0;
            const pid_t done = waitpid(child_, &status, milliseconds < 0 ? 0 : WNOHANG);
            if (done == child_) {
                ended_ = true;
                status_ = StatusOf(status);
            } else if (done < 0 && errno != EINTR) {
                // There is no such child to wait for any more; it counts as ended with the status
                // left at -1.
                ended_ = true;
            } else if (milliseconds >= 0 && waited >= milliseconds) {
                return -1;
            } else if (milliseconds >= 0) {
                usleep(5000);
            }
        }
        return status_;
    }

private:
    pid_t child_;
    bool ended_ = false;
    int status_ = -1;
};

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return Spawn(program, arguments, nullptr);
}

std::unique_ptr<RunningProgram> StartProgram(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments) {
    const pid_t child = Start(program, arguments, nullptr);
    if (child < 0) return nullptr;
    return std::make_unique<PosixRunningProgram>(child);
}

ProgramRun RunProgramCapturingOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& outputFolder) {
    const std::string outputPath = (outputFolder / "stdout.txt").string();
    const std::string errorsPath = (outputFolder / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These take effect in the child only. O_TRUNC drops the text of an earlier run, and because
    // the names are fixed, runs at the same time need separate folders.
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
