#include "Browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace standin {

namespace {

class SpawnedBrowser : public BrowserLaunch {
public:
    explicit SpawnedBrowser(pid_t pid) : pid_(pid) {}
    // A program still running (a browser window left open) is not waited for; it is reaped by
    // whoever adopts it once this process ends.
    ~SpawnedBrowser() override {
        if (!ended_) waitpid(pid_, nullptr, WNOHANG);
    }

    bool Ended(int& status) override {
        if (!ended_) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
            ended_ = true;
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        }
        status = status_;
        return true;
    }

private:
    pid_t pid_;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace

std::unique_ptr<BrowserLaunch> OpenBrowser(const std::vector<std::string>& command, const std::string& url,
                                           std::string& failure) {
    const std::vector<std::string> arguments =
        BrowserArguments(command.empty() ? std::vector<std::string>{"xdg-open"} : command, url);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The browser gets nothing of the host: its standard streams are the null device (its
    // messages do not mix into the host's, and it does not hold the host's pipes open after the
    // host ends), no other descriptor reaches it, and it runs in a session of its own.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        failure = "out of memory";
        return nullptr;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        failure = "out of memory";
        return nullptr;
    }
    const bool prepared = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                          posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                          posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
                          posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
    pid_t pid = 0;
    const int error = prepared ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) : ENOMEM;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        failure = "\"" + arguments.front() + "\" could not be started: " + std::strerror(error);
        return nullptr;
    }
    return std::make_unique<SpawnedBrowser>(pid);
}

}  // namespace standin
