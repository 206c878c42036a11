/*
 * Runs programs that a test interrupts or types to. InterruptibleProgram spawns one with its
 * output going to files, can send it SIGINT and then waits for its status. TerminalSession runs
 * one on a pseudo-terminal instead, gathering what it shows in shown_ while keys are typed into
 * the same descriptor. Both kill and reap a child that nobody has waited for when they are
 * destroyed.
 */
#include "support/InterruptibleProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace testing_support {

namespace {

int StatusOf(int status) {
    // An interrupt that ends the program gives 130 (128 + SIGINT's 2); a program that handles it
    // and exits gives its own exit code.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int WaitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return StatusOf(status);
}

// The pointers lead into the caller's strings, so both parameters must outlive the result and stay
// unmodified; the closing null is what exec needs to find the end.
std::vector<char*> ArgumentVector(std::string& program, std::vector<std::string>& arguments) {
    std::vector<char*> argv{program.data()};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

// The pid stays at -1 when the start failed. waited marks a reaped child, whose number must not be
// killed or waited for again.
struct InterruptibleProgram::Process {
    pid_t pid = -1;
    bool waited = false;
    int status = -1;
};

InterruptibleProgram::InterruptibleProgram(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments,
                                           const std::filesystem::path& outputFolder)
    : process_(std::make_unique<Process>()),
      outputPath_(outputFolder / "stdout.txt"),
      errorsPath_(outputFolder / "stderr.txt") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string programText = program.string();
    std::vector<std::string> copies(arguments);
    std::vector<char*> argv = ArgumentVector(programText, copies);
    // A failed spawn leaves the pid's value unspecified, so it is put back to -1, which Started
    // relies on.
    if (posix_spawn(&process_->pid, programText.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        process_->pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

InterruptibleProgram::~InterruptibleProgram() {
    if (process_->pid > 0 && !process_->waited) {
        kill(process_->pid, SIGKILL);
        WaitForChild(process_->pid);
    }
}

bool InterruptibleProgram::Started() const { return process_->pid > 0; }

bool InterruptibleProgram::Interrupt() { return Started() && kill(process_->pid, SIGINT) == 0; }

// The first call blocks and stores the status; later calls return the same one.
int InterruptibleProgram::Wait() {
    if (!Started()) return -1;
    if (!process_->waited) {
        process_->status = WaitForChild(process_->pid);
        process_->waited = true;
    }
    return process_->status;
}

TerminalSession::TerminalSession(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::string programText = program.string();
    std::vector<std::string> copies(arguments);
    // Built before the fork, so that the child has nothing left to do but execv, with no
    // allocation in between.
    std::vector<char*> argv = ArgumentVector(programText, copies);
    const pid_t child = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (child < 0) {
        failure_ = "no pseudo-terminal: " + std::string(strerror(errno));
        return;
    }
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv failed; 127 is the shell's status for a command not found. _exit
        // keeps the child from running the parent's exit handlers or flushing its copied buffers.
        _exit(127);
    }
    child_ = child;
}

TerminalSession::~TerminalSession() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        WaitForChild(child_);
    }
    if (terminal_ >= 0) close(terminal_);
}

// Searches everything shown since the start, so text that came earlier matches at once, without
// reading. Text split over two reads is found too, as each read is appended first.
bool TerminalSession::ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (shown_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Whole milliseconds: with less than one left the count is 0 and the wait is over.
        if (left.count() <= 0) return false;
        pollfd ready{terminal_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the loop's head, which works out the time
        // left anew.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t read = ::read(terminal_, buffer, sizeof buffer);
        // The program has closed the terminal's other side (it ended).
        if (read <= 0) return shown_.find(text) != std::string::npos;
        shown_.append(buffer, static_cast<std::size_t>(read));
    }
    return true;
}

void TerminalSession::Type(const std::string& keys) {
    if (write(terminal_, keys.data(), keys.size()) < 0) failure_ = "cannot type: " + std::string(strerror(errno));
}

// Reads to the end before waiting: a program with more to show than the terminal buffers would
// block in its write and never exit. What is read stays in shown_.
int TerminalSession::Wait() {
    if (child_ <= 0) return -1;
    char buffer[4096];
    for (;;) {
        const ssize_t read = ::read(terminal_, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) continue;
        // On Linux a read fails with EIO once the other side is closed, so an error ends the
        // reading just as an end of file does.
        if (read <= 0) break;
        shown_.append(buffer, static_cast<std::size_t>(read));
    }
    const int status = WaitForChild(child_);
    // Keeps the destructor from killing a reaped pid; a second Wait returns -1.
    child_ = -1;
    return status;
}

}  // namespace testing_support
